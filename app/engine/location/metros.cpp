/*
 * Builds the read-only metro table from JSON rows: parse_metros checks every row and stops at the
 * first bad one, load_metros reads a file and hands it to parse_metros, and shipped_metros turns
 * any failure into an empty table after logging it. The constructor precomputes, per row, the
 * normalized name, the non-empty normalized aliases, the state index and PhraseIndex entries keyed
 * by row position. rows_in then answers lookups from that index alone, without reading the raw
 * rows again.
 */
#include "engine/location/metros.h"

#include "util/json.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace huntloom::location {

MetroTable::MetroTable(std::vector<MetroRow> rows)
    : rows_(std::move(rows))
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const MetroRow& row = rows_[i];
        // The name is kept even if normalizing empties it, so names_, aliases_ and states_ stay
        // aligned with rows_ by index.
        names_.push_back(normalized_form(row.metro));
        std::vector<std::string> aliases;
        for (const std::string& alias : row.aliases) {
            std::string normalized = normalized_form(alias);
            if (!normalized.empty()) {
                aliases.push_back(std::move(normalized));
            }
        }
        std::string code;
        // ASCII-only lower-casing before state_index. parse_metros already demands two upper-case
        // letters, but rows passed straight to the constructor are not checked here.
        for (char c : row.state) {
            code.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
        states_.push_back(state_index(code));
        // Ids are row positions, so a match through the name or through any alias leads back to
        // the same row.
        index_.add(names_.back(), static_cast<int>(i));
        for (const std::string& alias : aliases) {
            index_.add(alias, static_cast<int>(i));
        }
        aliases_.push_back(std::move(aliases));
    }
}

std::vector<std::size_t> MetroTable::rows_in(const Words& normalized_words) const
{
    std::vector<std::size_t> found;
    // A default-constructed table answers every lookup with no rows.
    if (rows_.empty()) {
        return found;
    }
    // One row can match through its name and several aliases at once. Sorting and unique give each
    // row once, in row order.
    index_.for_each_match(normalized_words, [&](int id) { found.push_back(static_cast<std::size_t>(id)); });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

namespace {

tl::unexpected<Error> bad_table(std::string message)
{
    return fail(ErrorKind::invalid, "invalid_metros", std::move(message));
}

} // namespace

// Checks the rows in order and returns the first failure, with a message such as "metros row 3:
// aliases must be a non-empty list"; rows before it are discarded.
Result<MetroTable> parse_metros(const nlohmann::json& document)
{
    if (!document.is_array()) {
        return bad_table("metros: not a list");
    }
    std::vector<MetroRow> rows;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const nlohmann::json& item = document[i];
        std::string where = "metros row " + std::to_string(i);
        if (!item.is_object() || !item.contains("metro") || !item["metro"].is_string() ||
            item["metro"].get<std::string>().empty()) {
            return bad_table(where + ": metro must be a non-empty text");
        }
        // A missing "state" becomes a null value, which fails the text test and gets the same
        // error as a malformed code.
        const nlohmann::json& state = item.contains("state") ? item["state"] : nlohmann::json();
        std::string code = state.is_string() ? state.get<std::string>() : std::string();
        // Only ASCII A to Z passes, so "ca" and "CAL" are both rejected.
        if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            return bad_table(where + ": state must be two upper-case letters");
        }
        const nlohmann::json& aliases = item.contains("aliases") ? item["aliases"] : nlohmann::json();
        if (!aliases.is_array() || aliases.empty()) {
            return bad_table(where + ": aliases must be a non-empty list");
        }
        MetroRow row{item["metro"].get<std::string>(), code, {}};
        for (const nlohmann::json& alias : aliases) {
            if (!alias.is_string() || alias.get<std::string>().empty()) {
                return bad_table(where + ": every alias must be a non-empty text");
            }
            row.aliases.push_back(alias.get<std::string>());
        }
        rows.push_back(std::move(row));
    }
    return MetroTable(std::move(rows));
}

Result<MetroTable> load_metros(const std::filesystem::path& file)
{
    // Binary mode hands the bytes to the JSON parser unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(ErrorKind::unavailable, "metros_unreadable", "metros: cannot open the file");
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<nlohmann::json> document = util::parse_json(text.str());
    if (!document) {
        // A file that opens but does not parse is reported as invalid, not unavailable.
        return bad_table("metros: not valid JSON");
    }
    return parse_metros(*document);
}

MetroTable shipped_metros(const std::filesystem::path& resources_dir)
{
    auto loaded = load_metros(resources_dir / MetrosFile);
    // Any load or parse failure ends here as a logged empty table; callers cannot tell it from a
    // file with no rows.
    if (!loaded) {
        log::error("huntloom.geo", "metro table unavailable: {}", loaded.error().message);
        return MetroTable();
    }
    return std::move(*loaded);
}

} // namespace huntloom::location
