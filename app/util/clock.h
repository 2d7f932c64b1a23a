#pragma once

#include <chrono>

namespace huntloom::util {

// Time is injected everywhere so tests never wait in real time: engine code takes a Clock&
// and sleeps only through it.
class Clock
{
public:
    using SystemTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    // Wall-clock time, for timestamps that are stored or shown.
    [[nodiscard]] virtual SystemTime now() const = 0;
    // Monotonic time, for measuring waits and deadlines.
    [[nodiscard]] virtual SteadyTime steady_now() const = 0;
    virtual void sleep_until(SteadyTime deadline) = 0;

    void sleep_for(std::chrono::steady_clock::duration d) { sleep_until(steady_now() + d); }
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] SystemTime now() const override;
    [[nodiscard]] SteadyTime steady_now() const override;
    void sleep_until(SteadyTime deadline) override;
};

// The process-wide real clock, for code paths that are not given one.
Clock& system_clock();

} // namespace huntloom::util
