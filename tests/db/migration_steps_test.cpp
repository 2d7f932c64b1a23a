// Upgrade behaviour of individual steps: their backfills and rebuilds on databases as older
// releases left them, and that running a step a second time changes nothing.

#include "db/migrations.h"
#include "db/schema_probe.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace huntloom::db {
namespace {

// Finds the step with the given version in the three step ranges and applies only that step inside
// a transaction. This is how a test reruns a step on a database that has already passed it.
void run_step(Connection& conn, int version)
{
    for (auto range : {migration_steps_v02_v14(), migration_steps_v15_v28(), migration_steps_v29()}) {
        for (const MigrationStep& step : range) {
            if (step.version == version) {
                transaction(conn, [&] { step.apply(conn); });
                return;
            }
        }
    }
    // FAIL() returns from this helper only; the calling test goes on with a recorded failure.
    FAIL() << "no step " << version;
}

// Wrapping the SQL as a subquery lets any single SELECT be counted. The SQL must therefore carry
// no trailing semicolon.
std::int64_t count(Connection& conn, const std::string& sql, const Params& params = {})
{
    return query_one("SELECT count(*) AS n FROM (" + sql + ")", params, conn).value()["n"].as_int();
}

TEST(MigrationSteps, V9DerivesPipelineStagesFromTrackStatus)
{
    Connection conn = test::db_at_version(8);
    auto company = test::add_company(conn, "Acme");
    // Expected mapping: interested becomes Saved, applied becomes Applied, rejected becomes
    // Rejected, an unknown status such as "maybe" falls back to Saved, and a match with no status
    // stays NULL.
    auto saved = test::add_match(conn, company, "a", 0, "interested");
    auto applied = test::add_match(conn, company, "b", 0, "applied");
    auto rejected = test::add_match(conn, company, "c", 0, "rejected");
    auto other = test::add_match(conn, company, "d", 0, "maybe");
    auto open = test::add_match(conn, company, "e");
    // migrate_to moves the database from version 8 to 9 only.
    migrate_to(conn, 9, test::schema_script());

    const std::pair<std::int64_t, Value> expected[] = {
        {saved, "Saved"}, {applied, "Applied"}, {rejected, "Rejected"}, {other, "Saved"}, {open, Value()}};
    for (const auto& [id, stage] : expected) {
        EXPECT_EQ(
            query_one("SELECT pipeline_status FROM job_matches WHERE id = ?", {id}, conn).value()["pipeline_status"],
            stage);
    }
}

TEST(MigrationSteps, V12ToleratesAKindColumnThatIsAlreadyThere)
{
    Connection conn = test::db_at_version(11);
    // The column is added by hand before step 12 runs. The upgrade must still reach CurrentVersion
    // and leave the filters column in place.
    conn.exec_script("ALTER TABLE saved_searches ADD COLUMN kind TEXT NOT NULL DEFAULT 'location'");
    EXPECT_EQ(migrate(conn, test::schema_script()), CurrentVersion);
    EXPECT_TRUE(column_exists(conn, "saved_searches", "filters"));
}

TEST(MigrationSteps, V17KeepsHandAddedCompaniesInScope)
{
    Connection conn = test::db_at_version(16);
    execute("INSERT INTO packs (key, name) VALUES ('tech', 'Tech')", {}, conn);
    auto in_pack = test::add_company(conn, "Packed");
    // pack_id 1 is the pack inserted just above, the first row in packs.
    execute("UPDATE companies SET pack_id = 1 WHERE id = ?", {in_pack}, conn);
    auto by_hand = test::add_company(conn, "Mine");
    migrate_to(conn, 17, test::schema_script());

    // The old pack_id becomes a membership row.
    EXPECT_EQ(count(conn, "SELECT * FROM company_pack_memberships WHERE company_id = ? AND pack_id = 1", {in_pack}), 1);
    // The company with no pack gets an include override so it stays searched. The total of 1 shows
    // the packed company gets none.
    EXPECT_EQ(
        count(conn, "SELECT * FROM company_search_overrides WHERE company_id = ? AND state = 'include'", {by_hand}), 1);
    EXPECT_EQ(count(conn, "SELECT * FROM company_search_overrides"), 1);

    std::string before = test::schema_dump(conn);
    // Rerunning step 17 adds no memberships or overrides and leaves the schema unchanged.
    run_step(conn, 17);
    EXPECT_EQ(count(conn, "SELECT * FROM company_pack_memberships"), 1);
    EXPECT_EQ(count(conn, "SELECT * FROM company_search_overrides"), 1);
    EXPECT_EQ(test::schema_dump(conn), before);
}

TEST(MigrationSteps, V18SeedsOneHealthRowPerCompany)
{
    Connection conn = test::db_at_version(17);
    auto confident = test::add_company(conn, "Confident");
    auto flagged = test::add_company(conn, "Flagged");
    auto unchecked = test::add_company(conn, "Unchecked");
    execute(
        "UPDATE companies SET url_status = 'confident', career_url = 'https://x.example/jobs', "
        "last_checked = '2026-01-01 10:00:00' WHERE id IN (?, ?)",
        {confident, flagged},
        conn);
    execute("UPDATE companies SET needs_attention = 1 WHERE id = ?", {flagged}, conn);
    migrate_to(conn, 18, test::schema_script());

    struct Expected
    {
        std::int64_t id;
        const char* state;
        Value reason;
        Value last_success;
        const char* confidence;
    };
    // A confident URL becomes healthy with high confidence and its last_checked as the last
    // success. needs_attention turns it into needs_review with reason legacy_attention. A company
    // never checked is needs_review with low confidence and no success time.
    const Expected rows[] = {
        {confident, "healthy", Value(), "2026-01-01 10:00:00", "high"},
        {flagged, "needs_review", "legacy_attention", "2026-01-01 10:00:00", "high"},
        {unchecked, "needs_review", Value(), Value(), "low"},
    };
    for (const auto& e : rows) {
        auto row = query_one("SELECT * FROM company_source_health WHERE company_id = ?", {e.id}, conn);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ((*row)["state"].as_text(), e.state);
        EXPECT_EQ((*row)["reason_code"], e.reason);
        EXPECT_EQ((*row)["last_success_at"], e.last_success);
        EXPECT_EQ((*row)["confidence"].as_text(), e.confidence);
    }
}

TEST(MigrationSteps, V19TurnsFavouritesIntoCompanyPrioritiesInNameOrder)
{
    Connection conn = test::db_at_version(18);
    auto zeta = test::add_company(conn, "Zeta");
    auto alpha = test::add_company(conn, "Alpha");
    test::add_company(conn, "Plain");
    // Plain is not a favourite, so exactly two priorities are expected.
    execute("UPDATE companies SET favorite = 1 WHERE id IN (?, ?)", {zeta, alpha}, conn);
    migrate_to(conn, 19, test::schema_script());
    // Rerunning step 19 must not add duplicate priorities.
    run_step(conn, 19);

    auto rows = query("SELECT value, company_id, position FROM priorities ORDER BY position", {}, conn);
    ASSERT_EQ(rows.size(), 2u);
    // Positions follow name order: Alpha comes first although Zeta was created first.
    EXPECT_EQ(rows[0]["value"].as_text(), "Alpha");
    EXPECT_EQ(rows[1]["company_id"].as_int(), zeta);
}

TEST(MigrationSteps, V20CreatesTheLegacyBatchOnlyForUnstampedMatches)
{
    Connection empty = test::db_at_version(19);
    // With no matches, no legacy batch is created.
    migrate_to(empty, 20, test::schema_script());
    EXPECT_EQ(count(empty, "SELECT * FROM review_batches"), 0);

    Connection conn = test::db_at_version(19);
    test::add_match(conn, test::add_company(conn, "Acme"), "Engineer");
    migrate_to(conn, 20, test::schema_script());
    // The rerun must not add a second legacy batch, so exactly one remains.
    run_step(conn, 20);
    auto batches = query("SELECT label, source_kind, run_id FROM review_batches", {}, conn);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["label"].as_text(), "Earlier matches");
    EXPECT_EQ(batches[0]["source_kind"].as_text(), "legacy");
    EXPECT_TRUE(batches[0]["run_id"].is_null());
}

