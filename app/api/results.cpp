/*
 * Registers the routes for job matches: the ranked list with filters and paging, the digest, the
 * summary, the retention warnings, the CSV or XLSX export, and the decision actions on one match
 * (track, clear, undo, mark seen, delete). The list reads through a single ListCache that is
 * created when the routes are registered. The other routes open a connection for each request. The
 * *_json helpers only reshape engine records into wire JSON. Every decision route answers through
 * decision_response, whose "previous" block is what the undo route later takes back as its body.
 */
#include "api/results.h"

#include "api/wire/optional.h"
#include "api/wire/priorities.h"
#include "api/wire/results.h"
#include "api/wire/review.h"
#include "db/database.h"
#include "engine/results/decisions.h"
#include "engine/results/export_rows.h"
#include "engine/results/list_cache.h"
#include "engine/results/ranked_list.h"
#include "engine/results/reports.h"
#include "engine/results/spreadsheet.h"
#include "http/paging.h"
#include "http/validation.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

// Passed to add_paging for the list only. A request that gives no page size gets 100 rows, and no
// request can get more than 500.
constexpr std::int64_t DefaultPageSize = 100;
constexpr std::int64_t MaxPageSize = 500;

Json records_json(const std::vector<results::MatchRecord>& records)
{
    Json out = Json::array();
    for (const results::MatchRecord& record : records) {
        out.push_back(to_json(record));
    }
    return out;
}

// salary_stats is always present and is null when there are no stats. session is left out entirely
// when the list has none. The client has to handle both shapes.
Json list_json(const results::ListPage& list)
{
    Json priorities = Json::array();
    for (const priorities::Priority& p : list.priorities) {
        priorities.push_back(to_json(p));
    }
    const results::StatusCounts& status = list.counts.status;
    Json body;
    body["matches"] = records_json(list.matches);
    body["strong_count"] = list.strong_count;
    body["weak_count"] = list.weak_count;
    // The long_shot group goes out under the shorter key "long".
    body["group_counts"] = Json{
        {"best", list.group_counts.best},
        {"strong", list.group_counts.strong},
        {"review", list.group_counts.review},
        {"long", list.group_counts.long_shot}};
    body["salary_filter_active"] = list.salary_filter_active;
    body["unlisted_hidden"] = list.unlisted_hidden;
    if (list.salary_stats) {
        const match::SalaryStats& stats = *list.salary_stats;
        body["salary_stats"] = Json{{"n", stats.n}, {"p25", stats.p25}, {"median", stats.median}, {"p75", stats.p75}};
    } else {
        body["salary_stats"] = nullptr;
    }
    body["top"] = list.top;
    body["counts"] = Json{
        {"visible", list.counts.visible},
        {"visible_undecided", list.counts.visible_undecided},
        {"fresh", list.counts.fresh},
        {"density", results::density_name(list.counts.density)},
        {"status",
         {{"undecided", status.undecided},
          {"saved", status.saved},
          {"applied", status.applied},
          {"rejected", status.rejected},
          {"everything", status.everything}}}};
    body["priorities"] = std::move(priorities);
    if (list.session) {
        body["session"] = to_json(*list.session);
    }
    body["total"] = list.total;
    body["page"] = list.page;
    body["page_size"] = list.page_size;
    body["has_more"] = list.has_more;
    return body;
}

// session and batch become JSON null when absent, because Json() is null. previous holds the four
// columns as they were before the change, each one null when empty.
Json decision_json(const results::DecisionResult& decision)
{
    const results::DecisionColumns& previous = decision.previous;
    Json out;
    out["ok"] = true;
    out["match_id"] = decision.match_id;
    out["track_status"] = or_null(decision.track_status);
    out["session"] = decision.session ? to_json(*decision.session) : Json();
    out["batch"] = decision.batch ? to_json(*decision.batch) : Json();
    out["previous"] = Json{
        {"track_status", or_null(previous.track_status)},
        {"pipeline_status", or_null(previous.pipeline_status)},
        {"date_saved", or_null(previous.date_saved)},
        {"date_applied", or_null(previous.date_applied)}};
    return out;
}

