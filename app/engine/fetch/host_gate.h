#pragma once

// Per-host request gates, shared by every thread of the process: each caps the requests in flight
// to one host and spaces their starts; a rate-limit answer cools the host down for every caller.

#include "util/clock.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::fetch {

class HostGate
{
public:
    HostGate(util::Clock& clock, int cap, double spacing_seconds);

    // Waits for a free slot, then for this host's turn to start. Pair with leave(); GateTicket does.
    void enter();
    void leave();

    // Pushes the host back by `seconds` and lowers its cap by one (never below 1).
    void cooldown(double seconds);
    // Raises the cap by one toward nominal.
    void on_success();
    // Makes the limits stricter, never looser.
    void tighten(int cap, double spacing_seconds);

    struct State
    {
        int nominal_cap = 0;
        int cap = 0;
        int in_flight = 0;
        double nominal_spacing = 0;
        double spacing = 0;
        // Seconds from now until the next start may happen (0 when it may happen now).
        double next_start_in = 0;
        bool recovery_pending = false;
    };
    [[nodiscard]] State state() const;

private:
    using SteadyTime = util::Clock::SteadyTime;

    // Caller holds mutex_.
    void apply_due_recovery(SteadyTime now);

    util::Clock& clock_;
    mutable std::mutex mutex_; // guards everything below
    std::condition_variable changed_;
    int nominal_cap_;
    int cap_;
    int in_flight_ = 0;
    double nominal_spacing_;
    double spacing_;
    SteadyTime next_start_{};
    std::optional<SteadyTime> last_start_;
    std::optional<SteadyTime> recovery_at_;
};

// Holds a slot of a gate for its lifetime.
class GateTicket
{
public:
    explicit GateTicket(std::shared_ptr<HostGate> gate);
    ~GateTicket();
    GateTicket(const GateTicket&) = delete;
    GateTicket& operator=(const GateTicket&) = delete;

private:
    std::shared_ptr<HostGate> gate_;
};

// Whether a host name (lower-cased) is a shared job-board API host or lies under a shared tenant
// domain: such hosts get the ATS limits.
[[nodiscard]] bool is_shared_api_host(std::string_view host);

class GateRegistry
{
public:
    explicit GateRegistry(util::Clock& clock);

    // The host's gate, created with these limits or tightened toward them.
    std::shared_ptr<HostGate> gate_for(std::string_view url, int cap = 2, double spacing_seconds = 0.5);
    // The gate with the limits that the address's host deserves (ATS hosts stricter).
    std::shared_ptr<HostGate> host_gate(std::string_view url);
    // Forgets every gate (held tickets keep theirs alive until they leave).
    void reset();

    [[nodiscard]] util::Clock& clock() const { return clock_; }

private:
    util::Clock& clock_;
    std::mutex mutex_; // guards gates_
    std::map<std::string, std::shared_ptr<HostGate>, std::less<>> gates_;
};

// The gates of the whole process, on the real clock.
GateRegistry& process_gates();

} // namespace huntloom::fetch
