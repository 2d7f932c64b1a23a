#pragma once

// The fixed parts of a DOCX package and the ZIP writer that packs them.

#include <string>
#include <utility>
#include <vector>

namespace huntloom::documents::detail {

using Part = std::pair<std::string, std::string>; // name inside the archive, bytes

// The parts every document carries besides word/document.xml (content types, relationships,
// styles, bullet numbering, core properties with the escaped title).
[[nodiscard]] std::vector<Part> fixed_parts(const std::string& escaped_title);

// A ZIP archive of the parts, in memory. Throws std::runtime_error when libzip fails.
[[nodiscard]] std::string zip_parts(const std::vector<Part>& parts);

} // namespace huntloom::documents::detail
