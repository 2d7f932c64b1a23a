#pragma once

// Comma-separated text as spreadsheets write it: double-quote quoting with "" for a quote inside a
// quoted cell, records ended by CRLF, LF or CR (a line break inside quotes belongs to the cell).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::util {

using CsvRecord = std::vector<std::string>;

// Every record in order; a blank line is an empty record. A quote inside an unquoted cell is kept
// as a character, and text after a closing quote is added to the cell. nullopt when a quoted cell
// is still open at the end of the text, the one shape that cannot be read as CSV.
[[nodiscard]] std::optional<std::vector<CsvRecord>> parse_csv(std::string_view text);

} // namespace huntloom::util
