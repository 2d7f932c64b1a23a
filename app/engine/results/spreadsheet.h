#pragma once

// The match export as a table, and its two file forms: CSV (RFC 4180 quoting, CRLF, no byte-order
// mark) and XLSX (one worksheet "Matches", text cells always strings). Text that a spreadsheet
// would run as a formula is guarded in every text column.

#include "engine/results/match_record.h"
#include "util/error.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace huntloom::results {

// A cell: a number stays a number, everything else is text.
using Cell = std::variant<double, std::string>;
using Table = std::vector<std::vector<Cell>>;

// The header row and one row per match record, in the export's column order.
[[nodiscard]] Table export_table(const std::vector<MatchRecord>& records);

// Whether a spreadsheet would read the text as a formula (or a formula behind a control character).
[[nodiscard]] bool needs_formula_guard(std::string_view text);
// The text without the characters XML 1.0 cannot carry (most control characters, U+FFFE, U+FFFF,
// bytes that are not UTF-8).
[[nodiscard]] std::string drop_xml_disallowed(std::string_view text);

[[nodiscard]] std::string to_csv(const Table& table);
// The workbook's bytes; a `failed` error says what went wrong.
[[nodiscard]] Result<std::string> to_xlsx(const Table& table);

// The most a worksheet cell holds, in bytes of UTF-8 as the writer counts it.
inline constexpr std::size_t MaxCellBytes = 32767;

} // namespace huntloom::results
