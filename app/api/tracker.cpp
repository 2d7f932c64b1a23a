/*
 * Registers the tracker routes, which all share one TrackerRouter. The TrackerRouter holds the app
 * context and gives each request a fresh database connection and the current clock time. Each
 * handler reads its query or body, which is checked in part by the schemas attached at
 * registration. It then passes the values to the tracker engine and turns the result, or the
 * engine's error, into a JSON response. The bulk route checks its raw JSON body itself and answers
 * with single-problem validation errors. The export route renders the search report's markdown
 * into a DOCX file instead of JSON.
 */
#include "api/tracker.h"

#include "api/wire/tracker.h"
#include "documents/docx.h"
#include "engine/tracker/pipeline.h"
#include "engine/tracker/search_report.h"
#include "engine/tracker/tracker.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// The bulk route refuses id lists longer than this. Its error message repeats the number as
// literal text, so the two must change together.
constexpr std::size_t MaxBulkIds = 5000;

// Declared limits of the texts typed into the tracker, in characters.
constexpr std::size_t MaxNotesLength = 20'000;
constexpr std::size_t MaxContactLength = 500;
constexpr std::size_t MaxShortTextLength = 200; // stage, application method, document status, search
constexpr std::size_t MaxDateLength = 64;       // follow-up date and deadline
struct TextLimit
{
    const char* field;
    std::size_t max;
};
// Lists each row text field the PATCH schema accepts, with its limit. add_row_routes builds one
// nullable, length-capped field for each entry. A new editable field needs an entry here and a
// matching read in patch.
constexpr TextLimit RowTextLimits[] = {
    {"status", MaxShortTextLength},
    {"notes", MaxNotesLength},
    {"follow_up_date", MaxDateLength},
    {"deadline", MaxDateLength},
    {"contact", MaxContactLength},
    {"application_method", MaxShortTextLength},
    {"document_status", MaxShortTextLength},
};

constexpr const char* DocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// Every route shares one instance through a shared_ptr captured in each lambda. It holds only a
// reference to the context. connect opens a new connection on each call, and now reads the
// context's clock.
struct TrackerRouter
{
    AppContext& app;

    db::Connection connect() const { return db::connect(app.db_path); }
    tracker::SystemTime now() const { return app.clock.now(); }
};

