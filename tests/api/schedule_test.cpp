/*
 * Checks the schedule routes and the scan notice through a platform implementation that writes
 * each scheduler and notification call to a list instead of touching the system. That platform can
 * be told to fail any operation, either by returning a message or by throwing it. Each test reads
 * the route's answer, the recorded calls, and the settings the routes persist (schedule,
 * schedule_registered, schedule_last_error), so stored state can be told apart from what was
 * reported. The clock is pinned to a Monday at 10:30 with TZ set to UTC, which fixes every
 * expected next-run time. The run-now test also mounts the scan routes on the same router and app,
 * so both entry points go through one scan runner and one lock.
 */
#include "api/scan.h"
#include "api/schedule.h"
#include "db/settings.h"
#include "engine/fetch/session.h"
#include "engine/scan/scan_lock.h"
#include "engine/scan/scan_notice.h"
#include "route_fixture.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <stdexcept>

namespace huntloom::api {
namespace {

using nlohmann::json;
using namespace std::chrono;

// Records each scheduler call as one line; an operation named in `fail` answers that message.
class RecordingPlatform final : public platform::Platform
{
public:
    platform::PathResult appdata_dir() const override { return std::filesystem::path("/nonexistent"); }
    platform::PathResult logs_dir() const override { return std::filesystem::path("/nonexistent"); }

    // Joins the cadence, the time and any days into one space-separated line. An absent day list
    // adds nothing, so a daily registration records only cadence and time.
    platform::Status register_schedule(
        std::string_view cadence, std::string_view time, std::optional<std::vector<std::string>> days) override
    {
        std::string line = "register_schedule " + std::string(cadence) + " " + std::string(time);
        for (const std::string& day : days.value_or(std::vector<std::string>{})) {
            line += " " + day;
        }
        return record(line, "register_schedule");
    }
    platform::Status unregister_schedule() override { return record("unregister_schedule", "unregister_schedule"); }
    platform::Status register_healthcheck() override { return record("register_healthcheck", "register_healthcheck"); }
    platform::Status unregister_healthcheck() override
    {
        return record("unregister_healthcheck", "unregister_healthcheck");
    }
    platform::Status show_toast(std::string_view title, std::string_view message) override
    {
        return record("show_toast " + std::string(title) + " / " + std::string(message), "show_toast");
    }
    platform::Status open_url(std::string_view) override { return record("open_url", "open_url"); }

    // Every call in order, including ones made to fail.
    std::vector<std::string> calls;
    // Maps an operation name to its error message; an operation not in the map succeeds.
    std::map<std::string, std::string> fail;
    // When set, a failing operation throws its message as runtime_error instead of returning it as
    // an unexpected status, so tests can cover both failure paths.
    bool throw_instead = false;

protected:
    std::filesystem::path executable_path() const override { return "/nonexistent/huntloom"; }

private:
    // Records the line before checking fail, so a failed call still appears in calls. An empty
    // Status means success.
    platform::Status record(std::string line, const std::string& operation)
    {
        calls.push_back(std::move(line));
        auto found = fail.find(operation);
        if (found == fail.end()) {
            return {};
        }
        if (throw_instead) {
            throw std::runtime_error(found->second);
        }
        return tl::unexpected(found->second);
    }
};

class ScheduleRoutes : public test::RouteFixture
{
protected:
    ScheduleRoutes()
    {
        // Monday 2026-12-14 10:30 UTC, read in UTC.
        clock.set_now(sys_days{year{2026} / 12 / 14} + hours(10) + minutes(30));
        // The routes get the recording platform, which is a member so it outlives every request in
        // the test.
        add_schedule_routes(router, app, system);
    }

    // The answer as plain JSON, so it compares with expected values regardless of key order.
    json okj(const std::string& method, const std::string& target, const json& body = nullptr)
    {
        return json::parse(ok(method, target, body).dump());
    }

    // Reads one setting on a fresh connection; it is null when the setting was never stored.
    json setting(const char* key)
    {
        db::Connection conn = connect();
        return db::get_setting(key, conn);
    }

