// How a posting seen again finds the row it already has: by canonical address and title, with a
// retitled lone row recognised, distinct roles at one generic address kept apart, and geography
// changes restamped without counting the job as seen again.

#include "engine/location/geo.h"
#include "engine/location/metros.h"
#include "engine/location/settings.h"
#include "engine/match/matcher.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/scan/store.h"
#include "scan_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::scan {
namespace {

using test::Job;
using test::job_url;
using test::ScanRig;

// A job_matches row cut down to the four fields these cases compare; the defaulted equality lets
// gmock match whole rows. geo_status is read with to_text, so a row stored without a geo status
// compares as the empty string, as the retitling test expects.
struct Row
{
    std::string title;
    std::string url;
    std::int64_t seen_count;
    std::string geo_status;
    friend bool operator==(const Row&, const Row&) = default;
};

// gtest finds this overload by argument-dependent lookup, so a failing match prints each row as
// its four fields instead of raw bytes.
void PrintTo(const Row& r, std::ostream* out)
{
    *out << "{" << r.title << ", " << r.url << ", seen " << r.seen_count << ", " << r.geo_status << "}";
}

// Rows come back ordered by id, so every expected list is written in the order the rows were first
// created; a reused row keeps its place even when its title or address changes.
std::vector<Row> stored_rows(ScanRig& rig)
{
    std::vector<Row> out;
    for (const auto& row : rig.rows("SELECT job_title, url, seen_count, geo_status FROM job_matches ORDER BY id")) {
        out.push_back(
            {row["job_title"].as_text(),
             row["url"].as_text(),
             row["seen_count"].as_int(),
             row["geo_status"].to_text()});
    }
    return out;
}

// Each case scans the same board twice, then checks the whole table and the new count of the
// second scan alone. Seeing a posting again raises seen_count to 2 and stores the latest title and
// address. A geography change instead leaves seen_count at 1 and only rewrites geo_status.
TEST(StorePostings, PostingsSeenAgainFindTheirRow)
{
    const std::string generic = "https://acme.example.com/careers";
    // In the first two cases the second address differs only by a query string or a trailing
    // slash, and the title only by case and spacing, so both canonicalise to the first row's key.
    // At the generic address the title keeps rows apart, so the third title adds one row and
    // second_new is 1.
    const struct
    {
        const char* name;
        std::vector<Job> first;
        std::vector<Job> second;
        std::vector<Row> expected;
        std::int64_t second_new;
    } cases[] = {
        {"tracking parameter",
         {{"Software Engineer", "Denver, CO", job_url("acme", "1")}},
         {{"Software Engineer", "Denver, CO", job_url("acme", "1?utm_source=feed")}},
         {{"Software Engineer", job_url("acme", "1?utm_source=feed"), 2, "eligible"}},
         0},
        {"trailing slash and case of the title",
         {{"Software Engineer", "Denver, CO", job_url("acme", "1")}},
         {{"software  engineer", "Denver, CO", job_url("acme", "1/")}},
         {{"software  engineer", job_url("acme", "1/"), 2, "eligible"}},
         0},
        {"distinct titles at one generic address stay apart; a new title is a new row",
         {{"Software Engineer", "Denver, CO", generic}, {"Data Engineer", "Denver, CO", generic}},
         {{"Software Engineer", "Denver, CO", generic},
          {"Data Engineer", "Denver, CO", generic},
          {"Support Engineer", "Denver, CO", generic}},
         {{"Software Engineer", generic, 2, "eligible"},
          {"Data Engineer", generic, 2, "eligible"},
          {"Support Engineer", generic, 1, "eligible"}},
         1},
        {"eligible turning ineligible only restamps",
         {{"Software Engineer", "Denver, CO", job_url("acme", "1")}},
         {{"Software Engineer", "Boston, MA", job_url("acme", "1")}},
         {{"Software Engineer", job_url("acme", "1"), 1, "ineligible"}},
         0},
        {"eligible turning unresolved only restamps",
         {{"Software Engineer", "Denver, CO", job_url("acme", "1")}},
         {{"Software Engineer", "", job_url("acme", "1")}},
         {{"Software Engineer", job_url("acme", "1"), 1, "unresolved"}},
         0},
    };
    for (const auto& c : cases) {
        // A fresh rig per case keeps rows from one case from matching postings of the next.
        ScanRig rig;
        rig.add_board_company("Acme", "acme");
        rig.board("acme", c.first);
        rig.run();
        // new_script runs between the scans, before the second board is set, and only the second
        // run's progress is kept, so new_count reflects that pass alone.
        rig.new_script();
        rig.board("acme", c.second);
        ScanProgress second = rig.run();
        EXPECT_THAT(stored_rows(rig), ::testing::ElementsAreArray(c.expected)) << c.name;
        EXPECT_EQ(second.new_count, c.second_new) << c.name;
    }
}

// Three rows are inserted directly: one at url and two sharing other, all titled with the place
// appended. A bare title at url finds its lone row and retitles it, raising seen_count to 2. At
// other there are two candidates, so the posting becomes a fourth row and both old rows stay
// untouched, keeping seen_count 1 and no geo status.
TEST(StorePostings, LoneRowWithItsPlaceInTheTitleIsRetitled)
{
    const std::string url = "https://acme.example.com/jobs/denver/17";
    const std::string other = "https://acme.example.com/jobs/denver/18";
    ScanRig rig;
    std::int64_t acme = rig.add_board_company("Acme", "acme");
    // Placeholders bind in pairs of company id and address, one pair per inserted row.
    rig.exec(
        "INSERT INTO job_matches (company_id, job_title, url, is_new) VALUES (?, 'Nurse Engineer - Denver', ?, 0),"
        " (?, 'Nurse Engineer - Denver', ?, 0), (?, 'Lab Engineer - Denver', ?, 0)",
        {acme, url, acme, other, acme, other});
    rig.board(
        "acme",
        {{"Nurse Engineer", "Denver, CO", url},
         // Two rows share this address: no guessing, the bare title is a row of its own.
         {"Nurse Engineer", "Denver, CO", other}});
    rig.run();
    EXPECT_THAT(
        stored_rows(rig),
        ::testing::ElementsAre(
            Row{"Nurse Engineer", url, 2, "eligible"},
            Row{"Nurse Engineer - Denver", other, 1, ""},
            Row{"Lab Engineer - Denver", other, 1, ""},
            Row{"Nurse Engineer", other, 1, "eligible"}));
}

// Moving a seen job to another place must rewrite location, geo_status and geo_reason and nothing
// else: not the last sighting time, not the score, and not seen_count.
TEST(StorePostings, RestampChangesOnlyGeography)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    rig.run();
    // last_seen is pushed back a day and a score is set so that any rewrite of either by the
    // second scan would show; last_seen is read back after this update so it can be compared
    // exactly.
    rig.exec("UPDATE job_matches SET last_seen = datetime('now', '-1 day'), score = 7.5");
    const std::string last_seen = rig.text("SELECT last_seen FROM job_matches");
    rig.new_script();
    rig.board("acme", {{"Software Engineer", "Boston, MA", job_url("acme", "1")}});
    rig.run();
    auto rows = rig.rows("SELECT * FROM job_matches");
    ASSERT_EQ(rows.size(), 1U);
    const auto& row = rows[0];
    EXPECT_EQ(row["location"].as_text(), "Boston, MA");
    EXPECT_EQ(row["geo_status"].as_text(), "ineligible");
    EXPECT_FALSE(row["geo_reason"].to_text().empty());
    EXPECT_EQ(row["last_seen"].as_text(), last_seen);
    EXPECT_EQ(row["score"].as_real(), 7.5);
    // Staying at 1 shows the restamp was not counted as a sighting.
    EXPECT_EQ(row["seen_count"].as_int(), 1);
}

