/*
 * Implements the real clock on the standard system and steady clocks, with one function-local
 * static instance returned to every caller of system_clock().
 */
#include "util/clock.h"

#include <thread>

namespace huntloom::util {

Clock::SystemTime SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

Clock::SteadyTime SystemClock::steady_now() const
{
    return std::chrono::steady_clock::now();
}

void SystemClock::sleep_until(SteadyTime deadline)
{
    std::this_thread::sleep_until(deadline);
}

Clock& system_clock()
{
    static SystemClock clock;
    return clock;
}

} // namespace huntloom::util
