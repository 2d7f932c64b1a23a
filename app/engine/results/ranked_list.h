#pragma once

// The ranked results list: status counts, groups, salary statistics and the priority order over
// every match that passes the filters, with full match records built only for the page shown.
//
// The counts and the order need every candidate row (the priority rules and the derived context
// status are not SQL), so one compact snapshot of every match (light_rows.h) is filtered and
// counted in memory; the heavy columns are read only for the page. ListCache (list_cache.h) keeps
// that snapshot between requests.

#include "db/database.h"
#include "engine/match/salary.h"
#include "engine/priorities/priorities.h"
#include "engine/results/list_query.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"
#include "util/error.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

struct GroupCounts
{
    std::int64_t best = 0;
    std::int64_t strong = 0;
    std::int64_t review = 0;
    std::int64_t long_shot = 0; // "long"

    friend bool operator==(const GroupCounts&, const GroupCounts&) = default;
};

// How crowded the list is.
enum class Density
{
    few,
    normal,
    many
};

[[nodiscard]] std::string_view density_name(Density density);

struct StatusCounts
{
    std::int64_t undecided = 0;
    std::int64_t saved = 0;
    std::int64_t applied = 0;
    std::int64_t rejected = 0;
    std::int64_t everything = 0;

    friend bool operator==(const StatusCounts&, const StatusCounts&) = default;
};

struct ListCounts
{
    std::int64_t visible = 0;
    std::int64_t visible_undecided = 0;
    std::int64_t fresh = 0;
    Density density = Density::few;
    StatusCounts status;

    friend bool operator==(const ListCounts&, const ListCounts&) = default;
};

// One page of the ranked list with the counts over every match the filters show.
struct ListPage
{
    std::vector<MatchRecord> matches; // ordered, with priority ranks and reasons
    std::int64_t strong_count = 0;
    std::int64_t weak_count = 0;
    GroupCounts group_counts;
    bool salary_filter_active = false;
    std::int64_t unlisted_hidden = 0;
    std::optional<match::SalaryStats> salary_stats; // of the shown pay midpoints; none below the sample size
    std::vector<std::int64_t> top;                  // the first picks, for the undecided view only
    ListCounts counts;
    std::vector<priorities::Priority> priorities;
    std::optional<review::SessionRecord> session; // with the session filter
    std::int64_t total = 0;
    std::int64_t page = 1;
    std::int64_t page_size = 100;
    bool has_more = false;
};

// The list for GET /api/results; `not_found` when the session_id names no session.
[[nodiscard]] Result<ListPage> ranked_list(
    db::Connection& conn,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now);

// The same over a snapshot that `conn` would read now (the page's rows are read through `conn`).
[[nodiscard]] Result<ListPage> ranked_list(
    db::Connection& conn,
    const LightSnapshot& snapshot,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now);

// Every undecided match whose location is unclear, weak ones included, as match records in the
// base query's order. The one read without the eligibility gate.
[[nodiscard]] std::vector<MatchRecord>
location_unclear_lane(db::Connection& conn, std::chrono::system_clock::time_point now);

// How many matches the list would show for these filters (no paging, no records built).
[[nodiscard]] std::int64_t count_shown(db::Connection& conn, const ListFilters& filters);
[[nodiscard]] std::int64_t count_shown(db::Connection& conn, const LightSnapshot& snapshot, const ListFilters& filters);

} // namespace huntloom::results
