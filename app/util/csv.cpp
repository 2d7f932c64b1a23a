/*
 * Parses CSV text in one pass, with a state machine that moves a character position forward. The
 * read loop hands an opening quote to read_quoted, a comma to end_cell and a line break to
 * end_record. cell_started_ separates an empty cell that exists from no cell at all, so a trailing
 * comma or an empty pair of quotes still yields a cell.
 */
#include "util/csv.h"

namespace huntloom::util {

namespace {

class CsvReader
{
public:
    explicit CsvReader(std::string_view text)
        : text_(text)
    {}

    std::optional<std::vector<CsvRecord>> read()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // A quote opens a quoted cell only at the very start of a cell; in a"b it is kept as a
            // character.
            if (c == '"' && cell_.empty() && !cell_started_) {
                if (!read_quoted()) {
                    return std::nullopt;
                }
            } else if (c == ',') {
                end_cell();
                ++pos_;
            } else if (c == '\r' || c == '\n') {
                end_record();
                // CRLF is taken as one break, so it adds no extra empty record; a lone CR or LF
                // counts as one break.
                pos_ += (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
            } else {
                cell_ += c;
                cell_started_ = true;
                ++pos_;
            }
        }
        if (!record_.empty() || cell_started_) {
            end_record();
        }
        return std::move(records_);
    }

private:
    // Reads from an opening quote to its closing quote; false when the text ends first.
    bool read_quoted()
    {
        ++pos_;
        cell_started_ = true;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    cell_ += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return true;
            }
            cell_ += c;
            ++pos_;
        }
        return false;
    }

    void end_cell()
    {
        record_.push_back(std::move(cell_));
        cell_.clear();
        cell_started_ = false;
    }

    void end_record()
    {
        // A blank line has no cells and no started cell, so it pushes an empty record rather than
        // a record holding one empty string.
        if (!record_.empty() || cell_started_) {
            end_cell();
        }
        records_.push_back(std::move(record_));
        record_.clear();
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string cell_;
    bool cell_started_ = false;
    CsvRecord record_;
    std::vector<CsvRecord> records_;
};

} // namespace

std::optional<std::vector<CsvRecord>> parse_csv(std::string_view text)
{
    return CsvReader(text).read();
}

} // namespace huntloom::util
