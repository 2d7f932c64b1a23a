#pragma once

// The small per-row facts the ranked list needs for every candidate match, read with the SQLite
// statement API directly: the list reads up to every stored match per request, and building a
// generic row for each would cost more than the query itself.

#include "db/database.h"
#include "engine/results/list_query.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::results {

enum class Decision : std::uint8_t
{
    none, // NULL
    empty,
    interested,
    applied,
    rejected,
    other
};

struct LightRow
{
    std::int64_t id = 0;
    double score = 0.0;                   // as stored (NULL reads 0)
    double rounded = 0.0;                 // to 2 decimals, as the record shows it
    std::optional<std::int64_t> seen_key; // first_seen as an ordering key; none when unreadable
    Decision decision = Decision::none;
    bool is_new = false;
    std::optional<std::int64_t> salary_min;
    std::optional<std::int64_t> salary_max;
    std::optional<std::int64_t> company_id;
    int priority_rank = 0;
    // Read only when asked for (text priorities, the context filter).
    std::string company;
    std::string job_title;
    std::vector<std::string> matched_keywords;
    std::string context_status;
};

struct LightColumns
{
    bool priority_text = false; // company name, title and keywords
    bool context = false;       // the context status (and the keywords it may be derived from)
};

[[nodiscard]] std::vector<LightRow>
read_light_rows(db::Connection& conn, const BaseQueryOptions& options, const LightColumns& columns);

// The stored track_status as it reads in a token's keep rule.
[[nodiscard]] std::optional<std::string_view> decision_text(Decision decision);

// The ordering key of a stored first_seen text, the same key the priority order compares.
[[nodiscard]] std::optional<std::int64_t> seen_key(std::string_view text);

} // namespace huntloom::results
