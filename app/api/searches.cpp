#include "api/searches.h"

#include "db/database.h"
#include "engine/results/saved_searches.h"
#include "http/validation.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

http::Response ok()
{
    return http::json_response(Json{{"ok", true}});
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
                std::optional<std::int64_t> id =
                    results::save_location_profile(conn, body.get_string("name"), body.at("location"));
                if (!id) {
                    return http::refusal("empty_name");
                }
                return http::json_response(Json{{"ok", true}, {"id", *id}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required())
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
                std::optional<Json> saved =
                    results::save_filter_search(conn, body.get_string("name"), body.at("filters"));
                if (!saved) {
                    return http::refusal("empty_name");
                }
                return http::json_response(Json{{"ok", true}, {"search", std::move(*saved)}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required())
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
