#pragma once

// Text keys shared by every subsystem that compares names.

#include <string>
#include <string_view>

namespace huntloom::text {

// Every run of white space becomes one space; the ends are trimmed.
[[nodiscard]] std::string normalize_whitespace(std::string_view text);

// The stable company key (companies.normalized_name, confirmed_urls and every duplicate check):
// white space normalised, then Unicode case-folded.
[[nodiscard]] std::string normalize_name(std::string_view company);

} // namespace huntloom::text
