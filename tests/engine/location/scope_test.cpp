/*
 * Tests how saving location settings reclassifies stored job matches and prunes review-session
 * links, along with the one-time backfill and its background runner. Helpers insert job_matches
 * rows and a review batch, session and ordered items through plain SQL, then read back geo_status
 * and geo_reason. save_location_and_reconcile works inside the caller's transaction, calls a
 * healer callback once after pruning, and leaves commit or rollback to the caller. run_backfill
 * classifies only rows whose geo_status is NULL and then sets an armed marker, so later runs
 * report already. BackfillRunner runs the backfill on its own thread, and a second runner is
 * refused while the first still runs.
 */
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/location/scope.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace huntloom::location {
namespace {

// An empty, function-local static table, so no place widens into a metro area.
const MetroTable& no_metros()
{
    static const MetroTable table;
    return table;
}

// A nullptr status is written as SQL NULL, so a row stays unclassified unless a geo_status is
// given. The value db::execute returns is used by the tests as the new row's id.
std::int64_t insert_match(
    db::Connection& conn,
    std::int64_t company,
    const std::string& title,
    const std::string& url,
    const std::optional<std::string>& location,
    const char* track_status = nullptr,
    const char* geo_status = nullptr)
{
    return db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, location, track_status, geo_status)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        {company,
         title,
         url,
         location,
         track_status == nullptr ? db::Value() : db::Value(track_status),
         geo_status == nullptr ? db::Value() : db::Value(geo_status)},
        conn);
}

// Creates one batch and one session whose total_count is the number of matches. Each match is then
// linked in list order, with its index as initial_position.
std::int64_t open_session(db::Connection& conn, const std::vector<std::int64_t>& matches)
{
    std::int64_t batch =
        db::execute("INSERT INTO review_batches (label, source_kind) VALUES ('old', 'legacy')", {}, conn);
    std::int64_t session = db::execute(
        "INSERT INTO review_sessions (batch_id, size_mode, total_count) VALUES (?, 'all', ?)",
        {batch, static_cast<std::int64_t>(matches.size())},
        conn);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        db::execute(
            "INSERT INTO review_session_items (session_id, job_match_id, initial_position) VALUES (?, ?, ?)",
            {session, matches[i], static_cast<std::int64_t>(i)},
            conn);
    }
    return session;
}

// to_text on a NULL geo_reason gives empty text, which is why a row left untouched reads as
// "eligible/".
std::string geo_of(db::Connection& conn, std::int64_t id)
{
    auto row = db::query_one("SELECT geo_status, geo_reason FROM job_matches WHERE id = ?", {id}, conn);
    return row->at(0).to_text() + "/" + row->at(1).to_text();
}

// Reads column 0 of the single row the query returns, as an integer.
std::int64_t count(db::Connection& conn, std::string_view sql)
{
    return db::query_one(sql, {}, conn)->at(0).as_int();
}