// An empty description on the second scan neither clears the stored text nor changes its source.
TEST(StorePostings, PostingWithoutDescriptionKeepsTheStoredOne)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1"), "Ship the compiler."}});
    rig.run();
    rig.new_script();
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1"), ""}});
    rig.run();
    EXPECT_EQ(rig.text("SELECT description_text FROM job_contexts"), "Ship the compiler.");
    EXPECT_EQ(rig.text("SELECT description_source FROM job_contexts"), "scan");
}

TEST(StorePostings, DescriptionTextThatLooksLikeATagIsKept)
{
    // The board escapes the angle brackets of the text; its connector strips the markup once.
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board(
        "acme",
        {{"Software Engineer",
          "Denver, CO",
          job_url("acme", "1"),
          "<p>You will write List&lt;T&gt; code &amp; tests.</p>"}});
    rig.run();
    // The paragraph tags are stripped, while the escaped brackets and ampersand are decoded only
    // once into text, so List<T> is not mistaken for a tag.
    EXPECT_EQ(rig.text("SELECT description_text FROM job_contexts"), "You will write List<T> code & tests.");
}

TEST(StorePostings, JobContextFollowsTheDescriptionAcrossScans)
{
    const std::string first = "<p>You will build the compiler that ships every release of our product line.</p>";
    const std::string second =
        "<p>You will own the deploy pipeline. Requirements: five years of Go and Postgres in production.</p>";
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1"), first}});
    rig.run();
    const std::string decoded = rig.text("SELECT decoded_json FROM job_contexts");
    // Stamping the context with a fixed old time and a different source makes any rewrite by the
    // next, identical scan visible.
    rig.exec("UPDATE job_contexts SET updated_at = '2000-01-01 00:00:00', description_source = 'paste'");

    // The same description again writes nothing: the context keeps the time its text last changed
    // and where that text came from, while the match records the sighting.
    rig.new_script();
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1"), first}});
    rig.run();
    EXPECT_EQ(rig.text("SELECT decoded_json FROM job_contexts"), decoded);
    EXPECT_EQ(rig.text("SELECT description_source FROM job_contexts"), "paste");
    EXPECT_EQ(rig.text("SELECT updated_at FROM job_contexts"), "2000-01-01 00:00:00");
    EXPECT_EQ(rig.text("SELECT seen_count FROM job_matches"), "2");

    // A changed description is read again.
    rig.new_script();
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1"), second}});
    rig.run();
    EXPECT_EQ(
        rig.text("SELECT description_text FROM job_contexts"),
        "You will own the deploy pipeline. Requirements: five years of Go and Postgres in production.");
    // decoded_json is derived again from the new text: the sentence starting with Requirements
    // lands in required_skills, and the context is only partial.
    const auto context = nlohmann::json::parse(rig.text("SELECT decoded_json FROM job_contexts"));
    EXPECT_EQ(
        context["required_skills"],
        nlohmann::json::array({"Requirements: five years of Go and Postgres in production."}));
    EXPECT_EQ(context["status"], "partial");
}

