#pragma once

// The filters of the results list and the export, the status tokens, and the one base query every
// list of matches starts from (joined to companies and job contexts, filters added in a fixed order).

#include "db/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::results {

struct ListFilters
{
    bool new_only = false;
    bool include_weak = false;
    std::string q;
    std::string company;
    std::string location;
    std::int64_t min_salary = 0;
    bool include_unlisted = true;
    std::string saved;
    std::optional<std::string> show; // absent and "" mean different things
    std::string context;
    std::optional<std::int64_t> session_id;
};

// Which decisions a status token keeps.
enum class StatusToken
{
    none, // the empty token: every row
    undecided,
    saved,
    applied,
    rejected,
    unreviewed,
    unsaved,
    everything
};

[[nodiscard]] StatusToken resolve_status_token(const std::optional<std::string>& show, std::string_view saved);
// Whether a row with this track_status (nullopt for NULL) passes the token.
[[nodiscard]] bool token_keeps(StatusToken token, const std::optional<std::string_view>& track_status);
[[nodiscard]] bool is_context_status(std::string_view value);

// How the base query is narrowed, in the order the conditions are added.
struct BaseQueryOptions
{
    bool location_unclear_lane = false; // the lane: unresolved and undecided, no eligibility gate
    bool armed = false;                 // the eligibility gate applies (outside the lane)
    std::optional<std::int64_t> session_id;
    bool new_only = false;
    std::string q;
    std::string company;
    std::string location;
    std::string saved; // the older status filter, applied in SQL
    std::int64_t min_salary = 0;
    bool include_unlisted = true;
    // The query reads no job-context column but the status: join through the covering index, so
    // the stored descriptions are never read (the planner would take the table's own key).
    bool context_status_only = false;
};

struct SqlQuery
{
    std::string sql;
    db::Params params;
};

// `SELECT <columns> FROM job_matches m JOIN companies c ... LEFT JOIN job_contexts jc ... WHERE ...`;
// with `ordered`, rows come by score descending, first_seen descending, then id.
[[nodiscard]] SqlQuery base_query(std::string_view columns, const BaseQueryOptions& options, bool ordered = true);

// The contains pattern of SQL LIKE: the text between two % signs.
[[nodiscard]] std::string contains_pattern(std::string_view text);

} // namespace huntloom::results
