/*
 * Fills the health counts by running one COUNT query per field on the given connection. A query
 * that returns no row counts as zero. The weak count uses its own fixed score cut.
 */
#include "engine/health/system_counts.h"

#include "db/database.h"

#include <string_view>

namespace huntloom::health {

namespace {

// A fixed cut for "weak" in the health counts, not the scan doctor's weak-match threshold.
constexpr double WeakScoreCut = 0.45;

std::int64_t count(db::Connection& conn, std::string_view sql, const db::Params& params = {})
{
    auto row = db::query_one(sql, params, conn);
    return row ? row->at(0).as_int() : 0;
}

} // namespace

SystemCounts read_system_counts(db::Connection& conn)
{
    SystemCounts counts;
    counts.matches = count(conn, "SELECT COUNT(*) FROM job_matches");
    counts.weak_matches = count(conn, "SELECT COUNT(*) FROM job_matches WHERE score < ?", {WeakScoreCut});
    // A company counts once even when both its status and its attention flag qualify, since the OR
    // sits inside one COUNT.
    counts.needs_review = count(
        conn,
        "SELECT COUNT(*) FROM companies WHERE url_status IN "
        "('needs_review', 'not_found', 'blocked', 'unreadable', 'error') OR needs_attention = 1");
    counts.resumes = count(conn, "SELECT COUNT(*) FROM resumes");
    return counts;
}

} // namespace huntloom::health