TEST(StorePostings, StoringConnectionLogsAheadAndSyncsAtCheckpoints)
{
    test::TempDir dir;
    db::Connection file = db::connect(dir.path() / "app.db");
    prepare_for_storing(file);
    EXPECT_EQ(db::query_one("PRAGMA journal_mode", {}, file)->at(0).to_text(), "wal");
    EXPECT_EQ(db::query_one("PRAGMA synchronous", {}, file)->at(0).as_int(), 1); // NORMAL

    // Where the log cannot be kept, every commit still waits for the disk.
    db::Connection memory = db::connect(":memory:");
    prepare_for_storing(memory);
    EXPECT_EQ(db::query_one("PRAGMA synchronous", {}, memory)->at(0).as_int(), 2); // FULL
}

// Storing straight through a PostingStore, as the benchmark does: a matcher for engineers, places
// around Denver, and two companies' postings, some changed between passes.
struct DirectStore
{
    db::Connection conn = test::migrated_db();
    // The matcher is built by an immediately invoked lambda so its setup can be filled in place;
    // only these two titles are keywords, and every posting below uses one of them.
    match::PostingMatcher matcher{[] {
        match::MatcherSetup setup;
        setup.title_keywords = {"Software Engineer", "Data Engineer"};
        return setup;
    }()};
    location::MetroTable metros;
    // Locations are judged against Denver, CO in mode both; in these tests the Boston posting is
    // the one left without a row.
    location::GeoContext geo{
        location::normalize_location_settings(nlohmann::json{{"mode", "both"}, {"cities", {"Denver, CO"}}}), metros};
    // Company ids are kept in insertion order. pass pairs postings[c] with companies[c], so the
    // list order in two_companies fixes which company owns which postings.
    std::vector<std::int64_t> companies{test::add_company(conn, "Acme"), test::add_company(conn, "Globex")};
    // A single manual run is created up front, and every pass stores under this same run id.
    std::int64_t run_id = db::write("INSERT INTO runs (trigger) VALUES ('manual')", {}, conn).last_insert_id;
    // Declared last because members initialise in declaration order, so everything the store is
    // built from exists first.
    PostingStore store{conn, matcher, geo, run_id};

