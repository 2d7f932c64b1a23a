#pragma once

// The experience levels of the target titles and the title filter by level.

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::keywords {

// "any", "entry", "mid" or "senior"; anything else reads as "any".
[[nodiscard]] std::string normalize_level(std::string_view level);

// The titles that fit the level, order kept (the matcher's level filter).
[[nodiscard]] std::vector<std::string> titles_for_level(const std::vector<std::string>& titles, std::string_view level);

} // namespace huntloom::keywords