TEST(MigrationSteps, V21AndV24MoveNoPostingsOutOfTheReviewQueue)
{
    Connection conn = test::db_at_version(20);
    auto quiet = test::add_company(conn, "Quiet");
    auto down = test::add_company(conn, "Down");
    auto iso = test::add_company(conn, "Iso");
    execute("UPDATE companies SET needs_attention = 1 WHERE id IN (?, ?)", {quiet, down}, conn);
    execute(
        "INSERT INTO company_source_health (company_id, state, reason_code, last_checked_at)"
        " VALUES (?, 'needs_review', 'no_postings', '2026-02-01 08:00:00')",
        {quiet},
        conn);
    execute(
        "INSERT INTO company_source_health (company_id, state) VALUES (?, 'temporarily_unreachable')", {down}, conn);
    execute(
        "INSERT INTO company_source_health (company_id, state, next_check_at) VALUES (?, 'healthy', "
        "'2030-01-02T03:04:05')",
        {iso},
        conn);
    // Steps 21 to 24 run here in one upgrade.
    migrate_to(conn, 24, test::schema_script());

    auto health = [&](std::int64_t id) {
        return query_one("SELECT * FROM company_source_health WHERE company_id = ?", {id}, conn).value();
    };
    // A needs_review row with reason no_postings becomes its own no_postings state, and its
    // last_checked_at is copied into last_success_at.
    EXPECT_EQ(health(quiet)["state"].as_text(), "no_postings");
    EXPECT_EQ(health(quiet)["last_success_at"].as_text(), "2026-02-01 08:00:00");
    EXPECT_FALSE(health(quiet)["next_check_at"].is_null());
    EXPECT_FALSE(health(down)["next_check_at"].is_null());
    // The ISO timestamp with a 'T' is rewritten in the space-separated form.
    EXPECT_EQ(health(iso)["next_check_at"].as_text(), "2030-01-02 03:04:05");
    // needs_attention is cleared on every company.
    EXPECT_EQ(count(conn, "SELECT * FROM companies WHERE needs_attention = 1"), 0);

    // Sources that listed nothing are visited by the next scan again.
    migrate_to(conn, 27, test::schema_script());
    EXPECT_TRUE(health(quiet)["next_check_at"].is_null());
}

