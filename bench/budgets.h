#pragma once

// The performance budgets and the benchmark that measures each. A budget without a benchmark yet is
// printed as "not measured yet", never as met.

#include <string_view>

namespace huntloom::bench {

struct Budget
{
    std::string_view what;
    std::string_view budget;    // as written in the design
    std::string_view benchmark; // the benchmark whose rate measures it; empty when none exists yet
    double minimum_rate;        // items per second the benchmark must reach; 0 when informational
    std::string_view unit;      // what one item is
    double maximum_p95_ms = 0;  // latency budgets: the benchmark reports p50_ms and p95_ms
};

// Storing a scan's postings (bench/store_bench.cpp): 100,000 postings of 1,000 companies, one
// transaction per company, against the wall clock and against the same statements replayed alone.
inline constexpr double FreshStoreSeconds = 3.0;     // every posting new
inline constexpr double SeenAgainStoreSeconds = 1.0; // every posting seen before, unchanged
inline constexpr double MaxStoreOverSql = 1.3;       // storing over its bare SQL, per pass

inline constexpr Budget Budgets[] = {
    {"Matching + scoring, 20 title + 30 description keywords (one core)",
     ">= 200,000 postings/s",
     "match_and_score/title_and_description",
     200000,
     "postings/s"},
    {"Matching + scoring as a scan calls it, title keywords only (one core)",
     ">= 200,000 postings/s",
     "match_and_score/scan_title_only",
     200000,
     "postings/s"},
    {"Matching + scoring + location classification (one core)",
     ">= 200,000 postings/s",
     "match_score_and_location/scan_title_only",
     200000,
     "postings/s"},
    {"Location classification alone (no budget)", "-", "location/evaluate_detailed", 0, "postings/s"},
    {"Salary reading of a stored posting (no budget)", "-", "parse_salary/posting", 0, "postings/s"},
    {"Scan against the fake boards", "<= 1.1 x politeness floor", "", 0, ""},
    {"Storing a scan's postings", "< 3 s fresh, < 1 s again", "", 0, ""},
    {"GET /api/results, 100,000 matches: default view, first page", "p95 < 10 ms", "results/default_view", 0, "", 10},
    {"GET /api/results, 100,000 matches: undecided, pay floor", "p95 < 10 ms", "results/filtered_view", 0, "", 10},
    {"GET /api/results, 100,000 matches: text search", "p95 < 10 ms", "results/text_search", 0, "", 10},
    {"GET /api/results, 100,000 matches: first request after a write (no budget)", "-", "results/after_write", 0, ""},
    {"/api/live after process start", "< 80 ms", "", 0, ""},
    {"Server resident memory when idle", "< 25 MB", "", 0, ""},
    {"Argument error, exec to exit", "< 30 ms", "", 0, ""},
};

} // namespace huntloom::bench
