/*
 * Turns the list filters into SQL and into in-memory status checks. resolve_status_token maps the
 * newer show value, or the older saved filter when show is absent, to a token. token_keeps then
 * tests a row's track_status against that token. base_query builds the shared SELECT over matches,
 * companies and job contexts, appending each condition together with its bound parameters so that
 * the ? marks and params stay in the same order.
 */
#include "engine/results/list_query.h"

#include "engine/review/review_sessions.h"

#include <array>

namespace huntloom::results {

StatusToken resolve_status_token(const std::optional<std::string>& show, std::string_view saved)
{
    if (!show) {
        if (saved == "saved") {
            return StatusToken::saved;
        }
        if (saved == "interested") {
            // In the older filter, "interested" is an alias of "saved": both keep rows whose
            // track_status is "interested".
            return StatusToken::saved;
        }
        if (saved == "applied") {
            return StatusToken::applied;
        }
        if (saved == "unreviewed") {
            return StatusToken::unreviewed;
        }
        if (saved == "unsaved") {
            return StatusToken::unsaved;
        }
        // An empty or unknown saved value gives none, which keeps every row.
        return StatusToken::none;
    }
    // A given show never falls back to the older filter, not even when it is empty or unknown.
    const std::string& value = *show;
    if (value == "undecided") {
        return StatusToken::undecided;
    }
    if (value == "saved") {
        return StatusToken::saved;
    }
    if (value == "applied") {
        return StatusToken::applied;
    }
    if (value == "rejected") {
        return StatusToken::rejected;
    }
    if (value == "everything") {
        return StatusToken::everything;
    }
    return StatusToken::none;
}

bool token_keeps(StatusToken token, const std::optional<std::string_view>& track_status)
{
    switch (token) {
    case StatusToken::undecided:
    case StatusToken::unsaved:
        // Both tokens keep only a NULL track_status, so an empty string counts as decided here,
        // unlike under unreviewed.
        return !track_status.has_value();
    case StatusToken::saved:
        return track_status == "interested";
    case StatusToken::applied:
        return track_status == "applied";
    case StatusToken::rejected:
        return track_status == "rejected";
    case StatusToken::unreviewed:
        return !track_status.has_value() || track_status->empty();
    case StatusToken::none:
    case StatusToken::everything:
        return true;
    }
    // Reached only for a value outside the enumerators, which keeps the row.
    return true;
}

bool is_context_status(std::string_view value)
{
    static constexpr std::array<std::string_view, 4> Statuses{"full", "partial", "title_keywords_only", "needs_paste"};
    for (std::string_view status : Statuses) {
        if (value == status) {
            return true;
        }
    }
    return false;
}

std::string contains_pattern(std::string_view text)
{
    // For "dev" this gives "%dev%", which matches the text anywhere in the column.
    return "%" + std::string(text) + "%";
}

SqlQuery base_query(std::string_view columns, const BaseQueryOptions& options, bool ordered)
{
    SqlQuery query;
    query.sql = "SELECT ";
    query.sql.append(columns);
    query.sql += " FROM job_matches m JOIN companies c ON c.id = m.company_id LEFT JOIN job_contexts jc";
    if (options.context_status_only) {
        query.sql += " INDEXED BY idx_job_contexts_match_status";
    }
    // WHERE 1=1 lets every later condition begin with AND, whichever of them are present.
    query.sql += " ON jc.job_match_id = m.id WHERE 1=1";
    if (options.location_unclear_lane) {
        query.sql += " AND m.geo_status = 'unresolved' AND m.track_status IS NULL";
    } else {
        // Outside the lane the eligibility fragment gates rows. Inside the lane that gate is
        // replaced by the lane's own condition, not added to it.
        query.sql += review::eligibility_fragment(options.armed, "m");
    }
    if (options.session_id) {
        query.sql += " AND m.id IN (SELECT job_match_id FROM review_session_items WHERE session_id = ?)";
        query.params.emplace_back(*options.session_id);
    }
    if (options.new_only) {
        query.sql += " AND m.is_new = 1";
    }
    if (!options.q.empty()) {
        query.sql += " AND (m.job_title LIKE ? OR c.name LIKE ?)";
        // The pattern is bound twice, title first, matching the two ? marks in order.
        query.params.emplace_back(contains_pattern(options.q));
        query.params.emplace_back(contains_pattern(options.q));
    }
    if (!options.company.empty()) {
        query.sql += " AND c.name LIKE ?";
        query.params.emplace_back(contains_pattern(options.company));
    }
    if (!options.location.empty()) {
        query.sql += " AND m.location LIKE ?";
        query.params.emplace_back(contains_pattern(options.location));
    }
    const std::string& saved = options.saved;
    if (saved == "saved" || saved == "interested") {
        query.sql += " AND m.track_status = 'interested'";
    } else if (saved == "applied") {
        query.sql += " AND m.track_status = 'applied'";
    } else if (saved == "unreviewed") {
        query.sql += " AND (m.track_status IS NULL OR m.track_status = '')";
    } else if (saved == "unsaved") {
        query.sql += " AND m.track_status IS NULL";
    }
    // A min_salary of 0 or below adds no salary condition. With include_unlisted, rows with no
    // stored minimum still pass.
    if (options.min_salary > 0) {
        query.sql +=
            options.include_unlisted ? " AND (m.salary_min >= ? OR m.salary_min IS NULL)" : " AND m.salary_min >= ?";
        query.params.emplace_back(options.min_salary);
    }
    if (ordered) {
        // Ending on m.id gives rows that tie on score and first_seen a fixed order.
        query.sql += " ORDER BY m.score DESC, m.first_seen DESC, m.id ASC";
    }
    return query;
}

} // namespace huntloom::results
