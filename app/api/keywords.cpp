/*
 * Registers the keyword routes: listing the pool with its limits and experience level, reading and
 * setting the level, resetting, adding, marking must-have and deleting. Each handler opens its own
 * database connection, delegates to the keywords module and turns the result into JSON.
 */
#include "api/keywords.h"

#include "db/database.h"
#include "engine/keywords/keywords.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// The longest keyword or title a user may type, in characters.
constexpr std::size_t MaxKeywordLength = 200;

Json to_json(const keywords::KeywordLimit& limit)
{
    return Json{{"recommended", limit.recommended}, {"nudge_at", limit.nudge_at}};
}

// kind is written as text and role_id as null when there is none. in_scope is added only for title
// keywords, so description records lack that key.
Json to_json(const keywords::Keyword& keyword)
{
    Json record{
        {"id", keyword.id},
        {"text", keyword.text},
        {"kind", keyword.kind == keywords::KeywordKind::description ? "description" : "title"},
        {"is_must_have", keyword.is_must_have},
        {"role_id", keyword.role_id ? Json(*keyword.role_id) : Json(nullptr)}};
    if (keyword.kind == keywords::KeywordKind::title) {
        record["in_scope"] = keyword.in_scope;
    }
    return record;
}

// The limits come from the constant LIMITS, not the database. counts are the two list sizes, so 3
// title and 5 description keywords give counts title 3 and description 5.
Json to_json(const keywords::KeywordList& list)
{
    Json title = Json::array();
    for (const auto& keyword : list.title) {
        title.push_back(to_json(keyword));
    }
    Json description = Json::array();
    for (const auto& keyword : list.description) {
        description.push_back(to_json(keyword));
    }
    return Json{
        {"title", std::move(title)},
        {"description", std::move(description)},
        {"limits",
         {{"title", to_json(keywords::LIMITS.title)}, {"description", to_json(keywords::LIMITS.description)}}},
        {"experience_level", keywords::level_name(list.experience_level)},
        {"counts", {{"title", list.title.size()}, {"description", list.description.size()}}}};
}

// role_id is nullable in the schema, so an explicit null or an absent value both leave the keyword
// without a role.
http::Response add_keyword_route(AppContext& app, const http::Values& body)
{
    db::Connection conn = db::connect(app.db_path);
    std::optional<std::int64_t> role_id;
    if (!body.is_null("role_id")) {
        role_id = body.get_int("role_id");
    }
    // Any kind but "description" is a title keyword.
    const auto kind =
        body.get_string("kind") == "description" ? keywords::KeywordKind::description : keywords::KeywordKind::title;
    auto result = keywords::add_keyword(body.get_string("text"), kind, role_id, conn);
    // An id of 0 answers added 0 with no id. Otherwise added is 1 or 0 taken from result.added,
    // and the id is always included.
    if (result.id == 0) {
        return http::json_response(Json{{"added", 0}});
    }
    return http::json_response(Json{{"added", result.added ? 1 : 0}, {"id", result.id}});
}

} // namespace

void add_keywords_routes(http::Router& router, AppContext& app)
{
    router.get("/api/keywords", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(to_json(keywords::list_keywords(conn)));
    });

    // The stored level goes out by its name, as given by level_name.
    router.get("/api/keywords/experience-level", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(Json{{"level", keywords::level_name(keywords::experience_level(conn))}});
    });

    router
        .post(
            "/api/keywords/experience-level",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                // A value outside the four levels is stored as any.
                const keywords::ExperienceLevel level = keywords::parse_level(req.fields().get_string("level"));
                keywords::set_experience_level(level, conn);
                // Echoes the parsed level's name, so an unknown value answers with the stored
                // level rather than the text that was sent.
                return http::json_response(Json{{"level", keywords::level_name(level)}});
            })
        .body(http::Schema().add(http::Field::string("level").default_string("any")));

    router
        .post(
            "/api/keywords/reset",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                // Anything but "suggestions" resets the whole pool.
                const bool suggestions = req.fields().get_string("mode") == "suggestions";
                // Both modes receive the role templates, which are read from the resources folder
                // on first use.
                keywords::reset_keywords(
                    suggestions ? keywords::ResetMode::suggestions : keywords::ResetMode::full,
                    conn,
                    app.resources.templates());
                // Echoes the normalized mode, so any unrecognized value is reported back as full.
                const char* mode = suggestions ? "suggestions" : "full";
                return http::json_response(Json{{"ok", true}, {"mode", mode}});
            })
        .body(http::Schema().add(http::Field::string("mode").default_string("full")));

    // text is required and at most MaxKeywordLength characters. kind is required, but any value is
    // accepted and treated as described in add_keyword_route.
    router.post("/api/keywords", [&app](const http::Request& req) { return add_keyword_route(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("text").required().max_length(MaxKeywordLength))
                  .add(http::Field::string("kind").required())
                  .add(http::Field::integer("role_id").nullable()));

    router
        .patch(
            "/api/keywords/{keyword_id:int}",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                // Answers ok true without checking whether the keyword existed.
                keywords::set_must_have(req.path_int("keyword_id"), req.fields().get_bool("is_must_have"), conn);
                return http::json_response(Json{{"ok", true}});
            })
        .body(http::Schema().add(http::Field::boolean("is_must_have").required()));

    router.del("/api/keywords/{keyword_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        // Answers ok true without checking whether the keyword existed.
        keywords::delete_keyword(req.path_int("keyword_id"), conn);
        return http::json_response(Json{{"ok", true}});
    });
}

} // namespace huntloom::api
