#pragma once

// The small read-only reports beside the list: the 7-day digest, the last-run summary and what the
// automatic clean-up is about to delete.

#include "db/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::results {

inline constexpr int DigestWindowDays = 7;
inline constexpr int RetentionWarnDays = 5;
inline constexpr int StaleAppliedDays = 90;
inline constexpr int DefaultRetentionDays = 30;

struct DigestPick
{
    std::int64_t id = 0;
    std::string job_title;
    std::string company;
    int stars = 1;
    std::string salary;
};

struct TopPack
{
    std::string name;
    std::int64_t count = 0;
};

struct Digest
{
    int window_days = DigestWindowDays;
    std::int64_t digs = 0;
    std::int64_t new_matches = 0;
    std::vector<DigestPick> best; // at most 3
    // Both bounds or neither.
    std::optional<std::int64_t> salary_lo;
    std::optional<std::int64_t> salary_hi;
    std::optional<TopPack> top_pack;
};

// The last 7 days' digest; none without a finished run in the window.
[[nodiscard]] std::optional<Digest> digest(db::Connection& conn);

struct LastRun
{
    std::int64_t companies_checked = 0;
    std::int64_t jobs_found = 0;
    std::int64_t new_count = 0;
    std::int64_t needs_review_count = 0;
    std::optional<std::string> finished_at;
};

struct Summary
{
    std::optional<LastRun> last_run;
    std::int64_t total_matches = 0;
};

[[nodiscard]] Summary summary(db::Connection& conn);

struct ExpiringMatch
{
    std::int64_t id = 0;
    std::string job_title;
    std::optional<std::string> company;
    std::optional<std::string> track_status;
    std::optional<std::string> last_seen;
    std::int64_t days_left = 0;
};

struct StaleApplication
{
    std::int64_t id = 0;
    std::string job_title;
    std::optional<std::string> company;
    std::optional<std::string> date_applied;
    std::int64_t days_since = 0;
};

struct RetentionWarning
{
    int retention_days = DefaultRetentionDays;
    int warn_days = RetentionWarnDays;
    int stale_applied_days = StaleAppliedDays;
    std::vector<ExpiringMatch> expiring;
    std::vector<StaleApplication> stale_applied;
};

// The retention warning: matches the clean-up will delete soon, and old applications.
[[nodiscard]] RetentionWarning retention(db::Connection& conn);

// The match_retention_days setting as a whole number of days (30 when missing or unreadable).
[[nodiscard]] int retention_days(db::Connection& conn);

} // namespace huntloom::results
