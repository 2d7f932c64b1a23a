/*
 * Gives each host a gate that limits how many requests run at once and how closely their starts
 * follow each other, plus a registry that shares one gate per host key. A GateTicket blocks in
 * enter() until a slot is free and the spacing has passed, and its destructor returns the slot
 * through leave(). cooldown() lowers the current cap and delays starts; the due recovery and
 * on_success() raise it back toward nominal. All gate state lives under the gate's mutex, and
 * every change wakes waiters through one condition variable.
 */
#include "engine/fetch/host_gate.h"

#include "engine/fetch/tunables.h"
#include "engine/fetch/url.h"

#include <algorithm>
#include <chrono>

namespace huntloom::fetch {

namespace {

// Longest single wait, so stricter limits and cooldowns set meanwhile are noticed soon.
constexpr auto MaxWait = std::chrono::milliseconds(250);

util::Clock::SteadyTime::duration to_duration(double seconds)
{
    return std::chrono::duration_cast<util::Clock::SteadyTime::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

HostGate::HostGate(util::Clock& clock, int cap, double spacing_seconds)
    : clock_(clock)
    , nominal_cap_(std::max(1, cap))
    , cap_(nominal_cap_)
    , nominal_spacing_(std::max(0.0, spacing_seconds))
    , spacing_(nominal_spacing_)
{}

// Once the recovery time has passed, this gives back one step of cap and clears recovery_at_, so
// it fires once per cooldown; further steps come only from on_success().
void HostGate::apply_due_recovery(SteadyTime now)
{
    if (recovery_at_ && now >= *recovery_at_) {
        if (cap_ < nominal_cap_) {
            ++cap_;
            changed_.notify_all();
        }
        recovery_at_.reset();
    }
}

void HostGate::enter()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        apply_due_recovery(clock_.steady_now());
        if (in_flight_ < cap_) {
            break;
        }
        changed_.wait_for(lock, MaxWait);
    }
    // The slot is counted before the spacing wait, so a caller waiting for its turn already holds
    // its slot.
    ++in_flight_;
    for (;;) {
        SteadyTime now = clock_.steady_now();
        apply_due_recovery(now);
        // Example: with spacing 0.5 s, a start at t=0 books the next start at 0.5; a caller
        // arriving at 0.1 sleeps to 0.35 (the 250 ms cap), re-checks, then sleeps to 0.5.
        if (now >= next_start_) {
            last_start_ = now;
            next_start_ = now + to_duration(spacing_);
            return;
        }
        SteadyTime until = std::min(next_start_, now + MaxWait);
        // The spacing wait goes through the injected clock with the lock released.
        lock.unlock();
        clock_.sleep_until(until);
        lock.lock();
    }
}

void HostGate::leave()
{
    std::lock_guard lock(mutex_);
    in_flight_ = std::max(0, in_flight_ - 1);
    changed_.notify_all();
}

void HostGate::cooldown(double seconds)
{
    std::lock_guard lock(mutex_);
    // Negative waits count as zero, and the next start and recovery time only move later. Example:
    // cap 2, cooldown(10) at t=0 gives cap 1 and no start before t=10; the first enter() at or
    // after t=10 returns the cap to 2.
    SteadyTime until = clock_.steady_now() + to_duration(std::max(0.0, seconds));
    next_start_ = std::max(next_start_, until);
    recovery_at_ = recovery_at_ ? std::max(*recovery_at_, until) : until;
    cap_ = std::max(1, cap_ - 1);
    changed_.notify_all();
}

void HostGate::on_success()
{
    std::lock_guard lock(mutex_);
    if (cap_ < nominal_cap_) {
        ++cap_;
    }
    changed_.notify_all();
}

void HostGate::tighten(int cap, double spacing_seconds)
{
    std::lock_guard lock(mutex_);
    // Only min and max are applied, so a gate registered by several callers keeps the strictest
    // cap and the longest spacing any of them asked for.
    nominal_cap_ = std::min(nominal_cap_, std::max(1, cap));
    cap_ = std::min(cap_, nominal_cap_);
    nominal_spacing_ = std::max(nominal_spacing_, spacing_seconds);
    spacing_ = std::max(spacing_, nominal_spacing_);
    // Example: last start at t=0, spacing raised from 0.5 to 1.0, so the booked next start moves
    // from 0.5 to 1.0.
    if (last_start_) {
        next_start_ = std::max(next_start_, *last_start_ + to_duration(spacing_));
    }
    changed_.notify_all();
}

HostGate::State HostGate::state() const
{
    std::lock_guard lock(mutex_);
    double next_in = std::chrono::duration<double>(next_start_ - clock_.steady_now()).count();
    return {
        nominal_cap_, cap_, in_flight_, nominal_spacing_, spacing_, std::max(0.0, next_in), recovery_at_.has_value()};
}

GateTicket::GateTicket(std::shared_ptr<HostGate> gate)
    : gate_(std::move(gate))
{
    gate_->enter();
}

GateTicket::~GateTicket()
{
    gate_->leave();
}

bool is_shared_api_host(std::string_view host)
{
    // Exact match against the API hosts; for tenant domains a subdomain matches, but a name that
    // merely ends with the same text without a dot before it does not.
    if (std::find(SharedApiHosts.begin(), SharedApiHosts.end(), host) != SharedApiHosts.end()) {
        return true;
    }
    return std::any_of(SharedTenantDomains.begin(), SharedTenantDomains.end(), [&](std::string_view domain) {
        return host == domain ||
               (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
    });
}

GateRegistry::GateRegistry(util::Clock& clock)
    : clock_(clock)
{}

std::shared_ptr<HostGate> GateRegistry::gate_for(std::string_view url, int cap, double spacing_seconds)
{
    // The key is the whole lower-cased authority, so the same host on another port gets its own
    // gate.
    std::string key = host_key(url);
    std::lock_guard lock(mutex_);
    auto found = gates_.find(key);
    if (found == gates_.end()) {
        auto gate = std::make_shared<HostGate>(clock_, cap, spacing_seconds);
        gates_.emplace(std::move(key), gate);
        return gate;
    }
    // An existing gate is never replaced; it is tightened toward these limits and shared.
    found->second->tighten(cap, spacing_seconds);
    return found->second;
}

std::shared_ptr<HostGate> GateRegistry::host_gate(std::string_view url)
{
    if (is_shared_api_host(url_hostname(url))) {
        return gate_for(url, AtsPerHostInflight, AtsPerHostInterval);
    }
    return gate_for(url, PerHostInflight, PerHostInterval);
}

void GateRegistry::reset()
{
    std::lock_guard lock(mutex_);
    gates_.clear();
}

GateRegistry& process_gates()
{
    static GateRegistry registry(util::system_clock());
    return registry;
}

} // namespace huntloom::fetch
