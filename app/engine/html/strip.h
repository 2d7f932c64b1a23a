#pragma once

#include <string>
#include <string_view>

namespace huntloom::html {

// Plain text of an HTML fragment: text without "<" is only white-space normalised; otherwise the
// fragment is parsed, its text pieces joined with single spaces and white-space normalised.
[[nodiscard]] std::string strip_html(std::string_view text);

} // namespace huntloom::html
