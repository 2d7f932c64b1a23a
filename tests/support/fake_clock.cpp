#include "support/fake_clock.h"

namespace huntloom::test {

// 2026-01-05 09:00:00 UTC, a Monday: a fixed start makes dates in assertions predictable.
FakeClock::FakeClock()
    : system_now_(std::chrono::sys_seconds{std::chrono::seconds{1767603600}})
{}

void FakeClock::sleep_until(SteadyTime deadline)
{
    auto wait = deadline - steady_now_;
    if (wait.count() < 0) {
        wait = {};
    }
    sleeps_.push_back(wait);
    advance(wait);
}

void FakeClock::advance(std::chrono::steady_clock::duration d)
{
    steady_now_ += d;
    system_now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
}

} // namespace huntloom::test
