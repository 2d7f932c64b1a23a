// Parsing of imported role lists: the line format and the CSV sheet.

#include "engine/keywords/roles.h"
#include "util/csv.h"
#include "util/unicode.h"

#include <array>

namespace huntloom::keywords {

namespace {

// Lowercases the trimmed text; used to compare header cells without regard to case or padding.
std::string lower_trim(std::string_view text)
{
    return util::to_lower(util::trim(text));
}

// Splits at every delimiter, trims each piece and drops empty ones. The loop runs while start <=
// size, so the text after the last delimiter is still visited. For example, "a, ,b," gives ["a",
// "b"].
std::vector<std::string> split_items(std::string_view text, char delimiter)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view item = util::trim(text.substr(start, end - start));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        start = end + 1;
    }
    return items;
}

// A list cell: split at the first of "|", ";", "," that it contains; otherwise one item.
std::vector<std::string> split_list_cell(std::string_view cell)
{
    // The first delimiter in this order that appears wins, and the others stay inside the items.
    // For example, "a|b,c" splits only at "|" and gives ["a", "b,c"].
    for (char delimiter : {'|', ';', ','}) {
        if (cell.find(delimiter) != std::string_view::npos) {
            return split_items(cell, delimiter);
        }
    }
    std::string_view item = util::trim(cell);
    return item.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(item)};
}

// A record is blank when every cell is empty after trimming; a record with no cells counts as
// blank too.
bool blank_record(const util::CsvRecord& record)
{
    for (const auto& cell : record) {
        if (!util::trim(cell).empty()) {
            return false;
        }
    }
    return true;
}

// Returns the records with blank ones removed. This applies to both the CSV result and the
// comma-split fallback.
std::vector<util::CsvRecord> read_sheet(std::string_view text)
{
    std::vector<util::CsvRecord> records;
    if (auto parsed = util::parse_csv(text)) {
        records = std::move(*parsed);
    } else {
        // Not readable as CSV (an unclosed quote): every line split at commas instead.
        std::size_t start = 0;
        // This fallback has no quote handling, so quoted commas still split cells. A trailing
        // newline adds no extra record, because the loop stops at the end of the text.
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view line = text.substr(start, end - start);
            util::CsvRecord record;
            std::size_t from = 0;
            while (true) {
                std::size_t comma = line.find(',', from);
                record.emplace_back(line.substr(from, comma == std::string_view::npos ? line.npos : comma - from));
                if (comma == std::string_view::npos) {
                    break;
                }
                from = comma + 1;
            }
            records.push_back(std::move(record));
            start = end + 1;
        }
    }
    std::erase_if(records, blank_record);
    return records;
}

// Column indexes of the sheet; nullopt means the sheet has no such column.
struct Columns
{
    std::optional<std::size_t> role;
    std::optional<std::size_t> titles;
    std::optional<std::size_t> description;
};

// Each header cell is tested against the role words first, then the titles words, then the
// description words, so "Job Title Name" counts as the role column. A later cell of the same class
// overwrites an earlier one.
Columns header_columns(const util::CsvRecord& first)
{
    Columns columns;
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::string cell = lower_trim(first[i]);
        auto has = [&](std::string_view word) { return cell.find(word) != std::string::npos; };
        if (has("role") || has("name")) {
            columns.role = i;
        } else if (has("title") || has("search")) {
            columns.titles = i;
        } else if (has("keyword") || has("skill") || has("desc")) {
            columns.description = i;
        }
    }
    return columns;
}

// Unlike header_columns, this needs a whole cell to equal one of the words. It only decides
// whether to skip the first row of a sheet laid out by position.
bool looks_like_header(const util::CsvRecord& first)
{
    static constexpr std::array<std::string_view, 7> Words = {
        "role", "role name", "title", "titles", "job titles", "keywords", "skills"};
    for (const auto& cell : first) {
        std::string value = lower_trim(cell);
        for (auto word : Words) {
            if (value == word) {
                return true;
            }
        }
    }
    return false;
}

// An absent or out-of-range column yields an empty view, which split_list_cell turns into an empty
// list.
std::string_view cell_at(const util::CsvRecord& record, std::optional<std::size_t> column)
{
    return column && *column < record.size() ? std::string_view(record[*column]) : std::string_view();
}

} // namespace

// Each non-blank line is one role. For example, "Nurse: RN, Staff Nurse | triage" gives the name
// "Nurse", titles ["RN", "Staff Nurse"] and descriptions ["triage"]. Only the first "|" separates
// the two lists, and a line with no colon is taken whole as the name.
std::vector<ParsedRole> parse_roles_text(std::string_view text)
{
    std::vector<ParsedRole> roles;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = util::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            roles.push_back({std::string(line), {}, {}});
            continue;
        }
        std::string_view name = util::trim(line.substr(0, colon));
        // A line whose colon has nothing before it is skipped rather than kept as a role with no
        // name.
        if (name.empty()) {
            continue;
        }
        std::string_view rest = line.substr(colon + 1);
        ParsedRole role{std::string(name), {}, {}};
        std::size_t bar = rest.find('|');
        if (bar != std::string_view::npos) {
            role.title_keywords = split_items(rest.substr(0, bar), ',');
            role.description_keywords = split_items(rest.substr(bar + 1), ',');
        } else {
            role.title_keywords = split_items(rest, ',');
        }
        roles.push_back(std::move(role));
    }
    return roles;
}

std::vector<ParsedRole> parse_roles_csv(std::string_view text)
{
    std::vector<util::CsvRecord> records = read_sheet(text);
    if (records.empty()) {
        return {};
    }
    Columns columns = header_columns(records.front());
    // A recognised role column means the first row is a header, so the data starts at row 1.
    std::size_t first_data = 1;
    // Without a role column, columns are taken by position: role, titles, descriptions, as far as
    // the first row is wide. The first row is skipped only if it reads as a header.
    if (!columns.role) {
        std::size_t width = records.front().size();
        columns = Columns{
            0,
            width > 1 ? std::optional<std::size_t>(1) : std::nullopt,
            width > 2 ? std::optional<std::size_t>(2) : std::nullopt};
        first_data = looks_like_header(records.front()) ? 1 : 0;
    }
    std::vector<ParsedRole> roles;
    for (std::size_t i = first_data; i < records.size(); ++i) {
        // Rows with no role name are skipped, even when they have keywords.
        std::string_view name = util::trim(cell_at(records[i], columns.role));
        if (name.empty()) {
            continue;
        }
        roles.push_back(
            {std::string(name),
             split_list_cell(cell_at(records[i], columns.titles)),
             split_list_cell(cell_at(records[i], columns.description))});
    }
    return roles;
}

} // namespace huntloom::keywords
