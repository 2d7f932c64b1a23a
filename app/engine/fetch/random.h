#pragma once

namespace huntloom::fetch {

// Randomness is injected so tests can fix jitter, Retry-After fallbacks and user-agent choice.
class Random
{
public:
    virtual ~Random() = default;
    // A number from lo to hi.
    virtual double uniform(double lo, double hi) = 0;
    // An index from 0 to count - 1 (count > 0).
    int index(int count);
};

// Thread-safe process randomness (one generator per thread).
Random& system_random();

} // namespace huntloom::fetch
