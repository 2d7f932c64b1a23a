/*
 * Tests boot tracing: how `render_boot_value` turns one field into log text, how `boot_event`
 * builds a line, updates the shared `BootState` and sends the line to the log sink, and how
 * `wait_for_server` probes the server and decides between success and its three kinds of failure.
 * A `test::FakeClock` drives elapsed times and records sleeps, so the waits finish at once. Each
 * test switches boot-event printing off and back on around the code it drives.
 */
#include "boot_trace.h"
#include "server_wait.h"
#include "support/fake_clock.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace huntloom::app {
namespace {

using namespace std::chrono_literals;

TEST(BootEvent, ValuesAreRenderedOnOneLineWithoutSecrets)
{
    // 200 characters render as the first 177 plus "...", so a cut value is 180 characters inside
    // its quotes; 180 characters pass whole and 181 are cut.
    const std::string long_value(200, 'a');
    struct Case
    {
        const char* name;
        BootValue value;
        std::string expected;
    };
    // Secret-looking names are redacted whatever the value's type. A null renders as none, and CR
    // and LF each become a space. Single quotes are the default, with double quotes when only a
    // single quote occurs, and an escaped single quote when both occur. Backslashes and tabs are
    // escaped.
    const Case cases[] = {
        {"api_key", std::string("sk-123"), "'[redacted]'"},
        {"resume_path", std::string("/home/me/cv.pdf"), "'[redacted]'"},
        {"AuthToken", std::int64_t{5}, "'[redacted]'"},
        {"License", nullptr, "'[redacted]'"},
        {"user_prompt_text", true, "'[redacted]'"},
        {"port", std::int64_t{8123}, "8123"},
        {"ratio", 0.25, "0.25"},
        {"thread_alive", false, "false"},
        {"live", true, "true"},
        {"last_error", nullptr, "none"},
        {"text", long_value, "'" + std::string(177, 'a') + "...'"},
        {"text", std::string(180, 'b'), "'" + std::string(180, 'b') + "'"},
        {"text", std::string(181, 'c'), "'" + std::string(177, 'c') + "...'"},
        {"text", std::string("line one\r\nline two"), "'line one  line two'"},
        {"text", std::string("it's"), "\"it's\""},
        {"text", std::string("say \"hi\""), "'say \"hi\"'"},
        {"text", std::string("both ' and \""), "'both \\' and \"'"},
        {"path", std::string("C:\\Users\\me"), "'C:\\\\Users\\\\me'"},
        {"text", std::string("tab\there"), "'tab\\there'"},
    };
    for (const auto& [name, value, expected] : cases) {
        EXPECT_EQ(render_boot_value(name, value), expected) << name;
    }
    // Lengths count characters, not bytes.
    std::string accents;
    // Each é is two bytes in UTF-8, so 181 characters are 362 bytes, but the cut still falls after
    // 177 characters.
    for (int i = 0; i < 181; ++i) {
        accents += "é";
    }
    std::string cut;
    for (int i = 0; i < 177; ++i) {
        cut += "é";
    }
    EXPECT_EQ(render_boot_value("text", accents), "'" + cut + "...'");
}

TEST(BootEvent, LineNamesPhaseElapsedFieldsAndMarksTheState)
{
    test::FakeClock clock;
    BootState state(clock);
    std::vector<std::string> logged;
    // The sink records "logger: message" for each line, and the returned previous sink is put back
    // before the checks so other tests keep it.
    auto previous = log::set_sink([&](log::Level, std::string_view logger, std::string_view message) {
        logged.push_back(std::string(logger) + ": " + std::string(message));
    });
    set_boot_events_printed(false);
    clock.advance(1500ms);
    // The options are the state, the logger name, whether the event counts as progress, and an
    // error; elapsed_ms is 1500 because the clock was advanced by that much.
    std::string first = boot_event(
        "db_init_end", {&state, "huntloom.main", true, std::nullopt}, {{"schema_version", std::int64_t{28}}});
    clock.advance(250ms);
    std::string probe = boot_event(
        "live_probe_attempt", {&state, "huntloom.main", false, std::nullopt}, {{"attempt", std::int64_t{1}}});
    // The error is stored raw in the state but rendered on one line. A caller field named
    // last_phase replaces the state's value in the line rather than repeating it.
    BootEventOptions failing{&state, "huntloom.main", true, std::string("boom\nnext")};
    std::string failure = boot_event("startup_failure", failing, {{"last_phase", std::string("given")}});
    // With no fields given, the line carries only the phase and elapsed time, and it goes to this
    // event's own logger.
    std::string plain = boot_event("main_start", {&state, "huntloom.boot", true, std::nullopt});
    set_boot_events_printed(true);
    log::set_sink(previous);

    EXPECT_EQ(first, "boot_event phase=db_init_end elapsed_ms=1500 schema_version=28 last_phase='db_init_end'");
    EXPECT_EQ(probe, "boot_event phase=live_probe_attempt elapsed_ms=1750 attempt=1 last_phase='db_init_end'")
        << "a non-progress event leaves the last phase";
    EXPECT_EQ(failure, "boot_event phase=startup_failure elapsed_ms=1750 last_phase='given' last_error='boom next'");
    // Every event is logged, including the non-progress probe and the failure.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], "huntloom.main: " + first);
    EXPECT_EQ(logged[3], "huntloom.boot: " + plain) << "events that name no logger";

    BootSnapshot snap = state.snapshot();
    // main_start is the last event marked as progress, so it becomes the last phase.
    EXPECT_EQ(snap.last_phase, "main_start");
    EXPECT_EQ(snap.last_error, "boom\nnext");
    EXPECT_EQ(snap.elapsed_ms, 1750);
    EXPECT_EQ(snap.last_progress_ms, 0);
}

// The start-up wait against a scripted probe; the fake clock makes 300 s pass at once.
struct WaitScript
{
    test::FakeClock clock;
    BootState state{clock};
    int probes = 0;
    bool alive = true;
    int answer_on_probe = -1; // the probe that gets a 200, or never
    // When set, each probe marks a new progress phase, so the start never looks stalled.
    bool report_progress = false;

