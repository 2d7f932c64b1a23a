#pragma once

// The experience levels of the target titles and the title filter by level.

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::keywords {

enum class ExperienceLevel
{
    any,
    entry,
    mid,
    senior
};

// The level's stored and shown name ("any", "entry", "mid", "senior").
[[nodiscard]] std::string_view level_name(ExperienceLevel level);
// "entry", "mid" or "senior" as spelled here; anything else reads as any.
[[nodiscard]] ExperienceLevel parse_level(std::string_view text);

// The titles that fit the level, order kept (the matcher's level filter).
[[nodiscard]] std::vector<std::string> titles_for_level(const std::vector<std::string>& titles, ExperienceLevel level);

} // namespace huntloom::keywords
