/*
 * Stores two kinds of rows in the one saved_searches table, told apart by kind: location profiles,
 * whose location column holds serialized location settings and one of which may be flagged active,
 * and filter searches, whose filters column holds the seven filter keys as JSON. Every read
 * decodes stored JSON leniently, so unreadable text falls back to defaults instead of failing.
 * Activating a profile moves the active flag and hands its location to the location module as the
 * live setting, inside one transaction. Saving a filter search upserts by case-folded name, and
 * the alerts rerun every stored search against one shared light snapshot with new_only forced on.
 */
#include "engine/results/saved_searches.h"

#include "engine/location/scope.h"
#include "engine/location/settings.h"
#include "engine/results/light_rows.h"
#include "engine/results/ranked_list.h"
#include "engine/review/review_sessions.h"
#include "util/json.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

// A stored location that cannot be read counts as the defaults.
location::LocationSettings stored_location(const db::Value& stored)
{
    // When the text does not parse, a settings object with mode "both", no cities and
    // include_metro on is normalized instead; parsed JSON goes to the same normalization as it is.
    std::optional<nlohmann::json> parsed = util::parse_json(stored.to_text());
    nlohmann::json value =
        parsed ? *parsed
               : nlohmann::json{{"mode", "both"}, {"cities", nlohmann::json::array()}, {"include_metro", true}};
    return location::normalize_location_settings(value);
}

// Strings come back unchanged, and null and false give an empty string, so a cleared field stays
// cleared. Any other value becomes its JSON text: 42 gives "42" and true gives "true".
std::string text_value(const nlohmann::json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) {
        return {};
    }
    return value.dump();
}

// Coerces to a whole number, with 0 for anything unusable. Finite floats below 9e18 in magnitude
// are truncated toward zero, which keeps the cast inside int64's range: 1234.9 gives 1234, while
// NaN or 1e19 give 0. Strings must parse completely as a decimal integer: " +500 " gives 500, but
// "500k" and "12.5" give 0.
std::int64_t whole_number(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        return std::isfinite(number) && std::fabs(number) < 9.0e18 ? static_cast<std::int64_t>(number) : 0;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_string()) {
        std::string_view text = util::trim(value.get_ref<const std::string&>());
        // std::from_chars accepts a leading '-' but not '+', so one plus sign is stripped here.
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        std::int64_t out = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        // A value outside int64 makes from_chars report an error, and a blank or a lone "+" leaves
        // the text empty; both give 0.
        return error == std::errc() && end == text.data() + text.size() && !text.empty() ? out : 0;
    }
    return 0;
}

// Null, false, 0, 0.0, "", [] and {} are false. Everything else is true, including the strings
// "false" and "0".
bool truthy(const nlohmann::json& value)
{
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        // nlohmann's empty() reports false for every string, so an empty string needs its own
        // test.
        return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
    }
    return true;
}

// Unparseable stored text becomes an empty object, so every key takes clean_filters' default.
SearchFilters stored_filters(const db::Value& stored)
{
    std::optional<nlohmann::json> parsed = util::parse_json(stored.to_text());
    return clean_filters(parsed ? *parsed : nlohmann::json::object());
}

// The stored text, keys in a fixed order: q, company, location, context, min_salary,
// include_unlisted, new_only.
std::string stored_text(const SearchFilters& filters)
{
    // ordered_json keeps insertion order, and that is what fixes the key order of the dump; a
    // plain nlohmann::json would sort the keys.
    Json out;
    out["q"] = filters.q;
    out["company"] = filters.company;
    out["location"] = filters.location;
    out["context"] = filters.context;
    out["min_salary"] = filters.min_salary;
    out["include_unlisted"] = filters.include_unlisted;
    out["new_only"] = filters.new_only;
    return out.dump();
}

FilterSearch filter_search_of(const db::Row& row)
{
    return FilterSearch{
        row["id"].as_int(), row["name"].to_text(), stored_filters(row["filters"]), row["created_at"].to_text()};
}

