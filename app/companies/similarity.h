#pragma once

// The Ratcliff/Obershelp similarity of two texts, computed as Python's difflib.SequenceMatcher
// does it (no junk function, its automatic junk rule for long second texts), over code points.

#include <string_view>

namespace huntloom::companies {

// Twice the matched characters over the sum of both lengths; 1.0 for two empty texts.
[[nodiscard]] double similarity_ratio(std::string_view a, std::string_view b);

} // namespace huntloom::companies
