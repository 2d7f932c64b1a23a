/*
 * Deletes stale job matches with one DELETE, adding the active-session exclusion only where the
 * review tables exist.
 */
#include "db/purge.h"

#include "db/schema_probe.h"

#include <string>

namespace huntloom::db {

std::int64_t purge_old_matches(int days, Connection& conn)
{
    std::string sql = "DELETE FROM job_matches"
                      " WHERE last_seen < datetime('now', ?)"
                      " AND (track_status IS NULL OR track_status = 'rejected')";
    // Databases older than the review sessions have no session to protect.
    if (table_exists(conn, "review_sessions")) {
        sql += " AND id NOT IN (SELECT i.job_match_id FROM review_session_items i"
               " JOIN review_sessions s ON s.id = i.session_id WHERE s.status = 'active')";
    }
    // Example: days 30 binds '-30 days', so the cutoff is datetime('now', '-30 days').
    return execute(sql, {"-" + std::to_string(days) + " days"}, conn);
}

} // namespace huntloom::db
