/*
 * Waits for the local server to come up by polling an injected probe until it succeeds or one of
 * three failures applies. Each turn of the loop snapshots the shared BootState, records whether
 * the server thread is alive, checks the absolute and stall limits, then probes and pauses through
 * the state's clock. Every attempt is counted in the BootState and traced as a boot event, and the
 * snapshot supplies the phase, error and attempt count that a failure reports.
 */
#include "server_wait.h"

namespace huntloom::app {

namespace {

BootEventOptions main_events(BootState& state, bool progress = true)
{
    return BootEventOptions{&state, "huntloom.main", progress, std::nullopt};
}

} // namespace

ServerWaitResult wait_for_server(
    BootState& state,
    const LiveProbe& probe,
    const std::function<bool()>& server_thread_alive,
    const ServerWaitLimits& limits)
{
    util::Clock& clock = state.clock();
    const auto began = clock.steady_now();
    auto since_began_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - began).count();
    };
    // One probe, counted and traced; true when the server answered with a status below 400.
    auto try_probe = [&] {
        int attempt = state.add_probe_attempt();
        boot_event(
            "live_probe_attempt",
            main_events(state, false),
            {{"attempt", std::int64_t{attempt}}, {"attempt_elapsed_ms", std::int64_t{since_began_ms()}}});
        auto answer = probe(limits.probe_timeout);
        // A status of 400 or above counts as not live yet but is not stored as an error; only a
        // transport failure sets last_error.
        if (answer && *answer < 400) {
            state.set_live_accepted();
            boot_event("live_probe_success", main_events(state), {{"attempt", std::int64_t{attempt}}});
            return true;
        }
        if (!answer) {
            state.set_last_error(answer.error());
        }
        return false;
    };
    auto fail = [&](const BootSnapshot& snapshot, const char* reason, bool alive) {
        BootEventOptions options{&state, "huntloom.main", true, std::nullopt};
        if (!snapshot.last_error.empty()) {
            options.error = snapshot.last_error;
        }
        boot_event(
            "startup_failure",
            options,
            {{"failed_phase", snapshot.last_phase},
             {"reason", std::string(reason)},
             {"thread_alive", alive},
             {"probe_attempts", std::int64_t{snapshot.probe_attempts}}});
        return ServerWaitResult{false, reason};
    };

    while (true) {
        BootSnapshot snapshot = state.snapshot();
        const bool alive = server_thread_alive();
        state.set_server_thread_alive(alive);
        // A dead thread still gets one final probe, and the failure then takes a fresh snapshot so
        // it reports that attempt and its error.
        if (!alive) {
            if (try_probe()) {
                return {true, {}};
            }
            return fail(state.snapshot(), "server_thread_dead", false);
        }
        // The absolute limit is checked before the stall limit, so a start that is both over 300 s
        // and stalled reports absolute_timeout.
        if (since_began_ms() >= limits.absolute.count()) {
            return fail(snapshot, "absolute_timeout", alive);
        }
        // last_progress_ms comes from the snapshot taken at the top of the turn; with the default
        // 60 000 ms, a start whose last phase arrived 60 s ago fails here even at 90 s in all.
        if (snapshot.last_progress_ms >= limits.stall.count()) {
            return fail(snapshot, "startup_stalled", alive);
        }
        if (try_probe()) {
            return {true, {}};
        }
        // Sleeping through the injected clock lets tests advance time instead of waiting 100 ms
        // per turn.
        clock.sleep_for(limits.pause);
    }
}

} // namespace huntloom::app
