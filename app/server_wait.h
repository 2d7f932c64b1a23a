#pragma once

// The start-up wait: probe /api/live until it answers, telling a slow start (new phases keep
// arriving, up to 300 s in all) from a stalled one (no progress for 60 s) and a dead server thread
// (fails at once). Time only passes through the injected clock.

#include "boot_trace.h"
#include "util/clock.h"

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace huntloom::app {

struct ServerWaitLimits
{
    std::chrono::milliseconds stall{60'000};
    std::chrono::milliseconds absolute{300'000};
    std::chrono::milliseconds probe_timeout{500};
    std::chrono::milliseconds pause{100};
};

// One GET /api/live: the status, or the transport error's text.
using LiveProbe = std::function<tl::expected<int, std::string>(std::chrono::milliseconds timeout)>;

struct ServerWaitResult
{
    bool ok = false;
    std::string reason; // "server_thread_dead", "absolute_timeout" or "startup_stalled" on failure
};

[[nodiscard]] ServerWaitResult wait_for_server(
    BootState& state,
    const LiveProbe& probe,
    const std::function<bool()>& server_thread_alive,
    const ServerWaitLimits& limits = {});

} // namespace huntloom::app
