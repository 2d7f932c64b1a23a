#pragma once

// The start-up trace: the live progress record shared by the main, server and GUI-ready threads,
// and boot events, one line each, that end up in the log and on standard output. A slow start is
// told from a stalled one by the time of the last progress event.

#include "util/clock.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace huntloom::app {

// A boot event field's value.
using BootValue = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string>;
using BootFields = std::vector<std::pair<std::string, BootValue>>;

struct BootSnapshot
{
    std::int64_t elapsed_ms = 0;
    std::int64_t last_progress_ms = 0;
    std::string last_phase;
    std::string last_error;
    std::optional<bool> server_thread_alive;
    int probe_attempts = 0;
    bool live_accepted = false;
    bool health_attempted = false;
};

class BootState
{
public:
    explicit BootState(util::Clock& clock);

    // A progress event moves the stall clock and names the last phase; an error is kept as text.
    void mark(std::string_view phase, bool progress, const std::optional<std::string>& error);
    [[nodiscard]] BootSnapshot snapshot() const;
    [[nodiscard]] std::int64_t elapsed_ms() const;
    [[nodiscard]] std::string last_phase() const;

    void set_server_thread_alive(bool alive);
    int add_probe_attempt(); // returns the new count
    void set_live_accepted();
    void set_health_attempted();
    void set_last_error(std::string error);

    [[nodiscard]] util::Clock& clock() const { return clock_; }

private:
    util::Clock& clock_;
    mutable std::recursive_mutex mutex_; // guards every field below
    util::Clock::SteadyTime started_at_;
    util::Clock::SteadyTime last_progress_at_;
    std::string last_phase_ = "not_started";
    std::string last_error_;
    std::optional<bool> server_thread_alive_;
    int probe_attempts_ = 0;
    bool live_accepted_ = false;
    bool health_attempted_ = false;
    std::map<std::string, util::Clock::SteadyTime, std::less<>> phase_started_;
};

// The process-wide state used when an event names none.
BootState& default_boot_state();

// Renders one value for a boot event line: redacted when the field's name suggests a secret or
// personal text, booleans as true/false, null as none, text quoted on one line and cut at 180.
[[nodiscard]] std::string render_boot_value(std::string_view name, const BootValue& value);

// "boot_event phase=<phase> elapsed_ms=<n> name=value …".
[[nodiscard]] std::string format_boot_event(std::string_view phase, const BootState& state, const BootFields& fields);

struct BootEventOptions
{
    BootState* state = nullptr;           // default_boot_state() when null
    std::string logger = "huntloom.boot"; // every event of the start-up uses huntloom.main
    bool progress = true;
    std::optional<std::string> error;
};

// Marks the state, completes the fields with last_phase (and last_error when an error is given),
// writes the line at INFO to the logger and prints it to standard output unless printing is off.
// Returns the line.
std::string boot_event(std::string_view phase, const BootEventOptions& options, BootFields fields = {});

// Off in the tool-server mode, whose standard output belongs to the protocol.
void set_boot_events_printed(bool printed);

} // namespace huntloom::app