// Denver becomes eligible/city and both Boston rows become ineligible. Only the undecided Boston
// row, which has no track_status, loses its session link, while the "interested" one keeps it. The
// row with a NULL location gets a location recovered from its title and URL. Every call here runs
// inside an outer transaction.
TEST(SaveLocationAndReconcile, ReclassifiesEveryRowInTheCallersTransaction)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    std::int64_t denver =
        insert_match(conn, acme, "Analyst", "https://acme.example/1", "Denver, CO", nullptr, "ineligible");
    std::int64_t boston =
        insert_match(conn, acme, "Planner", "https://acme.example/2", "Boston, MA", nullptr, "eligible");
    std::int64_t saved =
        insert_match(conn, acme, "Buyer", "https://acme.example/3", "Boston, MA", "interested", "eligible");
    std::int64_t titled = insert_match(conn, acme, "Nurse - Denver", "https://acme.example/denver/4", std::nullopt);
    std::int64_t session = open_session(conn, {denver, boston, saved});

    ReconcileResult result;
    int heals = 0;
    // The healer checks that it runs while the caller's transaction is still open.
    auto count_heals = [&](db::Connection& c) {
        ++heals;
        EXPECT_TRUE(c.in_transaction()); // heals inside the same transaction as the pruning
    };
    {
        db::Transaction outer(conn);
        result = save_location_and_reconcile(
            nlohmann::json{{"mode", "both"}, {"cities", {"Denver, CO", "remote"}}}, count_heals, conn, no_metros());
        // The transaction is still open after the call, showing the function did not commit.
        EXPECT_TRUE(conn.in_transaction()); // never commits on its own
        outer.commit();
    }
    // All four rows count as reclassified, including the one whose location started as NULL.
    EXPECT_EQ(result.reclassified, 4);
    EXPECT_EQ(result.session_items_removed, 1);
    EXPECT_EQ(heals, 1);
    EXPECT_EQ(geo_of(conn, denver), "eligible/city");
    EXPECT_EQ(geo_of(conn, boston), "ineligible/outside_scope");
    EXPECT_EQ(geo_of(conn, saved), "ineligible/outside_scope");
    EXPECT_EQ(geo_of(conn, titled), "eligible/city");

    auto recovered = db::query_one(
        "SELECT job_title, location, location_source, location_confidence, track_status FROM job_matches WHERE id = ?",
        {titled},
        conn);
    // Recovery takes " - Denver" off the title and stores it as the location, with source
    // title_url and confidence low. track_status is left NULL.
    EXPECT_EQ((*recovered)["job_title"].to_text(), "Nurse");
    EXPECT_EQ((*recovered)["location"].to_text(), "Denver");
    EXPECT_EQ((*recovered)["location_source"].to_text(), "title_url");
    EXPECT_EQ((*recovered)["location_confidence"].to_text(), "low");
    EXPECT_TRUE((*recovered)["track_status"].is_null());

    // The decided match keeps its link and nothing is deleted or decided.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM job_matches"), 4);
    EXPECT_EQ(
        count(conn, "SELECT COUNT(*) FROM review_session_items WHERE job_match_id = " + std::to_string(saved)), 1);
    // total_count stays 3 even though one item was removed.
    EXPECT_EQ(count(conn, "SELECT total_count FROM review_sessions WHERE id = " + std::to_string(session)), 3);
    // The stored setting keeps "Denver, CO" and drops the "remote" entry.
    EXPECT_EQ(db::get_setting("location", conn)["cities"], nlohmann::json({"Denver, CO"}));
}

// outer is destroyed without commit, and the test expects every write undone: the geo_reason is
// empty again, the link is still there, and no location setting exists.
TEST(SaveLocationAndReconcile, CallerRollbackUndoesEverything)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    std::int64_t boston =
        insert_match(conn, acme, "Planner", "https://acme.example/2", "Boston, MA", nullptr, "eligible");
    open_session(conn, {boston});
    {
        db::Transaction outer(conn);
        // An empty healer is accepted.
        save_location_and_reconcile(nlohmann::json{{"cities", {"Denver"}}}, {}, conn, no_metros());
    }
    EXPECT_EQ(geo_of(conn, boston), "eligible/");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM review_session_items"), 1);
    EXPECT_TRUE(db::get_setting("location", conn).is_null());
}

// 1203 rows, more than one page by this test's name, so a result that stopped after the first page
// would fall short of the count. No outer transaction is opened here.
TEST(SaveLocationAndReconcile, PagesThroughMoreThanOnePage)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    std::vector<db::Params> rows;
    for (int i = 0; i < 1203; ++i) {
        rows.push_back({acme, "Role " + std::to_string(i), "https://acme.example/" + std::to_string(i), "Paris"});
    }
    db::executemany("INSERT INTO job_matches (company_id, job_title, url, location) VALUES (?, ?, ?, ?)", rows, conn);
    ReconcileResult result = save_location_and_reconcile(nlohmann::json{{"cities", {"Paris"}}}, {}, conn, no_metros());
    EXPECT_EQ(result.reclassified, 1203);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM job_matches WHERE geo_status = 'eligible'"), 1203);
}

// The folded row's title and URL would recover "Nurse" at "Denver". That matches an existing row
// whose URL differs only by a trailing slash, so the recovery is undone. The title stays intact
// and the location stays NULL, and with no places the blank location yields recall_no_profile.
TEST(ClassifyStoredRow, UndoesRecoveryThatWouldDuplicateAnotherRow)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    insert_match(conn, acme, "Nurse", "https://acme.example/denver/4/", "Denver");
    std::int64_t folded = insert_match(conn, acme, "Nurse - Denver", "https://acme.example/denver/4", std::nullopt);
    GeoContext context(LocationSettings{}, no_metros());
    auto row = db::query_one(
        "SELECT id, company_id, job_title, url, location, location_source, location_confidence FROM job_matches"
        " WHERE id = ?",
        {folded},
        conn);
    ASSERT_TRUE(classify_stored_row(*row, context, conn, false));
    auto after = db::query_one("SELECT job_title, location, geo_reason FROM job_matches WHERE id = ?", {folded}, conn);
    EXPECT_EQ((*after)["job_title"].to_text(), "Nurse - Denver");
    EXPECT_TRUE((*after)["location"].is_null());
    EXPECT_EQ((*after)["geo_reason"].to_text(), "recall_no_profile");
}

