#pragma once

// Metropolitan areas: rows of metros.json ({"metro", "state", "aliases"}), read once and only read
// afterwards. A place that names an area can widen to every alias city of it.

#include "engine/location/text_forms.h"
#include "engine/location/vocabulary.h"
#include "util/error.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::location {

struct MetroRow
{
    std::string metro;
    std::string state; // two upper-case letters
    std::vector<std::string> aliases;
};

class MetroTable
{
public:
    MetroTable() = default;
    explicit MetroTable(std::vector<MetroRow> rows);

    [[nodiscard]] const std::vector<MetroRow>& rows() const { return rows_; }
    [[nodiscard]] const std::string& normalized_name(std::size_t row) const { return names_[row]; }
    [[nodiscard]] const std::vector<std::string>& normalized_aliases(std::size_t row) const { return aliases_[row]; }
    [[nodiscard]] int state_of(std::size_t row) const { return states_[row]; } // -1 when not a state code
    // The rows whose normalized name or any normalized alias occurs in the words, in row order.
    [[nodiscard]] std::vector<std::size_t> rows_in(const Words& normalized_words) const;
    [[nodiscard]] bool empty() const { return rows_.empty(); }

private:
    std::vector<MetroRow> rows_;
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> aliases_;
    std::vector<int> states_;
    PhraseIndex index_;
};

// Rows from the JSON text of metros.json; an `invalid` error whose message names the first bad row.
[[nodiscard]] Result<MetroTable> parse_metros(const nlohmann::json& document);
// The file's table; `unavailable` when it cannot be read, `invalid` when its content is not a table.
[[nodiscard]] Result<MetroTable> load_metros(const std::filesystem::path& file);

inline constexpr const char* MetrosFile = "metros.json";

// The table shipped in a resources folder; an unreadable file gives an empty table (logged), so
// location matching keeps working without metro widening.
[[nodiscard]] MetroTable shipped_metros(const std::filesystem::path& resources_dir);

} // namespace huntloom::location
