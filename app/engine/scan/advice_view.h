#pragma once

// The screens a piece of scan advice sends the user to, named as the UI's views.

namespace huntloom::scan {

enum class AdviceView
{
    companies,
    keywords,
    settings,
    schedule,
    review,
    results
};

} // namespace huntloom::scan
