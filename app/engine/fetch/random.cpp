/*
 * Supplies the process randomness and the index helper that works over any Random implementation.
 */
#include "engine/fetch/random.h"

#include <algorithm>
#include <random>

namespace huntloom::fetch {

int Random::index(int count)
{
    int picked = static_cast<int>(uniform(0.0, static_cast<double>(count)));
    // The clamp keeps the result within 0 to count - 1 even if uniform returns hi itself.
    return std::clamp(picked, 0, count - 1);
}

namespace {

class SystemRandom final : public Random
{
public:
    double uniform(double lo, double hi) override
    {
        // One generator per thread, seeded once, so no locking is needed.
        thread_local std::mt19937_64 engine{std::random_device{}()};
        return std::uniform_real_distribution<double>(lo, hi)(engine);
    }
};

} // namespace

Random& system_random()
{
    static SystemRandom random;
    return random;
}

} // namespace huntloom::fetch
