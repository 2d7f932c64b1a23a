/*
 * Maps experience levels to and from their stored names and filters title lists by a level.
 */
#include "engine/keywords/level_filter.h"

#include "engine/match/levels.h"

namespace huntloom::keywords {

std::string_view level_name(ExperienceLevel level)
{
    switch (level) {
    case ExperienceLevel::any:
        return "any";
    case ExperienceLevel::entry:
        return "entry";
    case ExperienceLevel::mid:
        return "mid";
    case ExperienceLevel::senior:
        return "senior";
    }
    // Reached only for a value outside the enumerators; it maps to the same name as any.
    return "any";
}

ExperienceLevel parse_level(std::string_view text)
{
    if (text == "entry") {
        return ExperienceLevel::entry;
    }
    if (text == "mid") {
        return ExperienceLevel::mid;
    }
    if (text == "senior") {
        return ExperienceLevel::senior;
    }
    return ExperienceLevel::any;
}

std::vector<std::string> titles_for_level(const std::vector<std::string>& titles, ExperienceLevel level)
{
    // Delegates to the matcher's filter, using the level's stored name as its key.
    return match::filter_titles(titles, level_name(level));
}

} // namespace huntloom::keywords
