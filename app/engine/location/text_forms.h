#pragma once

// The text forms that every location comparison runs on. The normalized form keeps only a-z, 0-9
// and single spaces, so "contains as a term" is a match of whole words; the hyphen-keeping form
// also keeps "-" so a city name can be told apart from the tail of a hyphenated one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::location {

// Lower-case; everything but a-z, 0-9 and space becomes a space; white space collapsed, ends trimmed.
[[nodiscard]] std::string normalized_form(std::string_view text);
// The same, keeping "-" as well.
[[nodiscard]] std::string hyphen_form(std::string_view text);

// The words of a normalized text (views into it).
using Words = std::vector<std::string_view>;
[[nodiscard]] Words split_words(std::string_view normalized);

// Whether `term` (normalized) occurs in `normalized` with no letter or digit directly around it.
[[nodiscard]] bool contains_term(std::string_view normalized, std::string_view term);

// The words of a hyphen-keeping text, each marked when a "-" stands directly before it.
struct CityWords
{
    Words words;
    std::vector<bool> after_hyphen;
};
[[nodiscard]] CityWords split_city_words(std::string_view hyphenated);

// The stricter city test: the city's words in a row, separated by any runs of spaces or hyphens,
// with no letter, digit or "-" directly before the first.
[[nodiscard]] bool contains_city(const CityWords& text, const Words& city);

// Reads "washington d c" (any spacing between d and c) as "district of columbia".
[[nodiscard]] std::string rewrite_district(std::string normalized);

} // namespace huntloom::location