// Repeated parameters and comma-separated tokens, trimmed; nullopt when the parameter is absent.
std::optional<std::vector<std::string>> tokens(const http::QueryParams& query, std::string_view name)
{
    // An absent parameter gives nullopt, meaning no filter. A present parameter whose tokens are
    // all blank gives an empty list, so callers can tell the two apart.
    if (!query.present(name)) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const std::string& value : query.all(name)) {
        std::size_t start = 0;
        // The `<=` test lets the loop visit the empty token after a trailing comma. Empty and
        // whitespace-only tokens are dropped. For example, "a, ,b," yields "a" and "b", and ""
        // yields nothing.
        while (start <= value.size()) {
            std::size_t comma = value.find(',', start);
            std::string token = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            auto first = token.find_first_not_of(" \t");
            auto last = token.find_last_not_of(" \t");
            if (first != std::string::npos) {
                // `last` is always found when `first` is, so the length here cannot underflow.
                out.push_back(token.substr(first, last - first + 1));
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return out;
}

http::Response list(const TrackerRouter& r, const http::Request& req)
{
    const auto& q = req.query_fields();
    tracker::ListQuery query;
    query.status = q.get_string("status");
    query.view = q.get_string("view");
    query.q = q.get_string("q");
    // The sort is parsed before anything else is checked, so an unknown sort is answered with its
    // own error first.
    auto sort = tracker::parse_tracker_sort(q.get_string("sort"));
    if (!sort) {
        return http::error_response(sort.error());
    }
    query.sort = *sort;
    query.statuses = tokens(req.query, "statuses");
    query.views = tokens(req.query, "views");
    // `page` falls back to 1 from the schema. `page_size` is set only when given, so otherwise
    // ListQuery keeps its own value.
    query.page = q.get_int("page");
    if (!q.is_null("page_size")) {
        query.page_size = q.get_int("page_size");
    }
    // The whole query is checked before a connection is opened, so a bad query does no database
    // work.
    if (auto checked = tracker::check_list_query(query); !checked) {
        return http::error_response(checked.error());
    }
    auto conn = r.connect();
    return http::json_response(to_json(tracker::list_pipeline(query, r.now(), conn)));
}

std::optional<std::string> text_field(const http::Values& fields, std::string_view name)
{
    // A field that reads null gives nullopt, so the update carries no value for it. Any other
    // value, including an empty string, is passed on as text.
    return fields.is_null(name) ? std::nullopt : std::optional<std::string>(fields.get_string(name));
}

http::Response patch(const TrackerRouter& r, std::int64_t match_id, const http::Values& body)
{
    tracker::RowUpdate update;
    if (auto stage = text_field(body, "status")) {
        // A stage is normalized before it is written, and only when one was sent.
        update.status = tracker::normalize(*stage);
    }
    update.notes = text_field(body, "notes");
    update.follow_up_date = text_field(body, "follow_up_date");
    update.deadline = text_field(body, "deadline");
    update.contact = text_field(body, "contact");
    update.application_method = text_field(body, "application_method");
    update.document_status = text_field(body, "document_status");
    auto conn = r.connect();
    // The update is written first. The row is then read back on the same connection, so the answer
    // carries the row as stored.
    if (auto written = tracker::apply_update(match_id, update, conn); !written) {
        return http::error_response(written.error());
    }
    auto row = tracker::tracker_row(match_id, r.now(), conn);
    if (!row) {
        // Written, then removed by another writer before the read.
        return http::refusal("not_found");
    }
    return http::json_response(Json{{"ok", true}, {"row", to_json(*row)}});
}

http::Response problem(std::vector<http::LocPart> loc, std::string msg, std::string type)
{
    // Builds a validation error with a single problem at the given location.
    return http::validation_error({http::Problem{std::move(loc), std::move(msg), std::move(type)}});
}

// The bulk body, checked strictly: whole JSON numbers only (no booleans, fractions or numeric text).
http::Response bulk(const TrackerRouter& r, const http::Request& req)
{
    nlohmann::json body = req.json_body();
    // Each check below answers at the first failure, in this order: the object, the ids list, its
    // length, then each entry.
    if (!body.is_object()) {
        return problem({"body"}, "Input should be an object", "model_type");
    }
    auto ids = body.find("ids");
    if (ids == body.end() || !ids->is_array()) {
        return problem({"body", "ids"}, "Input should be a list of whole numbers", "list_type");
    }
    if (ids->size() > MaxBulkIds) {
        return problem({"body", "ids"}, "List should have at most 5000 items", "too_long");
    }
    tracker::BulkRequest request;
    // Each id must be a JSON integer from 1 to the int64 maximum. An unsigned value is compared
    // with that maximum before the cast, so a larger value is refused rather than wrapped. For
    // example, 7 passes, while 0, -3, 2.0, true and "7" all fail.
    for (std::size_t i = 0; i < ids->size(); ++i) {
        const auto& id = (*ids)[i];
        bool whole = false;
        std::int64_t value = 0;
        if (id.is_number_unsigned()) {
            auto number = id.get<std::uint64_t>();
            whole = number >= 1 && number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            value = static_cast<std::int64_t>(number);
        } else if (id.is_number_integer()) {
            value = id.get<std::int64_t>();
            whole = value >= 1;
        }
        if (!whole) {
            // The location names the index of the first bad entry. For [1, "x"] it is ["body",
            // "ids", 1].
            return problem(
                {"body", "ids", static_cast<std::int64_t>(i)},
                "Input should be a whole number from 1 to 9223372036854775807",
                "int_type");
        }
        request.ids.push_back(value);
    }
    std::optional<std::string> status;
    // Both optional fields follow the same rules. Absent or null is skipped, and any other
    // non-string is refused. A string is measured in code points, not bytes, so 200 accented
    // letters still fit the status limit.
    for (const char* name : {"status", "follow_up_date"}) {
        auto field = body.find(name);
        if (field != body.end() && !field->is_null() && !field->is_string()) {
            return problem({"body", name}, "Input should be a valid string", "string_type");
        }
        if (field != body.end() && field->is_string()) {
            const std::string& text = field->get_ref<const std::string&>();
            std::size_t max = std::string_view(name) == "status" ? MaxShortTextLength : MaxDateLength;
            if (util::code_point_count(text) > max) {
                return problem(
                    {"body", name},
                    "String should have at most " + std::to_string(max) + " characters",
                    "string_too_long");
            }
            (std::string(name) == "status" ? status : request.follow_up_date) = text;
        }
    }
    // Shape problems are answered before these refusals. An empty id list with a wrongly typed
    // status therefore reports the type problem.
    if (request.ids.empty()) {
        return http::status_refusal(400, "empty_ids");
    }
    // At least one of status and follow_up_date must be given.
    if (!status && !request.follow_up_date) {
        return http::status_refusal(400, "nothing_to_update");
    }
    if (status) {
        // A stage text that does not match a known stage is refused here, before any connection is
        // opened.
        request.status = tracker::match_stage(*status);
        if (!request.status) {
            return http::status_refusal(400, "invalid_stage");
        }
    }
    auto conn = r.connect();
    return http::json_response(to_json(tracker::bulk_update(request, r.now(), conn)));
}

void add_row_routes(http::Router& router, const std::shared_ptr<TrackerRouter>& r)
{
    // `page_size` has no default in the schema, so list can tell when it was omitted. `q` is
    // capped at the short-text limit.
    router.get("/api/tracker", [r](const http::Request& req) { return list(*r, req); })
        .query(http::Schema()
                   .add(http::Field::string("status").default_string("all"))
                   .add(http::Field::string("view").default_string(""))
                   .add(http::Field::string("q").default_string("").max_length(MaxShortTextLength))
                   .add(http::Field::string("sort").default_string(""))
                   .add(http::Field::integer("page").default_int(1))
                   .add(http::Field::integer("page_size")));
    router.get("/api/tracker/{match_id:int}", [r](const http::Request& req) {
        auto conn = r->connect();
        auto row = tracker::tracker_row(req.path_int("match_id"), r->now(), conn);
        return row ? http::json_response(Json{{"ok", true}, {"row", to_json(*row)}}) : http::refusal("not_found");
    });
    http::Schema fields;
    // The PATCH schema is built from RowTextLimits, so the fields and their limits are kept in one
    // place.
    for (const auto& [name, max] : RowTextLimits) {
        fields.add(http::Field::string(name).strict().nullable().max_length(max));
    }
    router
        .patch(
            "/api/tracker/{match_id:int}",
            [r](const http::Request& req) { return patch(*r, req.path_int("match_id"), req.fields()); })
        .body(fields);
    router.post("/api/tracker/bulk", [r](const http::Request& req) { return bulk(*r, req); });
}

void add_insight_routes(http::Router& router, const std::shared_ptr<TrackerRouter>& r)
{
    router.get("/api/tracker/progress/{job_id:int}", [r](const http::Request& req) {
        auto conn = r->connect();
        // Progress is looked up by job id, not by match id. An unknown job answers not_found.
        auto progress = tracker::application_progress(req.path_int("job_id"), conn);
        return progress ? http::json_response(to_json(*progress)) : http::refusal("not_found");
    });
    router.get("/api/tracker/momentum", [r](const http::Request&) {
        auto conn = r->connect();
        return http::json_response(to_json(tracker::momentum(r->now(), conn)));
    });
    router
        .post(
            "/api/tracker/search-report/mark-win",
            [r](const http::Request& req) {
                auto conn = r->connect();
                // A failure from the engine is passed through as its error response. On success
                // the answer carries the stage and the `already` flag the engine reports.
                auto win = tracker::mark_win(req.fields().get_int("match_id"), conn);
                if (!win) {
                    return http::error_response(win.error());
                }
                return http::json_response(Json{{"ok", true}, {"status", win->status}, {"already", win->already}});
            })
        .body(http::Schema().add(http::Field::integer("match_id").required().strict()));
    router
        .get(
            "/api/tracker/search-report",
            [r](const http::Request& req) {
                auto conn = r->connect();
                return http::json_response(
                    to_json(tracker::search_report(req.query_fields().get_int("match_id"), r->now(), conn)));
            })
        .query(http::Schema().add(http::Field::integer("match_id").required()));
    router
        .get(
            "/api/tracker/search-report/export",
            [r](const http::Request& req) {
                // The file is named after the match id, so match 42 gives "search-report-42.docx".
                std::int64_t match_id = req.query_fields().get_int("match_id");
                auto conn = r->connect();
                auto answer = tracker::search_report(match_id, r->now(), conn);
                // The report is rendered as markdown and then converted to DOCX bytes, which are
                // returned with the Word document MIME type.
                std::string bytes = documents::to_docx(tracker::report_markdown(answer.report));
                return http::file_response(
                    std::move(bytes), DocxType, "search-report-" + std::to_string(match_id) + ".docx");
            })
        .query(http::Schema().add(http::Field::integer("match_id").required()));
}

} // namespace

void add_tracker_routes(http::Router& router, AppContext& app)
{
    // The shared_ptr keeps the TrackerRouter alive as long as any registered handler holds it. The
    // TrackerRouter itself only refers to the context.
    auto r = std::make_shared<TrackerRouter>(TrackerRouter{app});
    add_row_routes(router, r);
    add_insight_routes(router, r);
}

} // namespace huntloom::api
