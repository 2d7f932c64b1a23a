/*
 * Registers the /api/schedule routes and their handlers. Each handler opens its own database
 * connection from app.db_path, then loads or normalises a ScheduleRecord. It answers with the
 * record's fields plus a status object built from scan::read_schedule_status. Saving and
 * re-registering pass the record to the given platform::Platform for the system scheduler. Run-now
 * hands a request with the "scheduled" trigger to the shared ScanRunner, whose after_run callback
 * announces new matches. The route lambdas capture app and system by reference, so both must
 * outlive the router.
 */
#include "api/schedule.h"

#include "api/scan.h"
#include "engine/scan/scan_notice.h"
#include "engine/scan/schedule.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;
using platform::ScheduleRecord;

// TestTitle and TestMessage make up the test toast; the other texts are messages returned in
// failure answers.
constexpr const char* TestTitle = "Huntloom";
constexpr const char* TestMessage = "Test notification - you're all set.";
constexpr const char* TestFailed = "We couldn't show a test notification on this PC.";
constexpr const char* ScanNotWired = "Scanning is not available in this build yet.";
constexpr const char* ScanRunning = "A scan is already running.";
constexpr const char* RecheckRunning = "Sources are being checked; try again when that is done.";

// Used by both the GET answer and the save answer, so both expose the same nine record fields
// under the same keys.
void add_record_fields(Json& answer, const ScheduleRecord& record)
{
    answer["enabled"] = record.enabled;
    answer["cadence"] = record.cadence;
    answer["time_of_day"] = record.time_of_day;
    answer["weekly_day"] = record.weekly_day;
    answer["weekdays"] = record.weekdays;
    answer["scan_on_open"] = record.scan_on_open;
    answer["toast"] = record.toast;
    answer["only_strong"] = record.only_strong;
    answer["healthcheck"] = record.healthcheck;
}

Json to_json(const scan::ScheduleStatus& status)
{
    // A missing last or next run becomes JSON null rather than an absent key, so the client always
    // finds both keys.
    return Json{
        {"registered", status.registered},
        {"last_error", status.last_error},
        {"last_run", status.last_run ? Json(*status.last_run) : Json(nullptr)},
        {"next_run", status.next_run ? Json(*status.next_run) : Json(nullptr)},
        {"next_copy", status.next_copy},
    };
}

Json status_of(const ScheduleRecord& record, const util::Clock& clock, db::Connection& conn)
{
    return to_json(scan::read_schedule_status(record, clock, conn));
}

http::Response get_schedule(AppContext& app)
{
    db::Connection conn = db::connect(app.db_path);
    const ScheduleRecord record = scan::load_schedule(conn);
    Json answer = Json::object();
    add_record_fields(answer, record);
    // The allowed cadence and weekday values travel with the record, so the client can offer only
    // choices the platform accepts.
    answer["cadences"] = platform::Cadences;
    answer["weekday_options"] = platform::WeekdayCodes;
    Json status = status_of(record, app.clock, conn);
    // last_run and next_run are copied to the top level before status is moved below, and they
    // also stay inside "status".
    answer["last_run"] = status["last_run"];
    answer["next_run"] = status["next_run"];
    answer["status"] = std::move(status);
    return http::json_response(answer);
}

http::Response save_schedule(AppContext& app, platform::Platform& system, const http::Request& req)
{
    // The body is normalised before anything is stored, so the record that is saved and echoed
    // back is the cleaned one, not the raw request.
    const ScheduleRecord record = platform::normalise_schedule(req.json_body());
    db::Connection conn = db::connect(app.db_path);
    const bool registered = scan::save_schedule(record, system, conn);
    Json answer{{"ok", true}, {"registered", registered}};
    add_record_fields(answer, record);
    answer["status"] = status_of(record, app.clock, conn);
    return http::json_response(answer);
}

http::Response register_again(AppContext& app, platform::Platform& system)
{
    db::Connection conn = db::connect(app.db_path);
    const ScheduleRecord record = scan::load_schedule(conn);
    // Re-applies the stored record unchanged. Here "ok" is the registration result itself, while a
    // save answers ok true even when registration fails.
    const bool registered = scan::apply_schedule(record, system, conn);
    return http::json_response(
        Json{{"ok", registered}, {"registered", registered}, {"status", status_of(record, app.clock, conn)}});
}

// The scheduled scan, started at once on the scan router's worker, so that it shares that router's
// one-scan guard and progress record; the answer carries the run's token, as the scan status does.
http::Response run_now(AppContext& app, platform::Platform& system)
{
    std::shared_ptr<ScanRunner> runner = app.scan_runner;
    // With no runner in the AppContext, the answer is a plain not-started reply rather than an
    // error response.
    if (!runner) {
        return http::json_response(Json{{"ok", false}, {"started", false}, {"message", ScanNotWired}});
    }
    StartRequest request;
    request.trigger = "scheduled";
    // The callback copies db_path and holds system by reference. It opens its own connection,
    // since no connection is captured, and receives the finished progress with its new_count.
    request.after_run = [db_path = app.db_path, &system](const scan::ScanProgress& result) {
        db::Connection conn = db::connect(db_path);
        scan::announce_new_matches(result.new_count, system, conn);
    };
    const StartOutcome outcome = runner->start(std::move(request));
    if (!outcome.started) {
        return http::json_response(Json{
            {"ok", false},
            {"started", false},
            {"reason", outcome.reason},
            {"message", outcome.reason == "recheck_running" ? RecheckRunning : ScanRunning}});
    }
    return http::json_response(Json{{"ok", true}, {"started", true}, {"token", outcome.token}});
}

http::Response test_notification(platform::Platform& system)
{
    platform::Status shown;
    // A throw from the platform is folded into the same failed Status as an unexpected result, so
    // this route answers with JSON either way.
    try {
        shown = system.show_toast(TestTitle, TestMessage);
    } catch (const std::exception& error) {
        shown = tl::unexpected(std::string(error.what()));
    }
    if (!shown) {
        // The error text itself is neither logged nor returned; the user sees only TestFailed.
        log::warning("huntloom.schedule", "test notification could not be shown");
        return http::json_response(Json{{"ok", false}, {"message", TestFailed}});
    }
    return http::json_response(Json{{"ok", true}});
}

} // namespace

void add_schedule_routes(http::Router& router, AppContext& app)
{
    // Uses the process-wide platform from platform::get_platform().
    add_schedule_routes(router, app, platform::get_platform());
}

void add_schedule_routes(http::Router& router, AppContext& app, platform::Platform& system)
{
    router.get("/api/schedule", [&app](const http::Request&) { return get_schedule(app); });
    router.post("/api/schedule", [&app, &system](const http::Request& req) { return save_schedule(app, system, req); });
    router.post(
        "/api/schedule/register", [&app, &system](const http::Request&) { return register_again(app, system); });
    router.post("/api/schedule/run-now", [&app, &system](const http::Request&) { return run_now(app, system); });
    router.post("/api/schedule/test", [&system](const http::Request&) { return test_notification(system); });
}

} // namespace huntloom::api
