/*
 * Tests the per-host gates that space out request starts and cap how many requests run at once,
 * using a fake clock that moves forward when a gate waits. GateRegistry maps an address to a gate
 * keyed by lower-cased host and port. GateTicket enters a gate on construction and leaves it on
 * destruction. Between tickets, cooldown, on_success and tighten change a gate's cap and spacing.
 */
#include "engine/fetch/host_gate.h"
#include "support/fake_clock.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace huntloom::fetch {
namespace {

using namespace std::chrono_literals;

TEST(HostGate, SpacesStartsPerHost)
{
    test::FakeClock clock;
    GateRegistry gates(clock);
    auto start = clock.steady_now();
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i) {
        // Each ticket is destroyed at the end of its loop pass, so the next start waits only for
        // spacing, never for a free slot.
        GateTicket ticket(gates.host_gate("https://careers.example.com/a"));
        starts.push_back(std::chrono::duration<double>(clock.steady_now() - start).count());
    }
    // An ordinary host starts at most one request every 0.5 s, so three tickets start at 0, 0.5
    // and 1.0 s.
    EXPECT_THAT(starts, ::testing::ElementsAre(0.0, 0.5, 1.0));

    // Shared ATS hosts and tenant domains get one request a second.
    auto api_start = clock.steady_now();
    for (int i = 0; i < 2; ++i) {
        GateTicket ticket(gates.host_gate("https://acme.wd5.myworkdayjobs.com/wday/cxs/acme/site/jobs"));
    }
    // The first ticket starts at once and the second one second later.
    EXPECT_DOUBLE_EQ(std::chrono::duration<double>(clock.steady_now() - api_start).count(), 1.0);
}

TEST(HostGate, SharedHostsAreRecognised)
{
    const std::pair<const char*, bool> cases[] = {
        {"boards-api.greenhouse.io", true},
        {"api.lever.co", true},
        {"api.ashbyhq.com", true},
        {"apply.workable.com", true},
        {"api.smartrecruiters.com", true},
        {"acme.wd1.myworkdayjobs.com", true},
        {"wd3.myworkdaysite.com", true},
        {"portal-applicant-tracking.us-cent.paycomonline.net", true},
        {"boards.greenhouse.io", false},
        {"notmyworkdayjobs.com", false},
        {"careers.example.com", false},
    };
    for (const auto& [host, shared] : cases) {
        // A suffix only matches at a label boundary, so a host that merely ends in the same
        // letters is not shared, and a board host beside a shared API host is not shared either.
        EXPECT_EQ(is_shared_api_host(host), shared) << host;
    }
}

TEST(HostGate, CooldownLowersTheCapUntilDueRecovery)
{
    test::FakeClock clock;
    GateRegistry gates(clock);
    auto gate = gates.gate_for("https://careers.example.com/", 2, 0.5);
    // A 10 s cooldown drops the cap to 1 and holds the next start 10 s away.
    gate->cooldown(10);
    EXPECT_EQ(gate->state().cap, 1);
    EXPECT_DOUBLE_EQ(gate->state().next_start_in, 10.0);

    clock.advance(4s);
    gate->cooldown(3); // earlier than the pending recovery: keeps the later time, cap stays at least 1
    EXPECT_EQ(gate->state().cap, 1);
    // Recovery stays 10 s from the first cooldown, so 4 s later it is 6 s away rather than the 3 s
    // just asked for.
    EXPECT_DOUBLE_EQ(gate->state().next_start_in, 6.0);

    // The first request after the cooldown waits for it, then heals one step.
    auto before = clock.steady_now();
    {
        GateTicket ticket(gate);
        EXPECT_DOUBLE_EQ(std::chrono::duration<double>(clock.steady_now() - before).count(), 6.0);
    }
    // Entering after recovery clears the pending flag and restores the cap, here to the nominal 2.
    EXPECT_EQ(gate->state().cap, 2);
    EXPECT_FALSE(gate->state().recovery_pending);
    gate->on_success();
    EXPECT_EQ(gate->state().cap, 2) << "success never raises the cap above nominal";
}

