/*
 * Registers the /api/searches routes for location profiles, filter searches and the alerts that
 * count new matches per filter search. Each handler opens a connection from app.db_path and calls
 * into results:: for storage, and list answers are wrapped under a "searches" or "alerts" array.
 * The body schemas declare "location" and "filters" only as objects. The POST handlers therefore
 * check the texts nested inside them before saving and answer with a validation error that lists
 * every problem found. Those problems carry loc paths that start at "body", as the schema's own
 * field problems do.
 */
#include "api/searches.h"

#include "db/database.h"
#include "engine/results/saved_searches.h"
#include "http/validation.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

// Declared limits of what a saved search holds, in characters and items.
constexpr std::size_t MaxNameLength = 200;
// Applies to each of the four keys separately; other keys inside filters are not measured here.
constexpr std::size_t MaxFilterTextLength = 500; // the typed filters: q, company, location, context
constexpr std::size_t MaxPlaceLength = 200;
constexpr std::size_t MaxPlaces = 200; // as the location setting

http::Response ok()
{
    // Shared bare success answer for activate and delete.
    return http::json_response(Json{{"ok", true}});
}

// A value that is not text is stored as its JSON text, so that is what is measured.
void check_text(
    std::vector<http::Problem>& problems, const nlohmann::json& value, std::vector<http::LocPart> loc, std::size_t max)
{
    // Text is counted in Unicode code points, so "é" counts once whatever its UTF-8 byte length.
    // Any other value counts the bytes of its dump: the number 12345 measures 5 and null measures
    // 4.
    const std::size_t length =
        value.is_string() ? util::code_point_count(value.get_ref<const std::string&>()) : value.dump().size();
    if (length > max) {
        // Problems accumulate rather than stopping at the first, so one request can report several
        // over-long fields.
        problems.push_back(
            {std::move(loc), "String should have at most " + std::to_string(max) + " characters", "string_too_long"});
    }
}

// The texts inside a filter set or a location are stored too, so they get the same kind of limits as
// the fields the schema declares.
std::vector<http::Problem> filter_problems(const nlohmann::json& filters)
{
    std::vector<http::Problem> problems;
    // Keys absent from filters are skipped; only a present key is measured.
    for (const char* key : {"q", "company", "location", "context"}) {
        if (auto found = filters.find(key); found != filters.end()) {
            check_text(
                problems, *found, {std::string("body"), std::string("filters"), std::string(key)}, MaxFilterTextLength);
        }
    }
    return problems;
}

std::vector<http::Problem> location_problems(const nlohmann::json& location)
{
    std::vector<http::Problem> problems;
    auto cities = location.find("cities");
    // A missing or non-array cities value yields no problems here.
    if (cities == location.end() || !cities->is_array()) {
        return problems;
    }
    const std::vector<http::LocPart> loc{std::string("body"), std::string("location"), std::string("cities")};
    // An over-long list is reported once and its items are not measured, so 201 cities give one
    // "too_long" problem.
    if (cities->size() > MaxPlaces) {
        problems.push_back(
            {loc, "List should have at most " + std::to_string(MaxPlaces) + " items after validation", "too_long"});
        return problems;
    }
    for (std::size_t i = 0; i < cities->size(); ++i) {
        auto item = loc;
        // The index is appended to the path, e.g. body, location, cities, 3 for the fourth city.
        item.emplace_back(static_cast<std::int64_t>(i));
        check_text(problems, (*cities)[i], std::move(item), MaxPlaceLength);
    }
    return problems;
}

Json to_json(const results::SearchFilters& filters)
{
    // Starts as null and becomes an object on the first key assignment.
    Json out;
    out["q"] = filters.q;
    out["company"] = filters.company;
    out["location"] = filters.location;
    out["context"] = filters.context;
    out["min_salary"] = filters.min_salary;
    out["include_unlisted"] = filters.include_unlisted;
    out["new_only"] = filters.new_only;
    return out;
}

Json to_json(const results::FilterSearch& search)
{
    return Json{
        {"id", search.id},
        {"name", search.name},
        {"filters", to_json(search.filters)},
        {"created_at", search.created_at}};
}

Json profiles_json(const std::vector<results::LocationProfile>& profiles)
{
    Json searches = Json::array();
    for (const results::LocationProfile& profile : profiles) {
        searches.push_back(Json{
            {"id", profile.id},
            {"name", profile.name},
            {"location", location::to_json(profile.location)},
            {"is_active", profile.is_active}});
    }
    return Json{{"searches", std::move(searches)}};
}

Json filter_searches_json(const std::vector<results::FilterSearch>& found)
{
    Json searches = Json::array();
    for (const results::FilterSearch& search : found) {
        searches.push_back(to_json(search));
    }
    return Json{{"searches", std::move(searches)}};
}

Json alerts_json(const std::vector<results::FilterAlert>& found)
{
    Json alerts = Json::array();
    for (const results::FilterAlert& alert : found) {
        alerts.push_back(Json{{"id", alert.id}, {"name", alert.name}, {"new_count", alert.new_count}});
    }
    return Json{{"alerts", std::move(alerts)}};
}

} // namespace

void add_searches_routes(http::Router& router, AppContext& app)
{
    router.get("/api/searches", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(profiles_json(results::list_location_profiles(conn)));
    });

    router
        .post(
            "/api/searches",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                const http::Values& body = req.fields();
                // The checks run before anything is saved, so a rejected request stores nothing.
                // at() relies on the schema's "{}" default for a body without "location".
                if (auto problems = location_problems(body.at("location")); !problems.empty()) {
                    return http::validation_error(problems);
                }
                // The stored location is the normalised form of the request's location, not the
                // raw JSON.
                Result<std::int64_t> id = results::save_location_profile(
                    conn, body.get_string("name"), location::normalize_location_settings(body.at("location")));
                if (!id) {
                    return http::error_response(id.error());
                }
                return http::json_response(Json{{"ok", true}, {"id", *id}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxNameLength))
                  .add(http::Field::object("location").default_json("{}")));

    router.post("/api/searches/{search_id:int}/activate", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        // Activation is handed the metro resources; its failure is passed through as an error
        // response.
        if (Result<void> activated =
                results::activate_location_profile(conn, req.path_int("search_id"), app.resources.metros());
            !activated) {
            return http::error_response(activated.error());
        }
        return ok();
    });

    router.del("/api/searches/{search_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        // Answers ok once the delete call returns.
        results::delete_location_profile(conn, req.path_int("search_id"));
        return ok();
    });

    router.get("/api/searches/filters", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(filter_searches_json(results::list_filter_searches(conn)));
    });

    router
        .post(
            "/api/searches/filters",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                const http::Values& body = req.fields();
                if (auto problems = filter_problems(body.at("filters")); !problems.empty()) {
                    return http::validation_error(problems);
                }
                // The filter texts are length-checked before clean_filters runs, and the saved
                // search comes back in full in the answer.
                Result<results::FilterSearch> saved = results::save_filter_search(
                    conn, body.get_string("name"), results::clean_filters(body.at("filters")));
                if (!saved) {
                    return http::error_response(saved.error());
                }
                return http::json_response(Json{{"ok", true}, {"search", to_json(*saved)}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxNameLength))
                  .add(http::Field::object("filters").default_json("{}")));

    router.del("/api/searches/filters/{search_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        results::delete_filter_search(conn, req.path_int("search_id"));
        return ok();
    });

    router.get("/api/searches/alerts", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        // Each alert carries only its id, name and new_count.
        return http::json_response(alerts_json(results::filter_alerts(conn)));
    });
}

} // namespace huntloom::api
