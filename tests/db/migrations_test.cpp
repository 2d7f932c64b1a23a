/*
 * Checks the whole migration path over SQLite files and in-memory databases. A new file must reach
 * version 29 with the expected tables, indexes and columns, and the schema's CHECK and UNIQUE
 * rules must hold. Other tests rerun migrations, upgrade from every older version, meet a newer
 * version, hit a failing step, start from an uninitialised database and miss the schema script.
 * The schema_dump of a freshly migrated database is the reference that upgraded databases must
 * match exactly.
 */
#include "db/migrations.h"
#include "db/schema_probe.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <set>

namespace huntloom::db {
namespace {

// Collects the sqlite_master names of one object type, skipping SQLite's internal sqlite_ objects
// such as automatic indexes for UNIQUE constraints. A set makes comparisons independent of order.
std::set<std::string> names_of(Connection& conn, const char* type)
{
    std::set<std::string> names;
    for (const Row& row :
         query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", {type}, conn)) {
        names.insert(row["name"].as_text());
    }
    return names;
}

TEST(Migrations, FreshFileReachesTheCurrentVersionWithEveryTable)
{
    test::TempDir tmp;
    auto file = tmp.path() / "app.db";
    // init_db returns the version the file ends at.
    EXPECT_EQ(init_db(file, test::schema_script()), 29);

    Connection conn = connect(file);
    const std::set<std::string> expected_tables{
        "schema_version",
        "settings",
        "companies",
        "job_matches",
        "keywords",
        "roles",
        "resumes",
        "documents",
        "runs",
        "confirmed_urls",
        "packs",
        "saved_searches",
        "apply_profile",
        "saved_answers",
        "applications",
        "custom_roles",
        "job_contexts",
        "discovery_batches",
        "company_candidates",
        "discovery_runs",
        "discovery_run_items",
        "discovery_previews",
        "discovery_pairings",
        "candidate_promotions",
        "company_pack_memberships",
        "company_search_overrides",
        "company_aliases",
        "company_collections",
        "collection_companies",
        "pack_update_events",
        "company_source_health",
        "source_health_events",
        "priorities",
        "review_batches",
        "review_sessions",
        "review_session_items",
        "evidence_nuggets"};
    // The set would silently merge a duplicate name, so this count proves the list holds 37
    // distinct tables.
    EXPECT_EQ(expected_tables.size(), 37u);
    // Exact equality means an extra table fails the test just as a missing one does.
    EXPECT_EQ(names_of(conn, "table"), expected_tables);

    auto indexes = names_of(conn, "index");
    // Indexes are checked only for presence; other indexes may exist.
    for (const char* index :
         {"idx_applications_job",
          "idx_job_contexts_status",
          "idx_matches_pipeline",
          "idx_matches_score",
          "idx_companies_favorite",
          "idx_discovery_batches_created",
          "idx_candidates_batch_status",
          "idx_candidates_batch_disposition",
          "idx_candidates_normalized",
          "idx_candidates_fit",
          "idx_runs_batch_created",
          "idx_run_items_status",
          "idx_previews_expiry",
          "idx_pairings_expiry",
          "idx_companies_discovery_candidate",
          "idx_roles_origin",
          "idx_packs_active",
          "idx_memberships_pack",
          "idx_memberships_company",
          "idx_aliases_normalized",
          "idx_collections_name",
          "idx_collection_companies_company",
          "idx_overrides_state",
          "idx_source_health_state",
          "idx_source_events_company",
          "idx_priorities_kind_value",
          "idx_priorities_company",
          "idx_matches_discovered_run",
          "idx_one_legacy_batch",
          "idx_review_batches_created",
          "idx_one_active_review_session",
          "idx_review_sessions_batch",
          "idx_review_items_match",
          "idx_evidence_nuggets_updated",
          "idx_job_contexts_match_status"}) {
        EXPECT_TRUE(indexes.count(index)) << index;
    }
    // Columns that later steps add to older tables.
    for (auto [table, column] :
         {std::pair{"companies", "name_locked"},
          {"companies", "favorite"},
          {"job_matches", "geo_status"},
          {"job_matches", "discovered_run_id"},
          {"confirmed_urls", "origin"},
          {"review_sessions", "paused_at"},
          {"packs", "version"},
          {"runs", "report_json"}}) {
        EXPECT_TRUE(column_exists(conn, table, column)) << table << "." << column;
    }
}

TEST(Migrations, TheChecksAndUniqueRulesHold)
{
    Connection conn = test::migrated_db();
    // Each statement breaks one rule: a status outside the allowed set, an apply_profile id other
    // than those allowed, sectors_json that is not JSON, and a scan batch with no run.
    EXPECT_THROW(execute("INSERT INTO runs (status) VALUES ('stopped')", {}, conn), Error);
    EXPECT_THROW(execute("INSERT INTO apply_profile (id) VALUES (2)", {}, conn), Error);
    EXPECT_THROW(
        execute("INSERT INTO discovery_batches (label, sectors_json) VALUES ('x', 'not json')", {}, conn), Error);
    EXPECT_THROW(
        execute("INSERT INTO review_batches (run_id, label, source_kind) VALUES (NULL, 'x', 'scan')", {}, conn), Error);

    execute("INSERT INTO review_batches (label, source_kind) VALUES ('Earlier matches', 'legacy')", {}, conn);
    // idx_one_legacy_batch allows only one legacy batch.
    EXPECT_THROW(
        execute("INSERT INTO review_batches (label, source_kind) VALUES ('Again', 'legacy')", {}, conn), Error);

    execute("INSERT INTO review_sessions (batch_id, size_mode, total_count) VALUES (1, '30', 5)", {}, conn);
    // A second unfinished session for batch 1 is refused, while the paused one below is accepted.
    EXPECT_THROW(
        execute("INSERT INTO review_sessions (batch_id, size_mode, total_count) VALUES (1, 'all', 5)", {}, conn),
        Error);
    execute(
        "INSERT INTO review_sessions (batch_id, size_mode, total_count, status) VALUES (1, '60', 5, 'paused')",
        {},
        conn);

    execute("INSERT OR IGNORE INTO keywords (text, kind) VALUES ('Data Analyst', 'title')", {}, conn);
    // write() reports the change count, and an ignored duplicate shows 0.
    EXPECT_EQ(
        write("INSERT OR IGNORE INTO keywords (text, kind) VALUES ('Data Analyst', 'title')", {}, conn).changes, 0);
    EXPECT_EQ(query("SELECT id FROM keywords", {}, conn).size(), 1u);
    execute("INSERT INTO custom_roles (name, data) VALUES ('Barista', '{}')", {}, conn);
    // Custom role names are unique regardless of case.
    EXPECT_THROW(execute("INSERT INTO custom_roles (name, data) VALUES ('BARISTA', '{}')", {}, conn), Error);
}

TEST(Migrations, RunningAgainChangesNothing)
{
    test::TempDir tmp;
    auto file = tmp.path() / "app.db";
    ASSERT_EQ(init_db(file, test::schema_script()), 29);
    std::string before;
    {
        Connection conn = connect(file);
        before = test::schema_dump(conn);
    }
    EXPECT_EQ(init_db(file, test::schema_script()), 29);
    Connection conn = connect(file);
    EXPECT_EQ(test::schema_dump(conn), before);
    // Rerunning keeps schema_version at a single row.
    EXPECT_EQ(query("SELECT version FROM schema_version", {}, conn).size(), 1u);
}

TEST(Migrations, EveryOlderVersionUpgradesToTheSameSchema)
{
    Connection fresh = test::migrated_db();
    const std::string expected = test::schema_dump(fresh);
    // For each older version, a company and match are added, the database is upgraded, and the
    // dump must equal the fresh one with the match kept.
    for (int version = 1; version < CurrentVersion; ++version) {
        Connection conn = test::db_at_version(version);
        ASSERT_EQ(get_version(conn), version);
        auto company = test::add_company(conn, "Acme " + std::to_string(version));
        test::add_match(conn, company, "Engineer", 3, "interested");
        EXPECT_EQ(migrate(conn, test::schema_script()), CurrentVersion) << "from " << version;
        EXPECT_EQ(test::schema_dump(conn), expected) << "from " << version;
        EXPECT_EQ(query("SELECT 1 FROM job_matches", {}, conn).size(), 1u) << "from " << version;
    }
}

TEST(Migrations, ANewerDatabaseIsLeftAlone)
{
    Connection conn = test::migrated_db();
    // Version 30 is beyond what the steps know.
    set_version(conn, 30);
    std::string before = test::schema_dump(conn);
    // migrate returns the stored version and changes nothing.
    EXPECT_EQ(migrate(conn, test::schema_script()), 30);
    EXPECT_EQ(get_version(conn), 30);
    EXPECT_EQ(test::schema_dump(conn), before);
}

TEST(Migrations, AFailingStepLeavesTheStoredVersionAndNothingElseChanged)
{
    test::TempDir tmp;
    auto file = tmp.path() / "app.db";
    {
        Connection conn = connect(file);
        ASSERT_EQ(migrate_to(conn, 20, test::schema_script()), 20);
        // Steps 21 to 25 would succeed; 26 fails loudly on a missing review_sessions table.
        conn.exec_script("DROP TABLE review_session_items; DROP TABLE review_sessions;");
        // The failure rolls back steps 21 to 25 as well, so the upgrade lands as a single unit.
        EXPECT_THROW(migrate(conn, test::schema_script()), Error);
        // The failure leaves no transaction open.
        EXPECT_FALSE(conn.in_transaction());
    }
    Connection conn = connect(file);
    EXPECT_EQ(get_version(conn), 20);
    EXPECT_FALSE(column_exists(conn, "job_matches", "seen_count")) << "step 22 must have been rolled back";
    EXPECT_FALSE(table_exists(conn, "evidence_nuggets")) << "step 23 must have been rolled back";
}

TEST(Migrations, UninitialisedDatabaseHasNoVersion)
{
    Connection conn = connect(std::string(MemoryPath));
    // A missing schema_version table and an empty one both give nullopt.
    EXPECT_EQ(get_version(conn), std::nullopt);
    conn.exec_script("CREATE TABLE schema_version (version INTEGER)");
    EXPECT_EQ(get_version(conn), std::nullopt);
    // From nothing, migrate builds the whole schema.
    EXPECT_EQ(migrate(conn, test::schema_script()), 29);
}

TEST(Migrations, MissingSchemaScriptIsReportedNotHalfApplied)
{
    test::TempDir empty_resources;
    Connection conn = connect(std::string(MemoryPath));
    // With an empty resources directory the script is missing, so migrate throws and leaves no
    // version behind.
    EXPECT_THROW(migrate(conn, schema_script_in(empty_resources.path())), Error);
    EXPECT_EQ(get_version(conn), std::nullopt);
    // An upgrade needs a schema to start from and never creates one.
    EXPECT_THROW(upgrade(conn), Error);
    EXPECT_EQ(get_version(conn), std::nullopt);

    // Once the script has built a schema, upgrade alone takes it to CurrentVersion.
    ASSERT_EQ(migrate_to(conn, 20, test::schema_script()), 20);
    EXPECT_EQ(upgrade(conn), CurrentVersion);
}

} // namespace
} // namespace huntloom::db
