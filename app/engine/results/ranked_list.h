#pragma once

// The ranked results list: status counts, groups, salary statistics and the priority order over
// every match that passes the filters, with full match records built only for the page shown.
//
// The counts and the order need every candidate row (the priority rules and the derived context
// status are not SQL), so one compact snapshot of every match (light_rows.h) is filtered and
// counted in memory; the heavy columns are read only for the page. ListCache (list_cache.h) keeps
// that snapshot between requests.

#include "db/database.h"
#include "engine/results/list_query.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace huntloom::results {

struct LightSnapshot;

// How the shown matches are ordered before paging. `priority` is the display order itself; the
// others reorder it stably, so matches that tie keep their display order.
enum class ListSort
{
    priority,
    newest,  // first seen, newest first (unreadable times last)
    score,   // score as shown, high to low
    company, // company name A to Z, case-insensitive
};

// The sort a query value names, or nullopt for an unknown one.
[[nodiscard]] std::optional<ListSort> parse_list_sort(std::string_view value);

struct PageRequest
{
    std::int64_t page = 1;
    std::int64_t page_size = 100;
    ListSort sort = ListSort::priority;
};

struct ListOutcome
{
    bool found = true; // false: the session_id names no session
    nlohmann::ordered_json body;
};

// The list envelope for GET /api/results (the location-unclear lane when the filters ask for it).
[[nodiscard]] ListOutcome ranked_list(
    db::Connection& conn,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now);

// The same over a snapshot that `conn` would read now (the page's rows are read through `conn`).
[[nodiscard]] ListOutcome ranked_list(
    db::Connection& conn,
    const LightSnapshot& snapshot,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now);

// Every undecided match whose location is unclear, weak ones included, as match records in the
// base query's order: `{matches, count}`. The one read without the eligibility gate.
[[nodiscard]] nlohmann::ordered_json
location_unclear_lane(db::Connection& conn, std::chrono::system_clock::time_point now);

// How many matches the list would show for these filters (no paging, no records built).
[[nodiscard]] std::int64_t count_shown(db::Connection& conn, const ListFilters& filters);
[[nodiscard]] std::int64_t count_shown(db::Connection& conn, const LightSnapshot& snapshot, const ListFilters& filters);

} // namespace huntloom::results
