#include "api/schedule.h"

#include "api/scan.h"
#include "db/settings.h"
#include "engine/scan/scan_notice.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;
using platform::ScheduleRecord;

constexpr const char* TestTitle = "Huntloom";
constexpr const char* TestMessage = "Test notification - you're all set.";
constexpr const char* TestFailed = "We couldn't show a test notification on this PC.";
constexpr const char* ScanNotWired = "Scanning is not available in this build yet.";
constexpr const char* ScanRunning = "A scan is already running.";
constexpr const char* RecheckRunning = "Sources are being checked; try again when that is done.";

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

// A text setting; the loose settings reading may hand back a number for a text such as "1".
std::string text_setting(std::string_view key, db::Connection& conn)
{
    nlohmann::json value = db::get_setting(key, conn);
    if (value.is_null()) {
        return {};
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

Json status_of(const ScheduleRecord& record, const util::Clock& clock, db::Connection& conn)
{
    const nlohmann::json registered = db::get_setting("schedule_registered", conn);
    auto next = schedule::next_run(record, clock);
    return Json{
        {"registered", record.enabled && registered.is_boolean() && registered.get<bool>()},
        {"last_error", text_setting("schedule_last_error", conn)},
        {"last_run", db::get_setting("last_run_at", conn)},
        {"next_run", next ? Json(*next) : Json(nullptr)},
        {"next_copy", platform::next_copy(record)},
    };
}

http::Response get_schedule(AppContext& app)
{
    db::Connection conn = db::connect(app.db_path);
    const ScheduleRecord record = schedule::load_settings(conn);
    Json answer = Json::object();
    add_record_fields(answer, record);
    answer["cadences"] = platform::Cadences;
    answer["weekday_options"] = platform::WeekdayCodes;
    Json status = status_of(record, app.clock, conn);
    answer["last_run"] = status["last_run"];
    answer["next_run"] = status["next_run"];
    answer["status"] = std::move(status);
    return http::json_response(answer);
}

http::Response save_schedule(AppContext& app, platform::Platform& system, const http::Request& req)
{
    const ScheduleRecord record = platform::normalise_schedule(req.json_body());
    db::Connection conn = db::connect(app.db_path);
    db::set_setting("schedule", platform::to_json(record), conn);
    const bool registered = schedule::apply_schedule(record, system, conn);
    Json answer{{"ok", true}, {"registered", registered}};
    add_record_fields(answer, record);
    answer["status"] = status_of(record, app.clock, conn);
    return http::json_response(answer);
}

http::Response register_again(AppContext& app, platform::Platform& system)
{
    db::Connection conn = db::connect(app.db_path);
    const ScheduleRecord record = schedule::load_settings(conn);
    const bool registered = schedule::apply_schedule(record, system, conn);
    return http::json_response(
        Json{{"ok", registered}, {"registered", registered}, {"status", status_of(record, app.clock, conn)}});
}

// The scheduled scan, started at once on the scan router's worker, so that it shares that router's
// one-scan guard and progress record; the answer carries the run's token, as the scan status does.
http::Response run_now(AppContext& app, platform::Platform& system)
{
    std::shared_ptr<ScanRunner> runner = app.scan_runner;
    if (!runner) {
        return http::json_response(Json{{"ok", false}, {"started", false}, {"message", ScanNotWired}});
    }
    StartRequest request;
    request.trigger = "scheduled";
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
    try {
        shown = system.show_toast(TestTitle, TestMessage);
    } catch (const std::exception& error) {
        shown = tl::unexpected(std::string(error.what()));
    }
    if (!shown) {
        log::warning("huntloom.schedule", "test notification could not be shown");
        return http::json_response(Json{{"ok", false}, {"message", TestFailed}});
    }
    return http::json_response(Json{{"ok", true}});
}

} // namespace

namespace schedule {

ScheduleRecord load_settings(db::OptionalConnection conn)
{
    return scan::load_schedule(conn);
}

bool apply_schedule(const ScheduleRecord& record, platform::Platform& system, db::Connection& conn)
{
    platform::Status outcome;
    try {
        outcome = record.enabled
                      ? system.register_schedule(record.cadence, record.time_of_day, platform::registered_days(record))
                      : system.unregister_schedule();
        if (outcome) {
            // The source check only ever runs beside an enabled scan schedule.
            outcome =
                record.enabled && record.healthcheck ? system.register_healthcheck() : system.unregister_healthcheck();
        }
    } catch (const std::exception& error) {
        outcome = tl::unexpected(std::string(error.what()));
    }
    try {
        db::set_setting("schedule_registered", outcome ? record.enabled : false, conn);
        db::set_setting("schedule_last_error", outcome ? std::string() : outcome.error(), conn);
    } catch (const std::exception& error) {
        log::error("huntloom.schedule", "could not store the registration outcome: {}", error.what());
        return false;
    }
    if (!outcome) {
        // The scheduler's message may hold the user's home path: it goes to the setting, not the log.
        log::warning("huntloom.schedule", "schedule registration failed (enabled={})", record.enabled);
    }
    return outcome.has_value();
}

std::optional<std::string> next_run(const ScheduleRecord& record, const util::Clock& clock)
{
    return platform::next_run(record, platform::to_local_time(clock.now()));
}

} // namespace schedule

void add_schedule_routes(http::Router& router, AppContext& app)
{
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