TEST(MigrationSteps, V25KeepsOverridesAndThenAcceptsManualCheck)
{
    Connection conn = test::db_at_version(24);
    auto a = test::add_company(conn, "A");
    auto b = test::add_company(conn, "B");
    auto c = test::add_company(conn, "C");
    execute("INSERT INTO company_search_overrides (company_id, state) VALUES (?, 'include')", {a}, conn);
    execute(
        "INSERT INTO company_search_overrides (company_id, state, updated_at) VALUES (?, 'exclude', '2026-01-01 "
        "00:00:00')",
        {b},
        conn);
    // Before step 25 the state check rejects manual_check.
    EXPECT_THROW(
        execute("UPDATE company_search_overrides SET state = 'manual_check' WHERE company_id = ?", {a}, conn), Error);
    migrate_to(conn, 25, test::schema_script());
    // Rerunning step 25 keeps the overrides as well.
    run_step(conn, 25);

    EXPECT_EQ(
        query_one("SELECT state FROM company_search_overrides WHERE company_id = ?", {a}, conn)
            .value()["state"]
            .as_text(),
        "include");
    auto excluded =
        query_one("SELECT state, updated_at FROM company_search_overrides WHERE company_id = ?", {b}, conn).value();
    EXPECT_EQ(excluded["state"].as_text(), "exclude");
    // The rebuild keeps each override's state and its updated_at.
    EXPECT_EQ(excluded["updated_at"].as_text(), "2026-01-01 00:00:00");
    execute(
        "INSERT OR REPLACE INTO company_search_overrides (company_id, state) VALUES (?, 'manual_check')", {c}, conn);
    // The rebuilt table still belongs to its company.
    execute("DELETE FROM companies WHERE id = ?", {a}, conn);
    // B's exclude and C's manual_check are left, so A's override went with A.
    EXPECT_EQ(count(conn, "SELECT * FROM company_search_overrides"), 2);
}

TEST(MigrationSteps, V26KeepsEverySessionItemAndId)
{
    Connection conn = test::db_at_version(25);
    auto company = test::add_company(conn, "Acme");
    auto run = execute("INSERT INTO runs (trigger) VALUES ('manual')", {}, conn);
    auto batch = execute("INSERT INTO review_batches (run_id, label) VALUES (?, 'Scan')", {run}, conn);
    execute(
        "INSERT INTO review_sessions (id, batch_id, size_mode, total_count, status) VALUES (7, ?, '30', 2, "
        "'completed')",
        {batch},
        conn);
    execute(
        "INSERT INTO review_sessions (id, batch_id, size_mode, total_count) VALUES (9, ?, 'all', 2)", {batch}, conn);
    for (int i = 0; i < 2; ++i) {
        auto match = test::add_match(conn, company, "job" + std::to_string(i));
        // Each match appears in both sessions at the same position, giving four items.
        execute("INSERT INTO review_session_items VALUES (7, ?, ?)", {match, i}, conn);
        execute("INSERT INTO review_session_items VALUES (9, ?, ?)", {match, i}, conn);
    }
    migrate_to(conn, 26, test::schema_script());

    EXPECT_EQ(count(conn, "SELECT * FROM review_session_items"), 4);
    EXPECT_EQ(count(conn, "SELECT * FROM review_sessions WHERE id IN (7, 9)"), 2);
    // The temporary _old tables used for the rebuild are dropped.
    EXPECT_FALSE(table_exists(conn, "review_sessions_old"));
    EXPECT_FALSE(table_exists(conn, "review_session_items_old"));
    // After step 26 a session can be paused with a paused_at time.
    execute("UPDATE review_sessions SET status = 'paused', paused_at = datetime('now') WHERE id = 9", {}, conn);

    std::string before = test::schema_dump(conn);
    // Rerunning step 26 on a database with a paused session changes no schema.
    run_step(conn, 26);
    EXPECT_EQ(test::schema_dump(conn), before);
    // Items still follow their session.
    execute("DELETE FROM review_sessions WHERE id = 7", {}, conn);
    // Deleting session 7 removes its two items and leaves those of session 9.
    EXPECT_EQ(count(conn, "SELECT * FROM review_session_items"), 2);
}

TEST(MigrationSteps, LateStepsRunTwiceWithoutChange)
{
    Connection conn = test::migrated_db();
    std::string before = test::schema_dump(conn);
    // Every step from 12 up to CurrentVersion is reapplied to a current database; earlier steps
    // are not rerun here.
    for (int version = 12; version <= CurrentVersion; ++version) {
        run_step(conn, version);
    }
    EXPECT_EQ(test::schema_dump(conn), before);
}

} // namespace
} // namespace huntloom::db
