#pragma once

#include "util/clock.h"

#include <vector>

namespace huntloom::test {

// A clock that only moves when told to. Sleeping moves it to the deadline at once and records the
// wait, so tests of time-outs and back-off run instantly and can assert the waits.
class FakeClock final : public util::Clock
{
public:
    FakeClock();

    [[nodiscard]] SystemTime now() const override { return system_now_; }
    [[nodiscard]] SteadyTime steady_now() const override { return steady_now_; }
    void sleep_until(SteadyTime deadline) override;

    void advance(std::chrono::steady_clock::duration d);
    void set_now(SystemTime t) { system_now_ = t; }

    [[nodiscard]] const std::vector<std::chrono::steady_clock::duration>& sleeps() const { return sleeps_; }

private:
    SystemTime system_now_;
    SteadyTime steady_now_;
    std::vector<std::chrono::steady_clock::duration> sleeps_;
};

} // namespace huntloom::test