    test::ScopedEnv tz{"TZ", "UTC0"};
    RecordingPlatform system;
};

TEST_F(ScheduleRoutes, ReadingWithNothingStoredGivesTheDefaultsAndTheirNextRun)
{
    // Nothing is stored, so every field is the route's default. next_run is the following day's
    // 09:00, given the pinned Monday 10:30.
    json answer = okj("GET", "/api/schedule");
    EXPECT_EQ(answer["enabled"], true);
    EXPECT_EQ(answer["cadence"], "daily");
    EXPECT_EQ(answer["time_of_day"], "09:00");
    EXPECT_EQ(answer["weekly_day"], "MON");
    EXPECT_EQ(answer["weekdays"], json({"MON", "TUE", "WED", "THU", "FRI"}));
    EXPECT_EQ(answer["scan_on_open"], true);
    EXPECT_EQ(answer["toast"], true);
    EXPECT_EQ(answer["only_strong"], false);
    EXPECT_EQ(answer["healthcheck"], true);
    EXPECT_EQ(answer["cadences"], json({"daily", "weekly", "custom"}));
    EXPECT_EQ(answer["weekday_options"], json({"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}));
    EXPECT_EQ(answer["next_run"], "2026-12-15T09:00");
    EXPECT_EQ(answer["last_run"], nullptr);
    EXPECT_EQ(
        answer["status"],
        json(
            {{"registered", false},
             {"last_error", ""},
             {"last_run", nullptr},
             {"next_run", "2026-12-15T09:00"},
             {"next_copy", "then every day at this time"}}));
    EXPECT_TRUE(system.calls.empty()) << "reading never touches the scheduler";
}

TEST_F(ScheduleRoutes, SavingNormalisesStoresAndRegisters)
{
    // Every field is normalised: the unknown cadence weekdays becomes custom, 24:00 falls back to
    // 09:00, the lower-case day is upper-cased and a 0 toast becomes false.
    json answer =
        ok("POST",
           "/api/schedule",
           {{"cadence", "weekdays"}, {"time_of_day", "24:00"}, {"weekly_day", "fri"}, {"toast", 0}});
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["registered"], true);
    EXPECT_EQ(answer["cadence"], "custom");
    EXPECT_EQ(answer["time_of_day"], "09:00");
    EXPECT_EQ(answer["weekly_day"], "FRI");
    EXPECT_EQ(answer["toast"], false);
    EXPECT_EQ(answer["status"]["registered"], true);
    EXPECT_EQ(answer["status"]["last_error"], "");
    EXPECT_EQ(answer["status"]["next_copy"], "then on Mon, Tue, Wed, Thu, Fri at this time");
    EXPECT_EQ(answer["status"]["next_run"], "2026-12-15T09:00");
    // A custom cadence passes its weekday list, here the default Monday to Friday, and then the
    // health check is registered as a second call.
    EXPECT_EQ(
        system.calls,
        (std::vector<std::string>{"register_schedule custom 09:00 MON TUE WED THU FRI", "register_healthcheck"}));

    EXPECT_EQ(setting("schedule")["cadence"], "custom");
    EXPECT_EQ(setting("schedule")["toast"], false);
    EXPECT_EQ(setting("schedule_registered"), true);
    EXPECT_EQ(setting("schedule_last_error"), "");

    // The stored record is what the next read answers.
    EXPECT_EQ(okj("GET", "/api/schedule")["weekly_day"], "FRI");

    system.calls.clear();
    // Weekly passes only weekly_day and ignores the weekdays list sent alongside it.
    okj("POST", "/api/schedule", {{"cadence", "weekly"}, {"weekly_day", "WED"}, {"weekdays", {"SAT"}}});
    EXPECT_EQ(system.calls.front(), "register_schedule weekly 09:00 WED");
    system.calls.clear();
    // Daily passes no days, and 23:59 is kept as a valid time.
    okj("POST", "/api/schedule", {{"cadence", "daily"}, {"time_of_day", "23:59"}});
    EXPECT_EQ(system.calls.front(), "register_schedule daily 23:59");
}

TEST_F(ScheduleRoutes, TurningOffOrDroppingTheHealthCheckRemovesTasks)
{
    // An empty object saves the defaults and registers them. The calls are then cleared so only
    // the turn-off is checked.
    okj("POST", "/api/schedule", json::object());
    system.calls.clear();
    // Disabling removes both tasks. The top-level registered reports that the removal worked,
    // while status.registered reports that no task is in place.
    json answer = okj("POST", "/api/schedule", {{"enabled", false}});
    EXPECT_EQ(system.calls, (std::vector<std::string>{"unregister_schedule", "unregister_healthcheck"}));
    EXPECT_EQ(answer["registered"], true) << "the removal itself succeeded";
    EXPECT_EQ(answer["status"]["registered"], false);
    EXPECT_EQ(answer["status"]["next_run"], nullptr);
    EXPECT_EQ(answer["status"]["next_copy"], "Automatic digging is off - use Scan now anytime.");
    EXPECT_EQ(setting("schedule_registered"), false);
    EXPECT_EQ(setting("schedule_last_error"), "");

    system.calls.clear();
    // A save takes missing fields from the defaults, not from the stored record. So enabled comes
    // back true and the schedule is registered again, while only the health check is removed.
    okj("POST", "/api/schedule", {{"healthcheck", false}});
    EXPECT_EQ(system.calls, (std::vector<std::string>{"register_schedule daily 09:00", "unregister_healthcheck"}));
    EXPECT_EQ(setting("schedule_registered"), true);
}

TEST_F(ScheduleRoutes, AFailedRegistrationIsStoredNotAnErrorAnswer)
{
    // Runs the same checks with the failure returned and then thrown; both are caught and stored
    // the same way.
    for (bool throws : {false, true}) {
        system.throw_instead = throws;
        system.fail["register_schedule"] = "No systemd user session is running";
        // The save itself succeeds: ok stays true while registered is false, and the message is
        // kept both in status and in the settings.
        json saved = okj("POST", "/api/schedule", {{"cadence", "daily"}});
        EXPECT_EQ(saved["ok"], true);
        EXPECT_EQ(saved["registered"], false);
        EXPECT_EQ(saved["status"]["registered"], false);
        EXPECT_EQ(saved["status"]["last_error"], "No systemd user session is running");
        EXPECT_EQ(setting("schedule_registered"), false);

        // The register route retries with the stored schedule. Still failing, it answers ok false
        // with the same status the save gave.
        json again = okj("POST", "/api/schedule/register");
        EXPECT_EQ(again, json({{"ok", false}, {"registered", false}, {"status", saved["status"]}}));

        // Once the scheduler works again, re-registering clears the error.
        system.fail.clear();
        json fixed = okj("POST", "/api/schedule/register");
        EXPECT_EQ(fixed["ok"], true);
        EXPECT_EQ(fixed["status"]["registered"], true);
        EXPECT_EQ(fixed["status"]["last_error"], "");
    }

    // A failing health check is a failed registration too.
    system.fail["register_healthcheck"] = "schtasks failed";
    EXPECT_EQ(okj("POST", "/api/schedule/register")["registered"], false);
    EXPECT_EQ(setting("schedule_last_error"), "schtasks failed");
}

TEST_F(ScheduleRoutes, StatusReadsTheStoredOutcomeAndLastRun)
{
    {
        db::Connection conn = connect();
        // A partial record: the route fills the missing fields from the defaults, including the
        // 09:00 time below.
        db::set_setting("schedule", json{{"cadence", "weekly"}, {"weekly_day", "MON"}}, conn);
        db::set_setting("schedule_registered", true, conn);
        db::set_setting("last_run_at", "2026-12-13T09:00:04", conn);
    }
    json answer = okj("GET", "/api/schedule");
    EXPECT_EQ(answer["last_run"], "2026-12-13T09:00:04");
    EXPECT_EQ(answer["status"]["registered"], true);
    // Monday 10:30: this Monday's 09:00 has passed.
    EXPECT_EQ(answer["next_run"], "2026-12-21T09:00");
    EXPECT_EQ(answer["status"]["next_copy"], "then every Monday at this time");

    // A registration recorded while enabled does not count once the stored schedule is off.
    {
        db::Connection conn = connect();
        // The record now holds only enabled false, while schedule_registered stays true from
        // above.
        db::set_setting("schedule", json{{"enabled", false}}, conn);
    }
    EXPECT_EQ(okj("GET", "/api/schedule")["status"]["registered"], false);
}

TEST_F(ScheduleRoutes, RunNowStartsTheScanInTheBackgroundUnderTheScanRoutersGuard)
{
    // Before the scan routes are added, run-now has nothing to start and says so in an ok-false
    // answer rather than an HTTP error.
    EXPECT_EQ(
        okj("POST", "/api/schedule/run-now"),
        json({{"ok", false}, {"started", false}, {"message", "Scanning is not available in this build yet."}}));

    // The scan's one company waits for its session until the test lets it go; then it fails to get
    // one, so nothing leaves the machine and the run still ends.
    std::promise<void> release;
    // Shared so the future captured in the session factory and the promise refer to one state. The
    // factory waits at most 20 seconds, so a stuck test still ends.
    std::shared_future<void> released = release.get_future().share();
    ScanRouteOptions options;
    // One worker, so the single company's wait for a session holds the whole run in running.
    options.workers = 1;
    options.make_session = [released]() -> std::unique_ptr<fetch::Session> {
        released.wait_for(seconds(20));
        throw std::runtime_error("no network in this test");
    };
    // Mounted on the same router and app, so run-now and POST /api/scan share the app's scan
    // runner.
    add_scan_routes(router, app, std::move(options));
    {
        db::Connection conn = connect();
        db::execute(
            "INSERT INTO companies (name, normalized_name, career_url) VALUES ('Acme', 'acme', "
            "'https://acme.example/jobs')",
            {},
            conn);
    }

    // Another process's scan holds the database: refused, and nothing starts.
    {
        // Scoped so the lock is released at the closing brace, before the real start below.
        auto other = scan::try_lock_scan(app.db_path);
        ASSERT_TRUE(other && other->has_value());
        EXPECT_EQ(
            okj("POST", "/api/schedule/run-now"),
            json(
                {{"ok", false},
                 {"started", false},
                 {"reason", "already_running"},
                 {"message", "A scan is already running."}}));
        EXPECT_EQ(app.scan_runner->snapshot().status, scan::ScanStatus::idle);
    }

    // The answer comes while the scan waits for its session: a route that ran the scan itself would
    // only answer once it had ended.
    json started = okj("POST", "/api/schedule/run-now");
    EXPECT_EQ(started["ok"], true);
    EXPECT_EQ(started["started"], true);
    ASSERT_TRUE(started["token"].is_string());
    EXPECT_EQ(started["token"].get<std::string>().size(), 32u);
    // The returned token matches the runner's, tying the answer to the run it launched.
    EXPECT_EQ(app.scan_runner->snapshot().token, started["token"].get<std::string>());
    EXPECT_EQ(app.scan_runner->snapshot().status, scan::ScanStatus::running);
    EXPECT_EQ(okj("POST", "/api/scan")["reason"], "already_running") << "one scan at a time, whoever started it";
    EXPECT_EQ(okj("POST", "/api/schedule/run-now")["reason"], "already_running");

    // Lets the session factory throw, so the company step fails and the run can end.
    release.set_value();
    app.scan_runner->wait();
    // A session failure for one company still ends the run as done rather than failed.
    EXPECT_EQ(app.scan_runner->snapshot().status, scan::ScanStatus::done);
    db::Connection conn = connect();
    // The run row records the trigger as scheduled because the run came through run-now.
    EXPECT_EQ(db::query_one("SELECT trigger FROM runs", {}, conn)->at(0).as_text(), "scheduled");
}

TEST_F(ScheduleRoutes, NewMatchesAreAnnouncedAsTheScheduleAsks)
{
    db::Connection conn = connect();
    // Zero new matches shows nothing, so only the first call is recorded.
    scan::announce_new_matches(3, system, conn);
    scan::announce_new_matches(0, system, conn);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"show_toast Huntloom / 3 new matches \U0001F389"}));

