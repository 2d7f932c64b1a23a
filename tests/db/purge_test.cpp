/*
 * Checks that purge_old_matches deletes old job matches that are undecided or rejected and returns
 * how many it removed. Matches marked interested or applied stay however old, and so does any
 * match held by an active review session. Rows that depend on a deleted match go with it.
 * add_session_with builds the run, batch and session chain that ties a match to a session of a
 * chosen status. A second case runs the purge on a database migrated only to version 19.
 */
#include "db/purge.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace huntloom::db {
namespace {

bool exists(Connection& conn, std::int64_t match)
{
    return query_one("SELECT 1 FROM job_matches WHERE id = ?", {match}, conn).has_value();
}

// Each insert's returned value is bound as the parent id of the next row: run to batch, batch to
// session. The match then goes into the session as its only item, at position 0. The session id is
// returned.
std::int64_t add_session_with(Connection& conn, std::int64_t match, const char* status)
{
    auto run = execute("INSERT INTO runs (trigger, status) VALUES ('manual', 'done')", {}, conn);
    auto batch = execute("INSERT INTO review_batches (run_id, label) VALUES (?, 'Scan')", {run}, conn);
    auto session = execute(
        "INSERT INTO review_sessions (batch_id, size_mode, total_count, status) VALUES (?, '30', 1, ?)",
        {batch, status},
        conn);
    execute(
        "INSERT INTO review_session_items (session_id, job_match_id, initial_position) VALUES (?, ?, 0)",
        {session, match},
        conn);
    return session;
}

TEST(PurgeOldMatches, RemovesOnlyOldUndecidedOrRejectedMatches)
{
    Connection conn = test::migrated_db();
    auto company = test::add_company(conn, "Acme");
    // Both decided matches are 90 days old, past the 30-day cutoff, so only their decisions can
    // keep them; a rejected decision (next but one) does not.
    auto saved = test::add_match(conn, company, "saved", 90, "interested");
    auto applied = test::add_match(conn, company, "applied", 90, "applied");
    auto old_rejected = test::add_match(conn, company, "old-rejected", 31, "rejected");
    auto old_open = test::add_match(conn, company, "old-open", 31);
    auto recent = test::add_match(conn, company, "recent", 29);
    // Both matches are old and undecided and differ only in the status of the session that holds
    // them: active keeps a match, paused does not.
    auto in_active = test::add_match(conn, company, "in-active-session", 90);
    auto in_paused = test::add_match(conn, company, "in-paused-session", 90);
    add_session_with(conn, in_active, "active");
    add_session_with(conn, in_paused, "paused");
    // A dependent row of a match that will be purged, checked below to be gone.
    execute("INSERT INTO job_contexts (job_match_id) VALUES (?)", {old_open}, conn);

    // The three removed are old_rejected, old_open and in_paused; the 29-day match is inside the
    // 30-day window.
    EXPECT_EQ(purge_old_matches(30, conn), 3);
    EXPECT_TRUE(exists(conn, saved));
    EXPECT_TRUE(exists(conn, applied));
    EXPECT_TRUE(exists(conn, recent));
    EXPECT_TRUE(exists(conn, in_active));
    EXPECT_FALSE(exists(conn, old_rejected));
    EXPECT_FALSE(exists(conn, old_open));
    EXPECT_FALSE(exists(conn, in_paused));
    // The deleted matches took their dependent rows with them.
    EXPECT_EQ(query("SELECT 1 FROM job_contexts", {}, conn).size(), 0u);
    // The one item left is the active session's; the paused session's item went with its match.
    EXPECT_EQ(query("SELECT 1 FROM review_session_items", {}, conn).size(), 1u);
}

TEST(PurgeOldMatches, WorksOnDatabasesOlderThanReviewSessions)
{
    // By the test's name this version predates review sessions, so the purge must run without
    // those tables. The 40-day match goes, the 1-day one stays, and the count is 1.
    Connection conn = test::db_at_version(19);
    auto company = test::add_company(conn, "Acme");
    test::add_match(conn, company, "old", 40);
    auto kept = test::add_match(conn, company, "new", 1);
    EXPECT_EQ(purge_old_matches(30, conn), 1);
    EXPECT_TRUE(exists(conn, kept));
}

} // namespace
} // namespace huntloom::db