    ServerWaitResult run()
    {
        set_boot_events_printed(false);
        // The probe ignores its timeout argument, counts each call, and fails with "connection
        // refused" except on probe number answer_on_probe.
        auto probe = [this](std::chrono::milliseconds) -> tl::expected<int, std::string> {
            ++probes;
            if (report_progress) {
                state.mark("server_phase_" + std::to_string(probes), true, std::nullopt);
            }
            if (probes == answer_on_probe) {
                return 200;
            }
            return tl::unexpected(std::string("connection refused"));
        };
        auto result = wait_for_server(state, probe, [this] { return alive; });
        set_boot_events_printed(true);
        return result;
    }
};

// Three probes need two 100 ms sleeps between them; the success is marked as live_probe_success
// and counted in probe_attempts.
TEST(ServerWait, AnswersAsSoonAsLiveRespondsAndCountsProbes)
{
    WaitScript script;
    script.answer_on_probe = 3;
    ServerWaitResult result = script.run();
    EXPECT_TRUE(result.ok);
    BootSnapshot snap = script.state.snapshot();
    EXPECT_EQ(snap.probe_attempts, 3);
    EXPECT_TRUE(snap.live_accepted);
    EXPECT_EQ(snap.last_phase, "live_probe_success");
    EXPECT_EQ(script.clock.sleeps(), (std::vector<std::chrono::steady_clock::duration>{100ms, 100ms}));
}

TEST(ServerWait, ThreeWaysToFail)
{
    WaitScript dead;
    dead.alive = false;
    ServerWaitResult died = dead.run();
    EXPECT_FALSE(died.ok);
    EXPECT_EQ(died.reason, "server_thread_dead");
    // A dead thread still gets one probe, with no sleep before failing, and that probe's error
    // becomes last_error.
    EXPECT_EQ(dead.probes, 1) << "one last probe, then fail at once";
    EXPECT_TRUE(dead.clock.sleeps().empty());
    EXPECT_EQ(dead.state.snapshot().last_error, "connection refused");

    WaitScript stalled;
    ServerWaitResult stall = stalled.run();
    // Without progress, 60 s at 100 ms per probe gives 600 probes before the stall ends the wait.
    EXPECT_EQ(stall.reason, "startup_stalled");
    EXPECT_EQ(stalled.probes, 600) << "60 s of probes 0.1 s apart";

    WaitScript slow;
    slow.report_progress = true; // every probe sees a new server phase
    ServerWaitResult timeout = slow.run();
    EXPECT_EQ(timeout.reason, "absolute_timeout");
    // Progress keeps postponing the stall, so only the 300 s limit ends the wait: 300 s / 0.1 s =
    // 3000 probes.
    EXPECT_EQ(slow.probes, 3000) << "a start that keeps progressing gets the full 300 s";
    EXPECT_EQ(slow.state.snapshot().server_thread_alive, std::optional<bool>(true));
}

// The probe's 200 counts even though the thread is reported dead.
TEST(ServerWait, ADeadThreadWhoseServerStillAnswersSucceeds)
{
    WaitScript script;
    script.alive = false;
    script.answer_on_probe = 1;
    EXPECT_TRUE(script.run().ok);
}

} // namespace
} // namespace huntloom::app
