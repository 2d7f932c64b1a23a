#include "engine/keywords/level_filter.h"

#include "engine/match/levels.h"

namespace huntloom::keywords {

std::string normalize_level(std::string_view level)
{
    if (level == "entry" || level == "mid" || level == "senior") {
        return std::string(level);
    }
    return "any";
}

std::vector<std::string> titles_for_level(const std::vector<std::string>& titles, std::string_view level)
{
    return match::filter_titles(titles, level);
}

} // namespace huntloom::keywords
