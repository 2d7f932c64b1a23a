#pragma once

// How fresh a stored match is, from when it was last seen, when it was posted and how often it was
// seen. Never fails: unreadable values count as unknown, and unknown never yields a ghost label.

#include "db/database.h"
#include "db/value.h"

#include <chrono>
#include <string_view>

namespace huntloom::match {

inline constexpr int FRESH_MAX_DAYS = 7;     // NOLINT(readability-identifier-naming)
inline constexpr int AGING_MAX_DAYS = 21;    // NOLINT(readability-identifier-naming)
inline constexpr int STALE_MAX_DAYS = 42;    // NOLINT(readability-identifier-naming)
inline constexpr int GHOST_SINGLE_DAYS = 60; // NOLINT(readability-identifier-naming)

struct Freshness
{
    std::string_view label;  // "fresh", "aging", "stale" or "likely_ghost" (static text)
    std::string_view reason; // static text
};

struct FreshnessInput
{
    db::Value last_seen;
    db::Value posted_at;
    db::Value seen_count;
};

using SystemTime = std::chrono::system_clock::time_point;

[[nodiscard]] Freshness freshness(const FreshnessInput& row, SystemTime now);
// A stored match row; missing columns count as missing values.
[[nodiscard]] Freshness freshness(const db::Row& row, SystemTime now);

// A stored timestamp: the first 19 characters as "YYYY-MM-DD HH:MM:SS" in UTC, or none.
[[nodiscard]] std::optional<SystemTime> read_timestamp(const db::Value& value);

} // namespace huntloom::match
