/*
 * Builds the match export as a grid of cells, each holding a number or a text, and writes it
 * either as CSV text or as XLSX bytes. export_table puts the fixed header row first and one row
 * per record after it; to_csv and to_xlsx then walk the grid without knowing the columns. The CSV
 * path puts an apostrophe before text that looks like a formula and quotes fields. The XLSX path
 * writes every text as a string cell, after removing characters XML cannot carry and cutting it to
 * the cell size limit. The workbook goes through a private temporary file that is read back as
 * bytes and removed when the function returns.
 */
#include "engine/results/spreadsheet.h"

#include "platform/system.h"

#include <nlohmann/json.hpp>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

// Twelve columns, in the same order as the cells each row in export_table is built with; the two
// lists must change together.
constexpr std::string_view Headers[] = {
    "Stars",
    "Score",
    "Job Title",
    "Company",
    "Location",
    "Salary",
    "Url",
    "Match Type",
    "Matched Keywords",
    "Context Label",
    "Is New",
    "First Seen"};

// Joined with comma and space, so {"rust", "c++"} gives "rust, c++", and an empty list gives empty
// text.
std::string joined(const std::vector<std::string>& keywords)
{
    std::string out;
    for (const std::string& keyword : keywords) {
        if (!out.empty()) {
            out += ", ";
        }
        out += keyword;
    }
    return out;
}

// Decodes one UTF-8 sequence at `at`; the code point and its length, or length 0 when malformed.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at)
{
    // The caller must pass at < text.size(). Rejected inputs are a stray continuation byte or a
    // lead byte of 0xF8 or above, a sequence cut short by the end, a bad continuation byte, an
    // overlong form, a value past U+10FFFF and a surrogate.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (at + length > text.size()) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Smallest[length] is the lowest code point each length may encode. For example, C0 80 decodes
    // to 0 with length 2, which is below 0x80, so this overlong form is rejected.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

bool xml_allows(char32_t c)
{
    // This is the Char production of XML 1.0. It excludes every other C0 control, the surrogates,
    // U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// At most `limit` bytes, never splitting a character.
std::string_view cut_to(std::string_view text, std::size_t limit)
{
    // Steps back from the first byte that would be cut off while it is a continuation byte, so the
    // cut lands where a character starts. With "abc€" (6 bytes) and a limit of 4, end moves from 4
    // to 3 and "abc" is kept.
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string csv_field(const Cell& cell)
{
    // A number is written the way nlohmann dumps a double, so 4 stars come out as 4.0 and a
    // non-finite value as null.
    if (const double* number = std::get_if<double>(&cell)) {
        return Json(*number).dump();
    }
    std::string text = std::get<std::string>(cell);
    // The apostrophe goes in before the quoting test, so =1,2 becomes "'=1,2" with the apostrophe
    // inside the quotes.
    if (needs_formula_guard(text)) {
        text.insert(0, 1, '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    // RFC 4180 quoting: the field is wrapped in double quotes and each inner quote is doubled, so
    // say "hi" becomes "say ""hi""".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Closes the workbook if the unique_ptr still owns it, so an early return also finishes and frees
// it. The success path releases the pointer first so it can read workbook_close's error itself.
struct WorkbookCloser
{
    void operator()(lxw_workbook* workbook) const
    {
        if (workbook != nullptr) {
            workbook_close(workbook);
        }
    }
};

// A private temporary file for the writer, removed when the scope ends.
class ScratchFile
{
public:
    ScratchFile()
    {
        // When no file can be made, path_ stays empty; to_xlsx takes that as failure and the
        // destructor removes nothing.
        if (auto file = platform::make_private_temp_file("huntloom-export-")) {
            path_ = file->string();
        }
    }
    ~ScratchFile()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            // The error_code overload does not throw, so a failed removal cannot throw out of the
            // destructor.
            std::filesystem::remove(path_, ignored);
        }
    }
    // Copying is deleted so two objects never remove the same file.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

Table export_table(const std::vector<MatchRecord>& records)
{
    Table table;
    table.reserve(records.size() + 1);
    std::vector<Cell> header;
    for (std::string_view name : Headers) {
        header.emplace_back(std::string(name));
    }
    table.push_back(std::move(header));
    for (const MatchRecord& record : records) {
        // A missing optional text becomes an empty string, and is_new becomes "yes" or empty.
        // Stars are turned into a double so they are written as numbers; score and salary are
        // placed as the record holds them.
        table.push_back({
            static_cast<double>(record.stars),
            record.score,
            record.job_title,
            record.company.value_or(""),
            record.location.value_or(""),
            record.salary,
            record.url.value_or(""),
            record.match_type.value_or(""),
            joined(record.matched_keywords),
            record.context_label,
            std::string(record.is_new ? "yes" : ""),
            record.first_seen.value_or(""),
        });
    }
    return table;
}

bool needs_formula_guard(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    // Only the first character decides. A text such as "-5" or "-- note" is guarded too, while a
    // text starting with a space is not.
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

std::string drop_xml_disallowed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A byte that does not start a valid UTF-8 sequence is dropped on its own, and decoding
    // resumes at the next byte. A valid character outside XML's set is dropped whole, so
    // "a\x01b\xFFc" gives "abc".
    for (std::size_t at = 0; at < text.size();) {
        auto [code, length] = decode_at(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (xml_allows(code)) {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string to_csv(const Table& table)
{
    std::string out;
    // Rows are written as they stand, without padding, so a shorter row gives fewer fields. Every
    // row, including the last, ends with CRLF.
    for (const auto& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += csv_field(row[i]);
        }
        out += "\r\n";
    }
    return out;
}

Result<std::string> to_xlsx(const Table& table)
{
    ScratchFile scratch;
    if (scratch.path().empty()) {
        return fail(ErrorKind::failed, "xlsx_export", "no temporary file for the workbook");
    }
    {
        std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(scratch.path().c_str()));
        if (!workbook) {
            return fail(ErrorKind::failed, "xlsx_export", "the workbook could not be created");
        }
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Matches");
        if (sheet == nullptr) {
            return fail(ErrorKind::failed, "xlsx_export", "the worksheet could not be added");
        }
        for (std::size_t r = 0; r < table.size(); ++r) {
            for (std::size_t c = 0; c < table[r].size(); ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                lxw_error written = LXW_NO_ERROR;
                if (const double* number = std::get_if<double>(&table[r][c])) {
                    written = worksheet_write_number(sheet, row, col, *number, nullptr);
                } else {
                    // Always a string cell, never a formula, whatever the text begins with.
                    std::string text = drop_xml_disallowed(std::get<std::string>(table[r][c]));
                    // Cleaning comes before cutting, so the byte limit applies to the text that is
                    // actually written.
                    std::string cell(cut_to(text, MaxCellBytes));
                    written = worksheet_write_string(sheet, row, col, cell.c_str(), nullptr);
                }
                if (written != LXW_NO_ERROR) {
                    return fail(ErrorKind::failed, "xlsx_export", lxw_strerror(written));
                }
            }
        }
        // Closing is what writes the file; releasing first keeps the closer from closing it a
        // second time, and the close error is reported.
        lxw_error closed = workbook_close(workbook.release());
        if (closed != LXW_NO_ERROR) {
            return fail(ErrorKind::failed, "xlsx_export", lxw_strerror(closed));
        }
    }
    std::ifstream in(scratch.path(), std::ios::binary);
    if (!in) {
        return fail(ErrorKind::failed, "xlsx_export", "the workbook could not be read back");
    }
    // The bytes are copied out before scratch leaves scope and removes the file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace huntloom::results
