#pragma once

// The comparison form of priority phrases and job titles.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::priorities {

// NFKC, case folding and white space normalized; ".net", "c++" and "c#" become word tokens while
// punctuation is still there; then every run of characters other than letters and digits is a space.
[[nodiscard]] std::string normalize_phrase(std::string_view text);
[[nodiscard]] std::vector<std::string> phrase_tokens(std::string_view text);
// Whether the text may be a title priority (see validation in priorities.h).
[[nodiscard]] bool title_priority_is_valid(std::string_view text);

// The floor shown in thousands, rounded half to even: 120500 gives "120", 121500 gives "122".
[[nodiscard]] std::string thousands_half_even(std::int64_t amount);

} // namespace huntloom::priorities