// With no digest the answer is just {"empty": true}. salary_lo and salary_hi appear only when both
// ends exist, so a range with one end is never sent. top_pack is left out when there is none.
Json digest_json(const std::optional<results::Digest>& found)
{
    if (!found) {
        return Json{{"empty", true}};
    }
    const results::Digest& digest = *found;
    Json best = Json::array();
    for (const results::DigestPick& pick : digest.best) {
        best.push_back(Json{
            {"id", pick.id},
            {"job_title", pick.job_title},
            {"company", pick.company},
            {"stars", pick.stars},
            {"salary", pick.salary}});
    }
    Json out;
    out["window_days"] = digest.window_days;
    out["digs"] = digest.digs;
    out["new_matches"] = digest.new_matches;
    out["best"] = std::move(best);
    if (digest.salary_lo && digest.salary_hi) {
        out["salary_lo"] = *digest.salary_lo;
        out["salary_hi"] = *digest.salary_hi;
    }
    if (digest.top_pack) {
        out["top_pack"] = Json{{"name", digest.top_pack->name}, {"count", digest.top_pack->count}};
    }
    return out;
}

Json summary_json(const results::Summary& summary)
{
    // Stays JSON null when no run has been recorded. total_matches is always sent.
    Json last_run = nullptr;
    if (const auto& run = summary.last_run) {
        last_run = Json{
            {"companies_checked", run->companies_checked},
            {"jobs_found", run->jobs_found},
            {"new_count", run->new_count},
            {"needs_review_count", run->needs_review_count},
            {"finished_at", or_null(run->finished_at)}};
    }
    return Json{{"last_run", std::move(last_run)}, {"total_matches", summary.total_matches}};
}

// The two counts are the sizes of the arrays as sent, so each count always equals its array's
// length.
Json retention_json(const results::RetentionWarning& warning)
{
    Json expiring = Json::array();
    for (const results::ExpiringMatch& match : warning.expiring) {
        expiring.push_back(Json{
            {"id", match.id},
            {"job_title", match.job_title},
            {"company", or_null(match.company)},
            {"track_status", or_null(match.track_status)},
            {"last_seen", or_null(match.last_seen)},
            {"days_left", match.days_left}});
    }
    Json stale = Json::array();
    for (const results::StaleApplication& application : warning.stale_applied) {
        stale.push_back(Json{
            {"id", application.id},
            {"job_title", application.job_title},
            {"company", or_null(application.company)},
            {"date_applied", or_null(application.date_applied)},
            {"days_since", application.days_since}});
    }
    Json out;
    out["ok"] = true;
    out["retention_days"] = warning.retention_days;
    out["warn_days"] = warning.warn_days;
    out["stale_applied_days"] = warning.stale_applied_days;
    out["expiring"] = std::move(expiring);
    out["expiring_count"] = warning.expiring.size();
    out["stale_applied"] = std::move(stale);
    out["stale_applied_count"] = warning.stale_applied.size();
    return out;
}

// The filters the list and the export share; include_weak's default differs between them.
http::Schema& add_filter_fields(http::Schema& schema, bool include_weak)
{
    // The list passes false and the export passes true for include_weak. Both default
    // include_unlisted to true and min_salary to 0, which applies no salary floor.
    return schema.add(http::Field::boolean("new_only").default_bool(false))
        .add(http::Field::boolean("include_weak").default_bool(include_weak))
        .add(http::Field::string("q").default_string(""))
        .add(http::Field::string("company").default_string(""))
        .add(http::Field::string("location").default_string(""))
        .add(http::Field::integer("min_salary").default_int(0))
        .add(http::Field::boolean("include_unlisted").default_bool(true))
        .add(http::Field::string("saved").default_string(""))
        .add(http::Field::string("context").default_string(""));
}

