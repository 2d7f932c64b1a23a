#pragma once

// The small read-only reports beside the list: the 7-day digest, the last-run summary and what the
// automatic clean-up is about to delete.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::results {

inline constexpr int DigestWindowDays = 7;
inline constexpr int RetentionWarnDays = 5;
inline constexpr int StaleAppliedDays = 90;
inline constexpr int DefaultRetentionDays = 30;

// `{"empty": true}` without a finished run in the window, else the digest record.
[[nodiscard]] nlohmann::ordered_json digest(db::Connection& conn);
// `{last_run, total_matches}`.
[[nodiscard]] nlohmann::ordered_json summary(db::Connection& conn);
// The retention warning: matches the clean-up will delete soon, and old applications.
[[nodiscard]] nlohmann::ordered_json retention(db::Connection& conn);

// The match_retention_days setting as a whole number of days (30 when missing or unreadable).
[[nodiscard]] int retention_days(db::Connection& conn);

} // namespace huntloom::results