// The one query for filter searches, sorted by lowered name with id breaking ties. Listing, the
// upsert's name lookup and the alerts all use it, so they see the same rows in the same order.
db::Rows filter_rows(db::Connection& conn)
{
    return db::query(
        "SELECT id, name, filters, created_at FROM saved_searches WHERE kind = 'filter'"
        " ORDER BY lower(name), id",
        {},
        conn);
}

} // namespace

std::vector<LocationProfile> list_location_profiles(db::Connection& conn)
{
    std::vector<LocationProfile> out;
    for (const db::Row& row : db::query(
             "SELECT id, name, location, is_active FROM saved_searches WHERE kind = 'location'"
             " ORDER BY lower(name), id",
             {},
             conn)) {
        // A null is_active reads as inactive and any nonzero value as active. A damaged location
        // still lists, with the default settings.
        out.push_back(LocationProfile{
            row["id"].as_int(),
            row["name"].to_text(),
            stored_location(row["location"]),
            row["is_active"].int_or_null().value_or(0) != 0});
    }
    return out;
}

// Inserts a new inactive profile on every call, so unlike filter searches a repeated name gives a
// second row.
Result<std::int64_t>
save_location_profile(db::Connection& conn, std::string_view name, const location::LocationSettings& location)
{
    // Only trimmed, not cut to a length: " Home " is stored as "Home", and a name of only spaces
    // is refused.
    std::string trimmed(util::trim(name));
    if (trimmed.empty()) {
        return fail(ErrorKind::refused, "empty_name");
    }
    std::string stored = location::to_json(location).dump();
    return db::transaction(conn, [&] {
        return db::execute(
            "INSERT INTO saved_searches (name, location, is_active, kind) VALUES (?, ?, 0, 'location')",
            {trimmed, stored},
            conn);
    });
}

Result<void> activate_location_profile(db::Connection& conn, std::int64_t id, const location::MetroTable& metros)
{
    return db::transaction(conn, [&] {
        // Only a location profile carries a location; a filter search's empty one must never
        // replace the user's places.
        std::optional<db::Row> row =
            db::query_one("SELECT location FROM saved_searches WHERE id = ? AND kind = 'location'", {id}, conn);
        // A missing id, or one belonging to a filter search, is refused before any write, so the
        // active flags stay as they were.
        if (!row) {
            return Result<void>(fail(ErrorKind::refused, "not_found"));
        }
        // Clearing every nonzero flag of either kind first leaves exactly one active row once the
        // next update sets it.
        db::execute("UPDATE saved_searches SET is_active = 0 WHERE is_active != 0", {}, conn);
        // The stored location is decoded and normalized again before it becomes the live setting,
        // with heal_emptied_active_session passed along to the reconcile step.
        db::execute("UPDATE saved_searches SET is_active = 1 WHERE id = ?", {id}, conn);
        (void)location::save_location_and_reconcile(
            location::to_json(stored_location((*row)["location"])), review::heal_emptied_active_session, conn, metros);
        return Result<void>();
    });
}

// An id that is missing or belongs to a filter search deletes nothing; the kind guard keeps the
// two lists apart.
void delete_location_profile(db::Connection& conn, std::int64_t id)
{
    db::transaction(
        conn, [&] { db::execute("DELETE FROM saved_searches WHERE id = ? AND kind = 'location'", {id}, conn); });
}

SearchFilters clean_filters(const nlohmann::json& filters)
{
    const nlohmann::json empty = nlohmann::json::object();
    // A non-object such as an array, a string or null is read like an empty object, so every field
    // takes its default.
    const nlohmann::json& source = filters.is_object() ? filters : empty;
    // Returns a pointer so that an absent key can be told apart from a key present with null.
    auto value_of = [&](const char* key) -> const nlohmann::json* {
        auto found = source.find(key);
        return found == source.end() ? nullptr : &*found;
    };
    auto text = [&](const char* key) {
        const nlohmann::json* value = value_of(key);
        return value ? text_value(*value) : std::string();
    };
    SearchFilters out;
    out.q = text("q");
    out.company = text("company");
    out.location = text("location");
    out.context = text("context");
    const nlohmann::json* salary = value_of("min_salary");
    out.min_salary = salary ? whole_number(*salary) : 0;
    const nlohmann::json* unlisted = value_of("include_unlisted");
    // A present key goes through truthy even when it is null, so {"include_unlisted": null} gives
    // false while an absent key gives true.
    out.include_unlisted = unlisted ? truthy(*unlisted) : true;
    const nlohmann::json* fresh = value_of("new_only");
    out.new_only = fresh ? truthy(*fresh) : false;
    return out;
}

