/*
 * Serves the roles routes: listing, adding, renaming, deleting and choosing the primary role,
 * reading the template library, and importing roles from text or CSV. Length limits for typed
 * fields are declared in the request schemas. Imports, which arrive as one large text, are parsed
 * first by import_problems so that every role name and keyword meets the same per-item limit
 * before the keyword engine stores anything. Each handler opens its own connection and answers
 * with plain JSON built by local to_json helpers.
 */
#include "api/roles.h"

#include "api/wire/optional.h"
#include "db/database.h"
#include "engine/keywords/roles.h"
#include "util/unicode.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Declared limits of the texts typed into the roles screen, in characters.
constexpr std::size_t MaxRoleNameLength = 200; // a role name, a title or a skill
// SOC codes are short identifiers, so they get a tighter cap than names.
constexpr std::size_t MaxSocCodeLength = 32;
// Caps the whole import text; the per-role limits are checked separately afterwards.
constexpr std::size_t MaxImportLength = 200'000;

// The role names and keywords of an import, held to the limits a typed role has; the whole import
// is refused when one is longer.
std::vector<http::Problem> import_problems(std::string_view text, std::string_view format)
{
    // Any format other than "csv" is parsed as plain text, so an unknown format is not refused
    // here.
    std::vector<keywords::ParsedRole> parsed =
        format == "csv" ? keywords::parse_roles_csv(text) : keywords::parse_roles_text(text);
    // Counts code points, not bytes, so a 200-letter name with accents still fits even though it
    // takes more than 200 bytes.
    auto too_long = [](const std::string& value) { return util::code_point_count(value) > MaxRoleNameLength; };
    for (const auto& role : parsed) {
        if (too_long(role.name) || std::any_of(role.title_keywords.begin(), role.title_keywords.end(), too_long) ||
            std::any_of(role.description_keywords.begin(), role.description_keywords.end(), too_long)) {
            // Only the first over-long entry is reported, placed at body.text with the code
            // string_too_long, and nothing is imported.
            return {http::Problem{
                {std::string("body"), std::string("text")},
                fmt::format("Role names and keywords should have at most {} characters", MaxRoleNameLength),
                "string_too_long"}};
        }
    }
    return {};
}

// A null field becomes nullopt so the engine can tell "no category" apart from a given value.
std::optional<std::string> optional_text(const http::Values& fields, std::string_view name)
{
    return fields.is_null(name) ? std::nullopt : std::optional<std::string>(fields.get_string(name));
}

Json to_json(const keywords::Role& role)
{
    return Json{
        {"id", role.id},
        {"category", or_null(role.category)},
        {"name", role.name},
        {"soc_code", or_null(role.soc_code)},
        {"is_primary", role.is_primary},
        {"origin", or_null(role.origin)},
        {"proven_at", or_null(role.proven_at)}};
}

Json roles_answer(const std::vector<keywords::Role>& roles)
{
    Json list = Json::array();
    for (const auto& role : roles) {
        list.push_back(to_json(role));
    }
    return Json{{"roles", std::move(list)}, {"count", roles.size()}};
}

// Each role with its full de-duplicated title set.
Json to_json(const keywords::TemplateLibrary& library)
{
    Json categories = Json::array();
    for (const auto& category : library.categories) {
        Json roles = Json::array();
        for (const auto& role : category.roles) {
            roles.push_back(
                {{"name", role.name},
                 {"soc_code", role.soc_code},
                 {"title_keywords", keywords::all_title_keywords(role)},
                 {"description_keywords", role.description_keywords}});
        }
        categories.push_back({{"category", category.category}, {"roles", std::move(roles)}});
    }
    return Json{{"categories", std::move(categories)}, {"source", library.source}};
}

// A failed add or rename answers ok false with a null id rather than an error status.
Json id_answer(std::optional<std::int64_t> id)
{
    return Json{{"ok", id.has_value()}, {"id", id ? Json(*id) : Json(nullptr)}};
}

http::Response add_role_route(AppContext& app, const http::Values& body)
{
    db::Connection conn = db::connect(app.db_path);
    auto id = keywords::add_role(
        body.get_string("name"),
        optional_text(body, "category"),
        optional_text(body, "soc_code"),
        body.get_bool("load_keywords"),
        conn,
        app.resources.templates());
    return http::json_response(id_answer(id));
}

http::Response rename_role_route(AppContext& app, const http::Request& req)
{
    db::Connection conn = db::connect(app.db_path);
    std::int64_t id = req.path_int("role_id");
    bool renamed = keywords::rename_role(id, req.fields().get_string("name"), conn);
    // The path id is echoed back only when the rename succeeded.
    return http::json_response(id_answer(renamed ? std::optional<std::int64_t>(id) : std::nullopt));
}

http::Response import_roles_route(AppContext& app, const http::Values& body)
{
    // Validated before connecting, so a refused import never opens the database.
    if (auto problems = import_problems(body.get_string("text"), body.get_string("format")); !problems.empty()) {
        return http::validation_error(problems);
    }
    db::Connection conn = db::connect(app.db_path);
    // The text and format are read again from the body and passed to the engine; the check above
    // only looked at them.
    auto imported =
        keywords::import_roles(body.get_string("text"), body.get_string("format"), conn, app.resources.templates());
    // A failed import still answers with a normal JSON response, with ok false, a count of 0 and
    // the engine's message.
    if (!imported) {
        // The import screen reads the same three fields either way.
        return http::json_response(Json{{"ok", false}, {"count", 0}, {"message", imported.error().message}});
    }
    return http::json_response(Json{{"ok", true}, {"count", imported->count}, {"message", imported->message}});
}

} // namespace

void add_roles_routes(http::Router& router, AppContext& app)
{
    router.get("/api/roles", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(roles_answer(keywords::list_roles(conn)));
    });

    router.get("/api/roles/templates", [&app](const http::Request&) {
        // Served from the resources held in memory, with no database connection.
        return http::json_response(to_json(app.resources.templates()));
    });

    // A new role loads its template keywords unless load_keywords is false.
    router.post("/api/roles", [&app](const http::Request& req) { return add_role_route(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxRoleNameLength))
                  .add(http::Field::string("category").nullable().max_length(MaxRoleNameLength))
                  .add(http::Field::string("soc_code").nullable().max_length(MaxSocCodeLength))
                  .add(http::Field::boolean("load_keywords").default_bool(true)));

    router.patch("/api/roles/{role_id:int}", [&app](const http::Request& req) { return rename_role_route(app, req); })
        .body(http::Schema().add(http::Field::string("name").required().max_length(MaxRoleNameLength)));

    router.post("/api/roles/{role_id:int}/primary", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        keywords::set_primary_role(req.path_int("role_id"), conn);
        return http::json_response(Json{{"ok", true}});
    });

    router.del("/api/roles/{role_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        keywords::remove_role(req.path_int("role_id"), conn);
        return http::json_response(Json{{"ok", true}});
    });

    router.post("/api/roles/import", [&app](const http::Request& req) { return import_roles_route(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("text").required().max_length(MaxImportLength))
                  .add(http::Field::string("format").default_string("text")));
}

} // namespace huntloom::api
