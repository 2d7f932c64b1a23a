// The app's hot statements keep searching the tables they search: each is captured as the app runs
// it (the results list's light rows and its page of records, the tracker list, the review queue, the
// store's reads and writes) and its plan read back. A statement that comes to scan a table outside
// its short list of whole-table reads fails here, which is what dropping or changing an index it
// relied on does.

#include "db/query_plan.h"
#include "engine/location/geo.h"
#include "engine/location/metros.h"
#include "engine/location/settings.h"
#include "engine/match/matcher.h"
#include "engine/results/light_rows.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/scan/store.h"
#include "engine/tracker/tracker.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

namespace huntloom {
namespace {

// The table (or its alias) a plan line scans whole, or empty for any other line.
std::string scanned_table(const std::string& line)
{
    if (!line.starts_with("SCAN ") || line.starts_with("SCAN CONSTANT ROW")) {
        return {};
    }
    const std::string rest = line.substr(5);
    return rest.substr(0, rest.find(' '));
}

std::vector<ats::Posting> postings(const std::string& board, const std::string& description)
{
    std::vector<ats::Posting> out;
    for (const char* place : {"Denver, CO", "Boston, MA", "Remote - US"}) {
        ats::Posting posting;
        posting.title = "Software Engineer";
        posting.location = place;
        posting.url = "https://boards.example.com/" + board + "/" + place;
        posting.description = description;
        posting.source = "greenhouse";
        out.push_back(posting);
    }
    return out;
}

struct HotStatements : testing::Test
{
    db::Connection conn = test::migrated_db();
    std::int64_t company = test::add_company(conn, "Acme");
    std::int64_t run_id = db::write("INSERT INTO runs (trigger) VALUES ('manual')", {}, conn).last_insert_id;
    match::PostingMatcher matcher{[] {
        match::MatcherSetup setup;
        setup.title_keywords = {"Software Engineer"};
        return setup;
    }()};
    location::MetroTable metros;
    location::GeoContext geo{
        location::normalize_location_settings(nlohmann::json{{"mode", "both"}, {"cities", {"Denver, CO"}}}), metros};

    void store(const std::vector<ats::Posting>& batch)
    {
        scan::PostingStore store(conn, matcher, geo, run_id);
        scan::GeoTally tally;
        scan::TitleMatchTally titles;
        scan::StoreCounts counts;
        db::transaction(conn, [&] {
            store.store({company, "greenhouse", false}, batch, tally, titles, nullptr, counts);
        });
    }

    // Every statement `call` runs, with the tables its plan scans outside `whole_reads`.
    std::vector<std::string> scans_outside(const std::function<void()>& call, const std::set<std::string>& whole_reads)
    {
        std::vector<std::string> statements;
        {
            db::StatementTrace trace(conn);
            call();
            statements = trace.statements();
        }
        EXPECT_FALSE(statements.empty());
        std::vector<std::string> found;
        for (const std::string& sql : statements) {
            for (const std::string& line : db::query_plan(conn, sql)) {
                const std::string table = scanned_table(line);
                if (!table.empty() && whole_reads.count(table) == 0) {
                    found.push_back(line + " in: " + sql);
                }
            }
        }
        return found;
    }
};

TEST_F(HotStatements, SearchTheTablesTheySearch)
{
    store(postings("acme", "Build the compiler."));
    db::execute("UPDATE job_matches SET track_status = 'interested', pipeline_status = 'Saved' WHERE id = 1", {}, conn);
    const auto now = std::chrono::system_clock::now();

    // Re-encounters, a changed description and a place turned ineligible: every statement of the
    // store runs (the snapshot, the sighting, the update, the restamp, the context writes).
    auto changed = postings("acme", "Build the linker.");
    changed[2].location = "Boston, MA";
    const struct
    {
        const char* name;
        std::function<void()> call;
        std::set<std::string> whole_reads; // tables read whole by design
    } cases[] = {
        {"storing, first sight", [&] { store(postings("acme", "Build the compiler.")); }, {}},
        {"storing, seen again and changed", [&] { store(changed); }, {}},
        // The list keeps every match's light row in memory: it reads them all, once.
        {"results list, light rows",
         [&] { (void)results::read_light_snapshot(conn); },
         {"m", "keywords", "priorities", "p"}},
        {"results list, a page of records",
         [&] {
             (void)results::records_by_id(conn, {1, 2}, now);
         },
         {"keywords", "resumes"}},
        // Tracked rows are those with either of two unindexed marks: found by reading the matches.
        {"tracker list",
         [&] { (void)tracker::list_pipeline(tracker::ListQuery{}, now, conn); },
         {"m", "d", "a", "settings", "documents", "applications"}},
        {"review queue",
         [&] {
             (void)review::ranked_undecided_members(review::BatchKey{review::BatchSource::scan, run_id}, conn);
         },
         {"priorities", "p"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scans_outside(c.call, c.whole_reads), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(HotStatements, AStatementThatLostItsIndexIsCaught)
{
    store(postings("acme", "Build the compiler."));
    const struct
    {
        const char* index;
        std::function<void()> call;
    } cases[] = {
        {"idx_matches_company", [&] { store(postings("acme", "Build the compiler.")); }},
        {"idx_matches_discovered_run",
         [&] {
             (void)review::ranked_undecided_members(review::BatchKey{review::BatchSource::scan, run_id}, conn);
         }},
    };
    for (const auto& c : cases) {
        db::Transaction dropped(conn); // rolled back: the next case has every index again
        conn.exec_script("DROP INDEX " + std::string(c.index));
        EXPECT_NE(scans_outside(c.call, {"priorities", "p"}), std::vector<std::string>{}) << c.index;
    }
}

} // namespace
} // namespace huntloom