    // Dereferences the first row, so the query must return one.
    std::string text(const std::string& sql) { return db::query_one(sql, {}, conn)->at(0).to_text(); }

    // Each company's postings are stored in a transaction of their own. The tallies start fresh on
    // every pass and are then dropped, while counts accumulate over all companies and are
    // returned.
    StoreCounts pass(const std::vector<std::vector<ats::Posting>>& postings)
    {
        GeoTally tally;
        TitleMatchTally titles;
        StoreCounts counts;
        for (std::size_t c = 0; c < postings.size(); ++c) {
            db::transaction(conn, [&] {
                store.store({companies[c], "greenhouse", false}, postings[c], tally, titles, nullptr, counts);
            });
        }
        return counts;
    }
};

// The source is fixed to greenhouse, the same source that pass hands the store.
ats::Posting posting(std::string title, std::string location, std::string url, std::string description)
{
    ats::Posting out;
    out.title = std::move(title);
    out.location = std::move(location);
    out.url = std::move(url);
    out.description = std::move(description);
    out.source = "greenhouse";
    return out;
}

// Acme gets three postings and Globex one. The Boston posting is not kept, so a pass stores three
// jobs. The Denver description carries pay text and the remote one has none.
std::vector<std::vector<ats::Posting>> two_companies()
{
    return {
        {posting(
             "Software Engineer", "Denver, CO", job_url("acme", "1"), "Build the compiler.  Pay: $120,000 - $150,000."),
         posting("Data Engineer", "Remote - US", job_url("acme", "2"), ""),
         posting("Data Engineer", "Boston, MA", job_url("acme", "3"), "Pipelines.")},
        {posting("Software Engineer", "Denver, CO", job_url("globex", "1"), "Ship the product.")}};
}

// Every stored value except the times of this run and the number of sightings.
std::string stored_state(db::Connection& conn)
{
    std::string out;
    for (const db::Row& row : db::query(
             "SELECT m.id, m.company_id, m.job_title, m.location, m.url, m.match_type, m.matched_keywords, m.score,"
             " m.salary_min, m.salary_max, m.salary_raw, m.is_new, m.discovered_run_id, m.geo_status,"
             " m.geo_reason, m.location_source, m.location_confidence, jc.description_text, jc.description_source,"
             " jc.context_status, jc.decoded_json"
             " FROM job_matches m LEFT JOIN job_contexts jc ON jc.job_match_id = m.id ORDER BY m.id",
             {},
             conn)) {
        for (const db::Value& value : row.values()) {
            out += value.to_text() + "|";
        }
        out += "\n";
    }
    return out;
}

