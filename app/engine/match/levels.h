#pragma once

// Experience levels of title keywords, and the filter the scan applies to the title keyword lists
// when the user chose a level (the `experience_level` setting, default "any").

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::match {

inline constexpr std::array<std::string_view, 4> LEVELS = {
    "any", "entry", "mid", "senior"}; // NOLINT(readability-identifier-naming)

// "entry", "mid" or "senior" for one title keyword: any senior word makes it senior (so "Assistant
// Director" is senior), else any entry word makes it entry, else it is mid.
[[nodiscard]] std::string_view classify_title(std::string_view title);

// The titles that fit the level, order kept. The level is read without regard to case; a missing
// or unknown level, or "any", keeps every title. Titles without a level word are mid and always kept.
[[nodiscard]] std::vector<std::string>
filter_titles(const std::vector<std::string>& titles, std::optional<std::string_view> level);

} // namespace huntloom::match