// Reads every field that add_filter_fields declares. A filter added to one of the two must be
// added to the other, or the get call here has no declared field behind it.
results::ListFilters filters_of(const http::Values& query)
{
    results::ListFilters filters;
    filters.new_only = query.get_bool("new_only");
    filters.include_weak = query.get_bool("include_weak");
    filters.q = query.get_string("q");
    filters.company = query.get_string("company");
    filters.location = query.get_string("location");
    filters.min_salary = query.get_int("min_salary");
    filters.include_unlisted = query.get_bool("include_unlisted");
    filters.saved = query.get_string("saved");
    filters.context = query.get_string("context");
    return filters;
}

http::Response list_route(AppContext& app, results::ListCache& cache, const http::Values& query)
{
    // The location-unclear lane skips the cache, the other filters, the sort and the paging, and
    // answers with its rows and their count.
    if (query.get_bool("location_unclear")) {
        db::Connection conn = db::connect(app.db_path);
        std::vector<results::MatchRecord> lane = results::location_unclear_lane(conn, app.clock.now());
        return http::json_response(Json{{"matches", records_json(lane)}, {"count", lane.size()}});
    }
    results::ListFilters filters = filters_of(query);
    // An absent `show` and an empty one select different status tokens.
    if (query.present("show")) {
        // A null show is treated like an empty one. Only a show that is left out keeps the default
        // in ListFilters.
        filters.show = query.is_null("show") ? std::string() : query.get_string("show");
    }
    if (!query.is_null("session_id")) {
        filters.session_id = query.get_int("session_id");
    }
    // Reads the paging fields that add_paging placed on this schema, within DefaultPageSize and
    // MaxPageSize.
    http::Page page = http::page_of(query);
    // The schema admits only the known sorts.
    const results::ListSort sort =
        results::parse_list_sort(query.get_string("sort")).value_or(results::ListSort::priority);
    // The current time comes from app.clock, so age-based figures such as fresh counts follow that
    // clock rather than the system one.
    Result<results::ListPage> list =
        cache.ranked_list(filters, results::PageRequest{page.page, page.page_size, sort}, app.clock.now());
    if (!list) {
        return http::error_response(list.error());
    }
    return http::json_response(list_json(*list));
}

// The export reads through its own connection rather than the list cache. Any format other than
// "xlsx" produces CSV, so format=pdf gives a CSV file. Only the XLSX conversion can fail, and its
// error replaces the file. Both branches set a fixed attachment file name.
http::Response export_route(AppContext& app, const http::Values& query)
{
    results::ExportRequest request;
    request.scope = results::parse_export_scope(query.get_string("scope"));
    request.filters = filters_of(query);
    request.kanban_tab = query.get_string("kanban_tab");
    db::Connection conn = db::connect(app.db_path);
    const results::Table table = results::export_table(results::export_records(conn, request, app.clock.now()));
    http::Response response;
    if (query.get_string("format") == "xlsx") {
        auto bytes = results::to_xlsx(table);
        if (!bytes) {
            return http::error_response(bytes.error());
        }
        response =
            http::file_response(std::move(*bytes), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        response.headers.emplace_back("Content-Disposition", "attachment; filename=huntloom-matches.xlsx");
    } else {
        response = http::file_response(results::to_csv(table), "text/csv");
        response.headers.emplace_back("Content-Disposition", "attachment; filename=huntloom-matches.csv");
    }
    return response;
}

// Shared by track, clear and undo, so all three answer with the same shape.
http::Response decision_response(const Result<results::DecisionResult>& outcome)
{
    return outcome ? http::json_response(decision_json(*outcome)) : http::error_response(outcome.error());
}

} // namespace