std::vector<FilterSearch> list_filter_searches(db::Connection& conn)
{
    std::vector<FilterSearch> out;
    for (const db::Row& row : filter_rows(conn)) {
        out.push_back(filter_search_of(row));
    }
    return out;
}

Result<FilterSearch> save_filter_search(db::Connection& conn, std::string_view name, const SearchFilters& filters)
{
    // The name is trimmed and then cut to FilterNameMax (60) code points. When the cut falls
    // inside a run of spaces, the stored name can end in whitespace.
    std::string trimmed(util::truncate_code_points(util::trim(name), FilterNameMax));
    if (util::trim(trimmed).empty()) {
        return fail(ErrorKind::refused, "empty_name");
    }
    const std::string stored = stored_text(filters);
    return db::transaction(conn, [&] {
        // Names are compared after case folding in C++, scanning every filter search in name
        // order. The first equal one is reused, so saving "Remote" over "REMOTE" replaces that
        // row's filters and keeps its stored name and id.
        const std::string folded = util::casefold(trimmed);
        std::optional<std::int64_t> existing;
        for (const db::Row& row : filter_rows(conn)) {
            if (util::casefold(row["name"].to_text()) == folded) {
                existing = row["id"].as_int();
                break;
            }
        }
        std::int64_t id = 0;
        if (existing) {
            id = *existing;
            db::execute("UPDATE saved_searches SET filters = ? WHERE id = ?", {stored, id}, conn);
        } else {
            // A new filter search gets an empty location, because only location profiles carry
            // one, and it starts inactive.
            id = db::execute(
                "INSERT INTO saved_searches (name, location, is_active, kind, filters) VALUES (?, '', 0, 'filter', ?)",
                {trimmed, stored},
                conn);
        }
        // Read back inside the same transaction so the result has created_at as the database set
        // it and the filters as decoded from storage, the same shape list_filter_searches returns.
        std::optional<db::Row> row =
            db::query_one("SELECT id, name, filters, created_at FROM saved_searches WHERE id = ?", {id}, conn);
        return filter_search_of(*row);
    });
}

void delete_filter_search(db::Connection& conn, std::int64_t id)
{
    // Like the profile delete, the kind guard means a location profile's id deletes nothing here.
    db::transaction(
        conn, [&] { db::execute("DELETE FROM saved_searches WHERE id = ? AND kind = 'filter'", {id}, conn); });
}

std::vector<FilterAlert> filter_alerts(db::Connection& conn)
{
    std::vector<FilterAlert> alerts;
    std::optional<LightSnapshot> snapshot; // read once, for the first search, and shared by all
    for (const db::Row& row : filter_rows(conn)) {
        const SearchFilters filters = stored_filters(row["filters"]);
        ListFilters list;
        // Forced on whatever the search stored, so an alert counts only new matches even for a
        // search saved with new_only off.
        list.new_only = true;
        list.q = filters.q;
        list.company = filters.company;
        list.location = filters.location;
        list.context = filters.context;
        list.min_salary = filters.min_salary;
        list.include_unlisted = filters.include_unlisted;
        // Read only when the first search comes up, so with no filter searches no snapshot is read
        // at all.
        if (!snapshot) {
            snapshot = read_light_snapshot(conn);
        }
        const std::int64_t count = count_shown(conn, *snapshot, list);
        // Searches with zero new matches are left out, so an empty result means nothing is new.
        if (count > 0) {
            alerts.push_back(FilterAlert{row["id"].as_int(), row["name"].to_text(), count});
        }
    }
    return alerts;
}

} // namespace huntloom::results
