#pragma once

#include "engine/fetch/host_gate.h"
#include "engine/fetch/random.h"
#include "engine/fetch/session.h"
#include "support/fake_clock.h"
#include "support/fake_transport.h"

#include <memory>

namespace huntloom::test {

// Randomness pinned to one point of every range: 0 gives the low end (Retry-After fallback 2 s,
// jitter 0.5 s, the first user agent).
class FixedRandom final : public fetch::Random
{
public:
    explicit FixedRandom(double fraction = 0.0)
        : fraction_(fraction)
    {}
    double uniform(double lo, double hi) override { return lo + fraction_ * (hi - lo); }

private:
    double fraction_;
};

// A session over a scripted transport, its own gates and a fake clock.
struct FetchRig
{
    FakeClock clock;
    FixedRandom random;
    fetch::GateRegistry gates{clock};
    FakeTransport* transport = nullptr;
    std::unique_ptr<fetch::Session> session;

    FetchRig()
    {
        auto owned = std::make_unique<FakeTransport>(&clock);
        transport = owned.get();
        session = std::make_unique<fetch::Session>(std::move(owned), fetch::Session::Services{&clock, &random, &gates});
    }

    // The fake clock's sleeps in seconds.
    [[nodiscard]] std::vector<double> sleeps() const
    {
        std::vector<double> out;
        for (auto d : clock.sleeps()) {
            out.push_back(std::chrono::duration<double>(d).count());
        }
        return out;
    }
};

} // namespace huntloom::test