TEST(HostGate, SuccessHealsOneStepAtATime)
{
    test::FakeClock clock;
    GateRegistry gates(clock);
    auto gate = gates.gate_for("https://careers.example.com/", 3, 0.5);
    // With a nominal cap of 3, two cooldowns leave the cap at its floor of 1, and one success
    // raises it by one step only, not back to 3.
    gate->cooldown(1);
    gate->cooldown(1);
    EXPECT_EQ(gate->state().cap, 1);
    gate->on_success();
    EXPECT_EQ(gate->state().cap, 2);
}

TEST(HostGate, TighteningIsForGood)
{
    test::FakeClock clock;
    GateRegistry gates(clock);
    const char* url = "https://jobs.example.com/list";
    gates.gate_for(url, 2, 0.5);
    // A later, looser call for the same host never loosens the gate: the lowest cap and the
    // longest spacing asked so far are kept, for both the nominal and the current values.
    gates.gate_for(url, 1, 1.0);
    auto gate = gates.gate_for("https://JOBS.example.com/other", 2, 0.5); // same host key, lower-cased
    auto state = gate->state();
    EXPECT_EQ(state.nominal_cap, 1);
    EXPECT_EQ(state.cap, 1);
    EXPECT_DOUBLE_EQ(state.nominal_spacing, 1.0);
    EXPECT_DOUBLE_EQ(state.spacing, 1.0);

    // A request started before tightening pushes the next start to its start plus the new spacing.
    auto other = gates.gate_for("https://b.example.com/", 2, 0.5);
    {
        GateTicket ticket(other);
    }
    other->tighten(1, 2.0);
    // The earlier ticket started at 0, so with spacing 2.0 the next start is 2.0 s away instead of
    // 0.5 s.
    EXPECT_DOUBLE_EQ(other->state().next_start_in, 2.0);
}

TEST(HostGate, PortsAreSeparateHostsAndResetForgets)
{
    test::FakeClock clock;
    GateRegistry gates(clock);
    auto a = gates.gate_for("https://example.com:8443/", 2, 0.5);
    auto b = gates.gate_for("https://example.com/", 2, 0.5);
    // The port is part of the host key, so an explicit port gets a gate of its own.
    EXPECT_NE(a, b);
    EXPECT_EQ(gates.gate_for("no address"), gates.gate_for("also none")) << "addresses without a host share \"_\"";
    a->cooldown(5);
    // reset drops every gate, so the same address afterwards gets a fresh gate at its nominal cap
    // despite the earlier cooldown.
    gates.reset();
    EXPECT_EQ(gates.gate_for("https://example.com:8443/", 2, 0.5)->state().cap, 2);
}

TEST(HostGate, LeavingFreesTheSlot)
{
    test::FakeClock clock;
    // A gate built directly with cap 1 and no spacing, so the first enter does not wait.
    HostGate gate(clock, 1, 0.0);
    gate.enter();
    EXPECT_EQ(gate.state().in_flight, 1);
    gate.leave();
    gate.leave(); // never below zero
    EXPECT_EQ(gate.state().in_flight, 0);
    gate.enter();
    EXPECT_EQ(gate.state().in_flight, 1);
    gate.leave();
}

// Many threads at once never hold more slots than the cap.
TEST(HostGate, CapHoldsAcrossThreads)
{
    test::FakeClock clock; // spacing 0: the clock is only read
    HostGate gate(clock, 2, 0.0);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    {
        // The jthreads join when the vector is destroyed, so the checks below run only after every
        // worker has finished.
        std::vector<std::jthread> workers;
        for (int t = 0; t < 8; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    gate.enter();
                    // inside counts the threads between enter and leave, and the compare-exchange
                    // loop raises most to the highest count any thread saw, retrying when another
                    // thread updated it first.
                    int now = ++inside;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    // Yielding while a slot is held gives other threads the chance to try entering
                    // and so test the cap.
                    std::this_thread::yield();
                    --inside;
                    gate.leave();
                    ++done;
                }
            });
        }
    }
    EXPECT_EQ(done.load(), 400);
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(gate.state().in_flight, 0);
}

} // namespace
} // namespace huntloom::fetch