void add_results_routes(http::Router& router, AppContext& app)
{
    http::Schema list_query;
    add_filter_fields(list_query, false)
        .add(http::Field::string("show").nullable())
        .add(http::Field::integer("session_id").nullable())
        .add(http::Field::boolean("location_unclear").default_bool(false))
        .add(http::Field::string("sort").default_string("priority").one_of({"priority", "newest", "score", "company"}));
    http::add_paging(list_query, DefaultPageSize, MaxPageSize);
    // The list keeps its light rows between requests; any write to the database refreshes them.
    auto cache = std::make_shared<results::ListCache>(app.db_path);
    router
        .get(
            "/api/results",
            [&app, cache](const http::Request& req) { return list_route(app, *cache, req.query_fields()); })
        .query(std::move(list_query));

    router.get("/api/results/digest", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(digest_json(results::digest(conn)));
    });
    router.get("/api/results/summary", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(summary_json(results::summary(conn)));
    });
    router.get("/api/results/retention", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(retention_json(results::retention(conn)));
    });

    http::Schema export_query;
    add_filter_fields(export_query, true)
        .add(http::Field::string("format").default_string("csv"))
        .add(http::Field::string("scope").default_string("current"))
        .add(http::Field::string("kanban_tab").default_string(""));
    router
        .get("/api/results/export", [&app](const http::Request& req) { return export_route(app, req.query_fields()); })
        .query(std::move(export_query));

    router
        .post(
            "/api/results/{match_id:int}/track",
            [&app](const http::Request& req) {
                // The schema admits only the three decisions.
                const std::optional<results::TrackStatus> status =
                    results::parse_track_status(req.fields().get_string("status"));
                if (!status) {
                    return http::error_response(Error::make(ErrorKind::invalid, "invalid_status"));
                }
                // The match id comes from the {match_id:int} path segment. Whatever track_match
                // decides about the new state is answered through decision_response.
                db::Connection conn = db::connect(app.db_path);
                return decision_response(results::track_match(conn, req.path_int("match_id"), *status));
            })
        .body(http::Schema().add(
            http::Field::string("status").default_string("interested").one_of({"interested", "applied", "rejected"})));

    router.del("/api/results/{match_id:int}/track", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        // Clears the decision and answers in the same shape as tracking, including the previous
        // columns, so a clear can be undone too.
        return decision_response(results::clear_decision(conn, req.path_int("match_id")));
    });

    // The body is the `previous` of the decision answer being undone.
    router
        .post(
            "/api/results/{match_id:int}/track/undo",
            [&app](const http::Request& req) {
                const http::Values& body = req.fields();
                // Turns a nullable string field into an optional. All four fields are required but
                // may be null.
                auto text = [&](std::string_view name) {
                    return body.is_null(name) ? std::nullopt : std::optional<std::string>(body.get_string(name));
                };
                const std::optional<std::string> track = text("track_status");
                // Only the nullness of the two dates reaches undo_decision, not their values. For
                // example,
                // {"track_status":"applied","pipeline_status":"Applied","date_saved":null,"date_applied":"x"}
                // gives a prior of applied, "Applied", true, false.
                results::PriorDecision prior{
                    track ? results::parse_track_status(*track) : std::nullopt,
                    text("pipeline_status"),
                    body.is_null("date_saved"),
                    body.is_null("date_applied")};
                db::Connection conn = db::connect(app.db_path);
                return decision_response(results::undo_decision(conn, req.path_int("match_id"), prior));
            })
        .body(http::Schema()
                  .add(http::Field::string("track_status")
                           .required()
                           .nullable()
                           .one_of({"interested", "applied", "rejected"}))
                  .add(http::Field::string("pipeline_status")
                           .required()
                           .nullable()
                           .one_of({"Saved", "Reviewing", "Applied", "Interviewing", "Offer", "Rejected", "Passed"}))
                  .add(http::Field::string("date_saved").required().nullable())
                  .add(http::Field::string("date_applied").required().nullable()));

    // Marks the match seen and answers ok without further data.
    router.post("/api/results/{match_id:int}/seen", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        results::mark_seen(conn, req.path_int("match_id"));
        return http::json_response(Json{{"ok", true}});
    });

    router.del("/api/results/{match_id:int}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        const std::int64_t id = req.path_int("match_id");
        // On success the deleted id is echoed back. On failure delete_match's error is returned
        // unchanged.
        if (Result<void> deleted = results::delete_match(conn, id); !deleted) {
            return http::error_response(deleted.error());
        }
        return http::json_response(Json{{"ok", true}, {"match_id", id}});
    });
}

} // namespace huntloom::api
