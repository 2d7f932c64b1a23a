#include "engine/results/saved_searches.h"

#include "engine/location/scope.h"
#include "engine/location/settings.h"
#include "engine/results/light_rows.h"
#include "engine/results/ranked_list.h"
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
nlohmann::json stored_location(const db::Value& stored)
{
    std::optional<nlohmann::json> parsed = util::parse_json(stored.to_text());
    nlohmann::json value =
        parsed ? *parsed
               : nlohmann::json{{"mode", "both"}, {"cities", nlohmann::json::array()}, {"include_metro", true}};
    return location::to_json(location::normalize_location_settings(value));
}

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
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        std::int64_t out = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size() && !text.empty() ? out : 0;
    }
    return 0;
}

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
        return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
    }
    return true;
}

Json stored_filters(const db::Value& stored)
{
    std::optional<nlohmann::json> parsed = util::parse_json(stored.to_text());
    return clean_filters(parsed ? *parsed : nlohmann::json::object());
}

Json filter_row_json(const db::Row& row)
{
    return Json{
        {"id", row["id"].as_int()},
        {"name", row["name"].to_text()},
        {"filters", stored_filters(row["filters"])},
        {"created_at", row["created_at"].to_text()}};
}

db::Rows filter_rows(db::Connection& conn)
{
    return db::query(
        "SELECT id, name, filters, created_at FROM saved_searches WHERE kind = 'filter'"
        " ORDER BY lower(name), id",
        {},
        conn);
}

} // namespace

Json list_location_profiles(db::Connection& conn)
{
    Json searches = Json::array();
    for (const db::Row& row : db::query(
             "SELECT id, name, location, is_active FROM saved_searches WHERE kind = 'location'"
             " ORDER BY lower(name), id",
             {},
             conn)) {
        searches.push_back(Json{
            {"id", row["id"].as_int()},
            {"name", row["name"].to_text()},
            {"location", stored_location(row["location"])},
            {"is_active", row["is_active"].int_or_null().value_or(0) != 0}});
    }
    return Json{{"searches", std::move(searches)}};
}

std::optional<std::int64_t>
save_location_profile(db::Connection& conn, std::string_view name, const nlohmann::json& location)
{
    std::string trimmed(util::trim(name));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::string stored = location::to_json(location::normalize_location_settings(location)).dump();
    return db::transaction(conn, [&] {
        return db::execute(
            "INSERT INTO saved_searches (name, location, is_active, kind) VALUES (?, ?, 0, 'location')",
            {trimmed, stored},
            conn);
    });
}

bool activate_location_profile(db::Connection& conn, std::int64_t id)
{
    return db::transaction(conn, [&] {
        // Only a location profile carries a location; a filter search's empty one must never
        // replace the user's places.
        std::optional<db::Row> row =
            db::query_one("SELECT location FROM saved_searches WHERE id = ? AND kind = 'location'", {id}, conn);
        if (!row) {
            return false;
        }
        db::execute("UPDATE saved_searches SET is_active = 0 WHERE is_active != 0", {}, conn);
        db::execute("UPDATE saved_searches SET is_active = 1 WHERE id = ?", {id}, conn);
        (void)location::save_location_and_reconcile(stored_location((*row)["location"]), conn);
        return true;
    });
}

void delete_location_profile(db::Connection& conn, std::int64_t id)
{
    db::transaction(
        conn, [&] { db::execute("DELETE FROM saved_searches WHERE id = ? AND kind = 'location'", {id}, conn); });
}

Json clean_filters(const nlohmann::json& filters)
{
    const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json& source = filters.is_object() ? filters : empty;
    auto value_of = [&](const char* key) -> const nlohmann::json* {
        auto found = source.find(key);
        return found == source.end() ? nullptr : &*found;
    };
    Json out;
    for (const char* key : {"q", "company", "location", "context"}) {
        const nlohmann::json* value = value_of(key);
        out[key] = value ? text_value(*value) : std::string();
    }
    const nlohmann::json* salary = value_of("min_salary");
    out["min_salary"] = salary ? whole_number(*salary) : 0;
    const nlohmann::json* unlisted = value_of("include_unlisted");
    out["include_unlisted"] = unlisted ? truthy(*unlisted) : true;
    const nlohmann::json* fresh = value_of("new_only");
    out["new_only"] = fresh ? truthy(*fresh) : false;
    // Fixed key order: q, company, location, context, min_salary, include_unlisted, new_only.
    return out;
}

Json list_filter_searches(db::Connection& conn)
{
    Json searches = Json::array();
    for (const db::Row& row : filter_rows(conn)) {
        searches.push_back(filter_row_json(row));
    }
    return Json{{"searches", std::move(searches)}};
}

std::optional<Json> save_filter_search(db::Connection& conn, std::string_view name, const nlohmann::json& filters)
{
    std::string trimmed(util::truncate_code_points(util::trim(name), FilterNameMax));
    if (util::trim(trimmed).empty()) {
        return std::nullopt;
    }
    const std::string stored = clean_filters(filters).dump();
    return db::transaction(conn, [&] {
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
            id = db::execute(
                "INSERT INTO saved_searches (name, location, is_active, kind, filters) VALUES (?, '', 0, 'filter', ?)",
                {trimmed, stored},
                conn);
        }
        std::optional<db::Row> row =
            db::query_one("SELECT id, name, filters, created_at FROM saved_searches WHERE id = ?", {id}, conn);
        return filter_row_json(*row);
    });
}

void delete_filter_search(db::Connection& conn, std::int64_t id)
{
    db::transaction(
        conn, [&] { db::execute("DELETE FROM saved_searches WHERE id = ? AND kind = 'filter'", {id}, conn); });
}

Json filter_alerts(db::Connection& conn)
{
    Json alerts = Json::array();
    std::optional<LightSnapshot> snapshot; // read once, for the first search, and shared by all
    for (const db::Row& row : filter_rows(conn)) {
        Json filters = stored_filters(row["filters"]);
        ListFilters list;
        list.new_only = true;
        list.q = filters["q"].get<std::string>();
        list.company = filters["company"].get<std::string>();
        list.location = filters["location"].get<std::string>();
        list.context = filters["context"].get<std::string>();
        list.min_salary = filters["min_salary"].get<std::int64_t>();
        list.include_unlisted = filters["include_unlisted"].get<bool>();
        if (!snapshot) {
            snapshot = read_light_snapshot(conn);
        }
        const std::int64_t count = count_shown(conn, *snapshot, list);
        if (count > 0) {
            alerts.push_back(Json{{"id", row["id"].as_int()}, {"name", row["name"].to_text()}, {"new_count", count}});
        }
    }
    return Json{{"alerts", std::move(alerts)}};
}

} // namespace huntloom::results
