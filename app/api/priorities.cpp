/*
 * Registers the routes for user priorities: listing them, adding one, removing one by id, and
 * suggesting companies and titles for a typed query. Each handler opens its own database
 * connection. An add passes through the schema first, then through the 64-bit range check in
 * out_of_range, then through kind parsing, and only then reaches add_priority. Priorities go out
 * in the shared wire form from api/wire/priorities.
 */
#include "api/priorities.h"

#include "api/wire/priorities.h"
#include "db/database.h"
#include "engine/priorities/priorities.h"
#include "http/validation.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

// The longest company, title or keyword a user may type as a priority, in characters.
constexpr std::size_t MaxValueLength = 200;

// A null field gives nullopt, and any other value is read as a whole number. Run this only after
// out_of_range has accepted the body.
std::optional<std::int64_t> optional_int(const http::Values& body, std::string_view name)
{
    return body.is_null(name) ? std::nullopt : std::optional<std::int64_t>(body.get_int(name));
}

// The body's whole numbers must fit a signed 64-bit integer; larger unsigned JSON numbers would
// otherwise wrap around to negative ids and floors.
std::optional<http::Response> out_of_range(const http::Values& body)
{
    std::vector<http::Problem> problems;
    // Checks both fields and collects one problem per field, so a body where both are too large
    // gets a single validation error that lists two problems.
    for (const char* name : {"company_id", "pay_min"}) {
        const nlohmann::json& value = body.at(name);
        // Example: 9223372036854775808 is held as unsigned and is larger than the int64 maximum,
        // so it is reported. 9223372036854775807 passes. Negative numbers and nulls are never
        // unsigned, so this check never reports them.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            problems.push_back(
                {{std::string("body"), std::string(name)},
                 "Input should be less than or equal to 9223372036854775807",
                 "less_than_equal"});
        }
    }
    if (problems.empty()) {
        return std::nullopt;
    }
    return http::validation_error(problems);
}

// The range check runs first so that get_int never reads a value that would wrap around. The
// schema already limits kind to four names. Any kind the parser still rejects ends as an invalid
// error with the reason "empty".
http::Response add_route(AppContext& app, const http::Values& body)
{
    if (auto refused = out_of_range(body)) {
        return std::move(*refused);
    }
    const std::optional<priorities::PriorityKind> kind = priorities::parse_priority_kind(body.get_string("kind"));
    if (!kind) {
        return http::error_response(Error::make(ErrorKind::invalid, "empty"));
    }
    std::optional<std::string> value =
        body.is_null("value") ? std::nullopt : std::optional<std::string>(body.get_string("value"));
    std::optional<std::int64_t> company_id = optional_int(body, "company_id");
    std::optional<std::int64_t> pay_min = optional_int(body, "pay_min");
    db::Connection conn = db::connect(app.db_path);
    // All three optional values are passed whatever the kind. A failure from add_priority is
    // returned unchanged, and a success is echoed in wire form.
    Result<priorities::Priority> added = priorities::add_priority(*kind, value, company_id, pay_min, conn);
    if (!added) {
        return http::error_response(added.error());
    }
    return http::json_response(Json{{"ok", true}, {"priority", to_json(*added)}});
}

// Companies keep their ids so the client can send one back as company_id. Titles go out as given.
Json suggestions_json(const priorities::Suggestions& found)
{
    Json companies = Json::array();
    for (const priorities::CompanySuggestion& company : found.companies) {
        companies.push_back(Json{{"id", company.id}, {"name", company.name}});
    }
    return Json{{"companies", std::move(companies)}, {"titles", found.titles}};
}

} // namespace

void add_priorities_routes(http::Router& router, AppContext& app)
{
    // The answer includes MaxPriorities as "max" next to the list, so the client can show how
    // close the user is to the limit.
    router.get("/api/priorities", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        Json list = Json::array();
        for (const priorities::Priority& p : priorities::list_priorities(conn)) {
            list.push_back(to_json(p));
        }
        return http::json_response(
            Json{{"ok", true}, {"priorities", std::move(list)}, {"max", priorities::MaxPriorities}});
    });

    router.post("/api/priorities", [&app](const http::Request& req) { return add_route(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("kind").required().one_of({"company", "title", "keyword", "pay"}))
                  .add(http::Field::string("value").nullable().max_length(MaxValueLength))
                  .add(http::Field::integer("company_id").strict().nullable())
                  .add(http::Field::integer("pay_min").strict().nullable()));

    router.del("/api/priorities/{priority_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        priorities::remove_priority(req.path_int("priority_id"), conn);
        return http::json_response(Json{{"ok", true}});
    });

    // q defaults to an empty string and is capped at the same length as a priority value.
    router
        .get(
            "/api/priorities/suggest",
            [&app](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                return http::json_response(
                    suggestions_json(priorities::suggest(req.query_fields().get_string("q"), conn)));
            })
        .query(http::Schema().add(http::Field::string("q").default_string("").max_length(MaxValueLength)));
}

} // namespace huntloom::api
