#pragma once

// The counts the system health record shows and raises its flags from.

#include <cstdint>

namespace huntloom::db {
class Connection;
}

namespace huntloom::health {

struct SystemCounts
{
    std::int64_t matches = 0;
    std::int64_t weak_matches = 0; // below a fixed cut of their own, not the scan doctor's threshold
    std::int64_t needs_review = 0; // companies whose careers address needs the user
    std::int64_t resumes = 0;
};

[[nodiscard]] SystemCounts read_system_counts(db::Connection& conn);

} // namespace huntloom::health
