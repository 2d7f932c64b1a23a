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
constexpr std::size_t MaxFilterTextLength = 500; // the typed filters: q, company, location, context
constexpr std::size_t MaxPlaceLength = 200;
constexpr std::size_t MaxPlaces = 200; // as the location setting

http::Response ok()
{
    return http::json_response(Json{{"ok", true}});
}

// A value that is not text is stored as its JSON text, so that is what is measured.
void check_text(
    std::vector<http::Problem>& problems, const nlohmann::json& value, std::vector<http::LocPart> loc, std::size_t max)
{
    const std::size_t length =
        value.is_string() ? util::code_point_count(value.get_ref<const std::string&>()) : value.dump().size();
    if (length > max) {
        problems.push_back(
            {std::move(loc), "String should have at most " + std::to_string(max) + " characters", "string_too_long"});
    }
}

// The texts inside a filter set or a location are stored too, so they get the same kind of limits as
// the fields the schema declares.
std::vector<http::Problem> filter_problems(const nlohmann::json& filters)
{
    std::vector<http::Problem> problems;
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
    if (cities == location.end() || !cities->is_array()) {
        return problems;
    }
    const std::vector<http::LocPart> loc{std::string("body"), std::string("location"), std::string("cities")};
    if (cities->size() > MaxPlaces) {
        problems.push_back(
            {loc, "List should have at most " + std::to_string(MaxPlaces) + " items after validation", "too_long"});
        return problems;
    }
    for (std::size_t i = 0; i < cities->size(); ++i) {
        auto item = loc;
        item.emplace_back(static_cast<std::int64_t>(i));
        check_text(problems, (*cities)[i], std::move(item), MaxPlaceLength);
    }
    return problems;
}

} // namespace

void add_searches_routes(http::Router& router, AppContext& app)
{
    router.get("/api/searches", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(results::list_location_profiles(conn));
    });

    router
        .post(
            "/api/searches",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                const http::Values& body = req.fields();
                if (auto problems = location_problems(body.at("location")); !problems.empty()) {
                    return http::validation_error(problems);
                }
                std::optional<std::int64_t> id =
                    results::save_location_profile(conn, body.get_string("name"), body.at("location"));
                if (!id) {
                    return http::refusal("empty_name");
                }
                return http::json_response(Json{{"ok", true}, {"id", *id}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxNameLength))
                  .add(http::Field::object("location").default_json("{}")));

    router.post("/api/searches/{search_id:int}/activate", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        if (!results::activate_location_profile(conn, req.path_int("search_id"))) {
            return http::refusal("not_found");
        }
        return ok();
    });

    router.del("/api/searches/{search_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        results::delete_location_profile(conn, req.path_int("search_id"));
        return ok();
    });

    router.get("/api/searches/filters", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(results::list_filter_searches(conn));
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
                std::optional<Json> saved =
                    results::save_filter_search(conn, body.get_string("name"), body.at("filters"));
                if (!saved) {
                    return http::refusal("empty_name");
                }
                return http::json_response(Json{{"ok", true}, {"search", std::move(*saved)}});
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
        return http::json_response(results::filter_alerts(conn));
    });
}

} // namespace huntloom::api