// With an Ohio profile, Columbus passes by state and Austin is refused, so its session link is
// pruned. fresh already had a geo_status, so it is skipped: it keeps an empty reason and its link.
TEST(RunBackfill, ClassifiesOnlyNullRowsThenArms)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    db::set_setting("location", nlohmann::json{{"cities", {"Ohio"}}}, conn);
    std::int64_t columbus = insert_match(conn, acme, "Analyst", "https://acme.example/1", "Columbus, OH");
    std::int64_t austin = insert_match(conn, acme, "Planner", "https://acme.example/2", "Austin, TX");
    // A scan (or an earlier, interrupted pass) already classified this one: left as it is.
    std::int64_t fresh = insert_match(conn, acme, "Buyer", "https://acme.example/3", "Austin, TX", nullptr, "eligible");
    open_session(conn, {austin, fresh});
    EXPECT_FALSE(is_armed(conn));

    int heals = 0;
    BackfillSummary first = run_backfill(
        conn, [&](db::Connection&) { ++heals; }, no_metros());
    EXPECT_EQ(first.classified, 2);
    EXPECT_EQ(first.pruned, 1);
    EXPECT_TRUE(first.armed);
    EXPECT_FALSE(first.already);
    EXPECT_TRUE(is_armed(conn));
    EXPECT_EQ(heals, 1); // the caller's healer runs after pruning
    EXPECT_EQ(geo_of(conn, columbus), "eligible/state");
    EXPECT_EQ(geo_of(conn, austin), "ineligible/outside_scope");
    EXPECT_EQ(geo_of(conn, fresh), "eligible/");

    // The marker is already set, so this run classifies nothing and reports already.
    BackfillSummary again = run_backfill(conn, {}, no_metros());
    EXPECT_EQ(again.classified, 0);
    EXPECT_TRUE(again.armed);
    EXPECT_TRUE(again.already);
}

// The stop is requested before the call, so the row stays unclassified and the marker stays unset,
// leaving the work for a later run.
TEST(RunBackfill, StopBeforeTheEndLeavesTheMarkerUnset)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    insert_match(conn, acme, "Analyst", "https://acme.example/1", "Columbus, OH");
    std::stop_source stop;
    stop.request_stop();
    BackfillSummary summary = run_backfill(conn, {}, no_metros(), stop.get_token());
    EXPECT_FALSE(summary.armed);
    EXPECT_FALSE(is_armed(conn));
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM job_matches WHERE geo_status IS NULL"), 1);
}

// With no rows nothing is pruned, yet the healer still runs exactly once. An empty healer is also
// accepted.
TEST(PruneIncompatibleReviewLinks, CallsTheReviewSideOnce)
{
    db::Connection conn = test::migrated_db();
    int calls = 0;
    EXPECT_EQ(prune_incompatible_review_links(conn, [&](db::Connection&) { ++calls; }), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(prune_incompatible_review_links(conn, {}), 0); // no healer: only the links go
}

// Uses a database file so that the connections each runner's factory opens on its own thread reach
// the same data.
TEST(BackfillRunner, RunsOnItsOwnThreadAndOnlyOnceAtATime)
{
    test::TempDir dir;
    std::filesystem::path file = dir.path() / "app.db";
    {
        db::Connection conn = db::connect(file);
        db::migrate(conn, test::schema_script());
        std::int64_t acme = test::add_company(conn, "Acme");
        insert_match(conn, acme, "Analyst", "https://acme.example/1", "Columbus, OH");
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first runner's factory blocks on released, which keeps that runner busy while the second
    // one's schedule is tried.
    BackfillRunner first(
        [&] {
            released.wait();
            return db::connect(file);
        },
        {},
        no_metros());
    BackfillRunner second([&] { return db::connect(file); }, {}, no_metros());

    ASSERT_TRUE(first.schedule());
    EXPECT_FALSE(second.schedule()); // the first still holds the process-wide slot
    // Unblocks the first runner's factory; wait then returns once its run is done.
    release.set_value();
    first.wait();
    ASSERT_TRUE(first.last_summary().has_value());
    EXPECT_EQ(first.last_summary()->classified, 1);
    EXPECT_TRUE(first.last_summary()->armed);

    // Once the first runner is done the slot is free again. The second run finds the marker
    // already set.
    ASSERT_TRUE(second.schedule());
    second.wait();
    EXPECT_TRUE(second.last_summary()->already);
    db::Connection check = db::connect(file);
    EXPECT_TRUE(is_armed(check));
}

} // namespace
} // namespace huntloom::location