TEST(StorePostings, AJobSeenAgainUnchangedOnlyRecordsTheSighting)
{
    DirectStore direct;
    direct.pass(two_companies());
    const std::string before = stored_state(direct.conn);
    // An old updated_at on every context makes a rewrite during the next pass show up in the count
    // below.
    direct.conn.exec_script("UPDATE job_contexts SET updated_at = '2000-01-01 00:00:00'");

    std::vector<StatementRun> log;
    direct.store.record_to(&log);
    // total_changes counts the rows changed on the connection so far; the difference after the
    // pass is what that pass wrote.
    const std::int64_t changes = db::total_changes(direct.conn);
    const StoreCounts again = direct.pass(two_companies());
    EXPECT_EQ(again.jobs, 3);
    EXPECT_EQ(again.new_count, 0);

    // One write per kept posting (the sighting); the Boston posting has no row to restamp.
    EXPECT_EQ(db::total_changes(direct.conn) - changes, 3);
    std::vector<StoreStatement> ran;
    for (const StatementRun& run : log) {
        ran.push_back(run.statement);
    }
    // Per company, one snapshot statement runs, then one seen per kept posting: Acme's two, then
    // Globex's one. Nothing runs for the Boston posting.
    EXPECT_THAT(
        ran,
        testing::ElementsAre(
            StoreStatement::snapshot,
            StoreStatement::seen,
            StoreStatement::seen,
            StoreStatement::snapshot,
            StoreStatement::seen));
    EXPECT_EQ(
        db::query_one("SELECT count(*) FROM job_contexts WHERE updated_at = '2000-01-01 00:00:00'", {}, direct.conn)
            ->at(0)
            .as_int(),
        3);
    EXPECT_EQ(stored_state(direct.conn), before);
    EXPECT_EQ(direct.text("SELECT group_concat(seen_count) FROM job_matches"), "2,2,2");

    // A changed description or place rewrites what it changes, and only that row.
    auto changed = two_companies();
    changed[0][0].description = "Build the linker.";
    changed[1][0].location = "Remote - US";
    log.clear();
    direct.pass(changed);
    ran.clear();
    for (const StatementRun& run : log) {
        ran.push_back(run.statement);
    }
    // The edited Acme posting runs update and context and its unchanged sibling only seen.
    // Globex's moved posting runs an update without a seen, matching the earlier rule that a
    // change of place is not a sighting.
    EXPECT_THAT(
        ran,
        testing::ElementsAre(
            StoreStatement::snapshot,
            StoreStatement::update,
            StoreStatement::context,
            StoreStatement::seen,
            StoreStatement::snapshot,
            StoreStatement::update));
    EXPECT_EQ(direct.text("SELECT description_text FROM job_contexts WHERE job_match_id = 1"), "Build the linker.");
}

TEST(StorePostings, ReplayingTheStatementsAloneStoresTheSameRows)
{
    // The benchmark's reference replays what a store ran: it must write exactly what storing did.
    DirectStore direct;
    std::vector<StatementRun> log;
    direct.store.record_to(&log);
    // The middle pass edits two Acme descriptions and moves the Boston posting to Denver, so it
    // gains a row. The third pass then repeats the original postings, including the empty
    // description.
    auto changed = two_companies();
    changed[0][0].description = "Build the linker.";
    changed[0][1].description = "Now with a description of the pipelines.";
    changed[0][2].location = "Denver, CO";
    direct.pass(two_companies());
    direct.pass(changed);
    direct.pass(two_companies());

    // The replay database gets the same companies and run in the same order, so the ids bound in
    // the log point at the same rows.
    db::Connection replay = test::migrated_db();
    test::add_company(replay, "Acme");
    test::add_company(replay, "Globex");
    db::execute("INSERT INTO runs (trigger) VALUES ('manual')", {}, replay);
    // One statement per kind is prepared from store_sql on first use and reused for every later
    // run of that kind.
    std::map<StoreStatement, db::Statement> statements;
    for (const StatementRun& run : log) {
        auto found = statements.find(run.statement);
        if (found == statements.end()) {
            found = statements.emplace(run.statement, db::Statement(replay, store_sql(run.statement))).first;
        }
        found->second.run(run.values);
    }
    EXPECT_EQ(stored_state(replay), stored_state(direct.conn));
    EXPECT_EQ(
        db::query_one("SELECT group_concat(seen_count) FROM job_matches", {}, replay)->at(0).to_text(),
        direct.text("SELECT group_concat(seen_count) FROM job_matches"));
    // The last pass brought no description for that job: the one stored before stays.
    EXPECT_NE(stored_state(replay).find("Now with a description of the pipelines."), std::string::npos);
}

// group_key folds host case and a trailing slash together, yet an address it cannot canonicalise
// still keeps the path that tells it apart.
TEST(StorePostings, GroupKeyOfAnAddressThatCannotBeCanonicalised)
{
    // An unclosed bracket in the host: grouped under its own address, never under another's.
    EXPECT_NE(group_key("https://[::1/jobs/1"), group_key("https://[::1/jobs/2"));
    EXPECT_EQ(group_key("https://Example.com/jobs/1/"), group_key("https://example.com/jobs/1"));
}

} // namespace
} // namespace huntloom::scan