    // A stored schedule with only toast false is enough to suppress the notice.
    db::set_setting("schedule", json{{"toast", false}}, conn);
    scan::announce_new_matches(2, system, conn);
    EXPECT_EQ(system.calls.size(), 1u) << "notices turned off";

    db::set_setting("schedule", json{{"toast", true}}, conn);
    system.fail["show_toast"] = "no notification service";
    system.throw_instead = true;
    // The thrown error is caught inside the announcement. The call was recorded before the throw,
    // and one match uses the singular wording.
    EXPECT_NO_THROW(scan::announce_new_matches(1, system, conn))
        << "a notice that cannot be shown never fails the scan";
    EXPECT_EQ(system.calls.back(), "show_toast Huntloom / 1 new match \U0001F389");
}

TEST_F(ScheduleRoutes, TestNotificationHasTheFixedTexts)
{
    EXPECT_EQ(okj("POST", "/api/schedule/test"), json({{"ok", true}}));
    EXPECT_EQ(system.calls, (std::vector<std::string>{"show_toast Huntloom / Test notification - you're all set."}));

    // A returned failure becomes a fixed message instead of the platform's own text.
    system.fail["show_toast"] = "notify-send could not be started";
    EXPECT_EQ(
        okj("POST", "/api/schedule/test"),
        json({{"ok", false}, {"message", "We couldn't show a test notification on this PC."}}));
}

TEST_F(ScheduleRoutes, ABodyThatIsNotJsonIsRefused)
{
    // An unknown path under /api/schedule is a 404, not a save.
    auto response = call("POST", "/api/schedule/x", nullptr);
    EXPECT_EQ(response.status, 404);
    auto refused = router.dispatch(http::make_request("POST", "/api/schedule", "{not json"));
    EXPECT_EQ(refused.status, 422);
    // Neither request reaches the scheduler.
    EXPECT_TRUE(system.calls.empty());
}

} // namespace
} // namespace huntloom::api
