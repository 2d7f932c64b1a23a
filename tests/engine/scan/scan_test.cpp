// Whole runs over a temporary database and scripted boards: what is stored and counted, the run
// row and its report, stopping and resuming, forced runs, snoozes, failing companies and the
// search source.

#include "engine/fetch/fetch.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/report.h"
#include "scan_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace huntloom::scan {
namespace {

using test::Job;
using test::job_url;
using test::ScanRig;

TEST(RunScan, StoresMatchesAndRecordsTheRun)
{
    ScanRig rig;
    // Two board companies, so the run's total and checked are both 2.
    rig.add_board_company("Acme", "acme");
    rig.add_board_company("Globex", "globex");
    // Three of acme's postings carry the Engineer keyword; only the Denver Software Engineer and
    // the globex posting are eligible, giving new=2, while jobs=3 also counts the unresolved Data
    // Engineer; the Boston one is not stored.
    rig.board(
        "acme",
        {{"Software Engineer", "Denver, CO", job_url("acme", "1"), "<p>Build things in C++.</p>"},
         {"Pastry Chef", "Denver, CO", job_url("acme", "2")},
         {"Data Engineer", "", job_url("acme", "3")},                // no place: unresolved
         {"Backend Engineer", "Boston, MA", job_url("acme", "4")}}); // elsewhere: ineligible
    rig.board("globex", {{"Platform Engineer", "Denver, CO", job_url("globex", "1")}});

    test::ScanLog log;
    // rig.run hands in the rig's stop flag and unwraps the result, so this line throws if the run
    // is refused.
    ScanProgress first = rig.run();
    EXPECT_THAT(
        log.lines(), ::testing::Contains("scan done: trigger=manual checked=2 jobs=3 new=2 review=0 pw_fallback=0"));
    EXPECT_EQ(first.status, scan::ScanStatus::done);
    EXPECT_EQ(first.total, 2);
    EXPECT_EQ(first.checked, 2);
    EXPECT_EQ(first.jobs_found, 3);
    EXPECT_EQ(first.new_count, 2);
    EXPECT_EQ(first.message, "Done — 2 new");

    // Sorted by title, index 0 is Data Engineer, 1 Platform Engineer and 2 Software Engineer.
    auto stored = rig.rows("SELECT job_title, is_new, score, geo_status, seen_count, discovered_run_id"
                           " FROM job_matches ORDER BY job_title");
    ASSERT_EQ(stored.size(), 3U);
    EXPECT_EQ(stored[0]["job_title"].as_text(), "Data Engineer");
    // An unresolved posting is stored, but it is not new and its score is 0.
    EXPECT_EQ(stored[0]["is_new"].as_int(), 0);
    EXPECT_EQ(stored[0]["score"].as_real(), 0.0);
    EXPECT_EQ(stored[0]["geo_status"].as_text(), "unresolved");
    EXPECT_EQ(stored[1]["job_title"].as_text(), "Platform Engineer");
    EXPECT_EQ(stored[2]["job_title"].as_text(), "Software Engineer");
    EXPECT_EQ(stored[2]["is_new"].as_int(), 1);
    EXPECT_GT(stored[2]["score"].as_real(), 0.0);
    EXPECT_EQ(stored[2]["geo_status"].as_text(), "eligible");
    // discovered_run_id ties the match to the run that first found it.
    EXPECT_EQ(stored[2]["discovered_run_id"].as_int(), *first.run_id);

    // The posting's HTML content is stored with the tags removed.
    EXPECT_EQ(
        rig.text("SELECT description_text FROM job_contexts c JOIN job_matches m ON m.id = c.job_match_id"
                 " WHERE m.job_title = 'Software Engineer'"),
        "Build things in C++.");

    auto run = rig.rows("SELECT * FROM runs")[0];
    EXPECT_EQ(run["status"].as_text(), "done");
    EXPECT_EQ(run["trigger"].as_text(), "manual");
    EXPECT_EQ(run["companies_checked"].as_int(), 2);
    EXPECT_EQ(run["companies_planned"].as_int(), 2);
    EXPECT_EQ(run["jobs_found"].as_int(), 3);
    EXPECT_EQ(run["new_count"].as_int(), 2);
    EXPECT_EQ(run["sources_successful"].as_int(), 2);
    EXPECT_EQ(run["sources_temporary"].as_int(), 0);
    EXPECT_FALSE(run["finished_at"].is_null());
    auto report = nlohmann::json::parse(run["report_json"].as_text());
    EXPECT_EQ(report["active_titles"], nlohmann::json::array({"Engineer"}));
    EXPECT_EQ(report["effective_scope"], 2);
    // geo_status counts all five postings, not just title matches: three in Denver (two engineers
    // and the pastry chef) are eligible, Boston is ineligible, and the empty location is
    // unresolved.
    EXPECT_EQ(report["geo_status"], (nlohmann::json{{"eligible", 3}, {"ineligible", 1}, {"unresolved", 1}}));
    // No posting carried evidence, so all five fall under none.
    EXPECT_EQ(report["evidence_sources"], (nlohmann::json{{"none", 5}}));
    EXPECT_EQ(report["location"]["cities"], nlohmann::json::array({"Denver"}));
    // Of the four engineering titles, one was elsewhere and one had no place: the report and the
    // progress say so, the pastry chef matched no title.
    EXPECT_EQ(report["title_matches"], (nlohmann::json{{"eligible", 2}, {"ineligible", 1}, {"unresolved", 1}}));
    EXPECT_EQ(report["unread_sources"], (nlohmann::json{{"count", 0}, {"companies", nlohmann::json::array()}}));
    // postings_read counts every posting of both boards (4 + 1); title_matches counts the four
    // with Engineer in the title.
    EXPECT_EQ(first.postings_read, 5);
    EXPECT_EQ(first.title_matches, 4);
    EXPECT_EQ(first.outside_places, 1);
    EXPECT_EQ(first.location_unclear, 1);
    EXPECT_EQ(first.sources_unread, 0);
    EXPECT_TRUE(first.reading.empty());

    // After a finished run no scan_state checkpoint remains, and last_run_at has been written.
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM settings WHERE key = 'scan_state'"), 0);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM settings WHERE key = 'last_run_at'"), 1);
    // A board that answered with postings marks its company confident.
    EXPECT_EQ(rig.text("SELECT url_status FROM companies WHERE name = 'Acme'"), "confident");
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM review_batches WHERE run_id = " + std::to_string(*first.run_id)), 1)
        << "every finished run with companies gets its review batch";

    // The same boards again: nothing new, a second run row; the eligible rows are seen twice, the
    // unresolved one is only restamped.
    ScanProgress second = rig.run();
    EXPECT_EQ(second.message, "All caught up — no new matches.");
    EXPECT_EQ(second.new_count, 0);
    // jobs_found falls from 3 to 2 although the boards are unchanged, and the row count stays at
    // 3, so the second run adds no duplicate rows.
    EXPECT_EQ(second.jobs_found, 2);
    EXPECT_NE(second.run_id, first.run_id);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 3);
    // Each eligible row has now been seen by both runs.
    EXPECT_EQ(rig.number("SELECT MIN(seen_count) FROM job_matches WHERE geo_status = 'eligible'"), 2);
    EXPECT_EQ(rig.number("SELECT seen_count FROM job_matches WHERE geo_status = 'unresolved'"), 1);
    // No row is new after the second run, including the two the first run marked new.
    EXPECT_EQ(rig.number("SELECT SUM(is_new) FROM job_matches"), 0);
}

TEST(RunScan, FinalCountsComeFromTheDatabase)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.add_board_company("Globex", "globex");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    rig.board("globex", {{"Platform Engineer", "Denver, CO", job_url("globex", "1")}});
    // Between the two companies the first one's match stops being new elsewhere.
    rig.on_request = [&](const std::string& url) {
        // This fires just before globex is fetched, after acme's match has been stored, so
        // clearing is_new here takes acme's match out of the new count.
        if (url == test::greenhouse_api("globex")) {
            rig.exec("UPDATE job_matches SET is_new = 0");
        }
    };
    test::ScanLog log;
    ScanProgress progress = rig.run();
    // The live tally counted 2 new, but only globex's match is still new in the database, so the
    // final count is 1 and the log shows the reconciliation.
    EXPECT_EQ(progress.new_count, 1);
    EXPECT_EQ(progress.message, "Done — 1 new");
    EXPECT_EQ(rig.number("SELECT new_count FROM runs"), 1);
    EXPECT_THAT(
        log.lines(),
        ::testing::Contains(
            ::testing::MatchesRegex(R"(scan tally reconciled: live=\(2,[0-9]+\) authoritative=\(1,[0-9]+\))")));
}

TEST(RunScan, EmptyScopeFinishesDone)
{
    ScanRig rig;
    // With no companies the run still writes a done run row with zero checked, and no review batch
    // is made.
    ScanProgress progress = rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_EQ(progress.checked, 0);
    EXPECT_EQ(progress.message, "All caught up — no new matches.");
    EXPECT_EQ(rig.text("SELECT status FROM runs"), "done");
    EXPECT_EQ(rig.number("SELECT companies_checked FROM runs"), 0);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM review_batches"), 0);
}

// Five companies with one match each; the run is asked to stop while company `stop_at` is fetched.
struct FiveCompanies
{
    ScanRig rig;
    explicit FiveCompanies(int stop_at)
    {
        for (int i = 1; i <= 5; ++i) {
            std::string slug = "co" + std::to_string(i);
            rig.add_board_company("Company " + std::to_string(i), slug);
            rig.board(slug, {{"Engineer " + std::to_string(i), "Denver, CO", job_url(slug, "1")}});
        }
        // Setting stop while company stop_at is fetched lets that fetch complete, so stop_at
        // companies get checked; a stop_at of 0 matches no slug and never stops the run.
        rig.on_request = [this, stop_at](const std::string& url) {
            if (url == test::greenhouse_api("co" + std::to_string(stop_at))) {
                rig.stop = true;
            }
        };
    }
};

TEST(RunScan, StoppedRunResumesUnderTheSameRun)
{
    FiveCompanies five(2);
    ScanRig& rig = five.rig;
    ScanProgress stopped = rig.run();
    EXPECT_EQ(stopped.status, scan::ScanStatus::stopped);
    EXPECT_EQ(stopped.message, "Scan stopped.");
    EXPECT_EQ(stopped.checked, 2);
    // A stopped run leaves its run row as running and a checkpoint naming the two finished
    // companies and the run id.
    EXPECT_EQ(rig.text("SELECT status FROM runs"), "running");
    auto conn = rig.conn();
    auto checkpoint = read_checkpoint(conn);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->done.size(), 2U);
    EXPECT_EQ(checkpoint->run_id, *stopped.run_id);

    rig.stop = false;
    rig.on_request = nullptr;
    // The progress record is reset so the resumed part starts from an empty record.
    rig.progress.replace({});
    // A checkpoint whose run row exists makes this call resume that run instead of starting a new
    // one.
    ScanProgress resumed = rig.run();
    EXPECT_EQ(resumed.status, scan::ScanStatus::done);
    EXPECT_EQ(resumed.run_id, stopped.run_id);
    EXPECT_EQ(resumed.checked, 5);
    // jobs_found covers only the three companies fetched in this part, while new_count counts all
    // five new matches of the run, since the first part's matches are still new in the database.
    EXPECT_EQ(resumed.jobs_found, 3);
    EXPECT_EQ(resumed.new_count, 5); // the first part's new matches stay new
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM runs"), 1);
    auto run = rig.rows("SELECT * FROM runs")[0];
    EXPECT_EQ(run["status"].as_text(), "done");
    EXPECT_EQ(run["companies_checked"].as_int(), 5);
    EXPECT_EQ(run["jobs_found"].as_int(), 3);
    EXPECT_EQ(run["new_count"].as_int(), 5);
    // The title matches of the first part travel in the checkpoint.
    EXPECT_EQ(resumed.title_matches, 5);
    EXPECT_EQ(
        nlohmann::json::parse(run["report_json"].as_text())["title_matches"],
        (nlohmann::json{{"eligible", 5}, {"ineligible", 0}, {"unresolved", 0}}));
    // Each company was fetched once over both parts.
    for (int i = 1; i <= 5; ++i) {
        // The checkpoint's done list keeps the first two companies from being fetched again.
        EXPECT_EQ(rig.script->count(test::greenhouse_api("co" + std::to_string(i))), 1U) << i;
    }
    // No posting was seen twice, because no company was fetched twice.
    EXPECT_EQ(rig.number("SELECT MAX(seen_count) FROM job_matches"), 1);
}

TEST(RunScan, StopDuringTheLastFetchFinishesTheRun)
{
    FiveCompanies five(5);
    // The stop request arrives during the fifth and last fetch; with nothing left to scan, the run
    // finishes done instead of stopped.
    ScanProgress progress = five.rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_EQ(progress.checked, 5);
    EXPECT_EQ(five.rig.text("SELECT status FROM runs"), "done");
}

TEST(RunScan, ForcedRunAbandonsTheCheckpoint)
{
    FiveCompanies five(2);
    ScanRig& rig = five.rig;
    ScanProgress stopped = rig.run();
    ASSERT_EQ(stopped.status, scan::ScanStatus::stopped);

    rig.stop = false;
    rig.on_request = nullptr;
    // force starts a new run instead of resuming, leaving the stopped run's row as running.
    ScanProgress forced = rig.run({.force = true});
    EXPECT_EQ(forced.status, scan::ScanStatus::done);
    EXPECT_NE(forced.run_id, stopped.run_id);
    EXPECT_EQ(forced.checked, 5);
    EXPECT_EQ(rig.text("SELECT status FROM runs WHERE id = ?", {*stopped.run_id}), "running");
    EXPECT_EQ(rig.text("SELECT status FROM runs WHERE id = ?", {*forced.run_id}), "done");
    // The forced run also removes the old checkpoint once it finishes.
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM settings WHERE key = 'scan_state'"), 0);
}

TEST(RunScan, LimitScansTheFirstCompanies)
{
    FiveCompanies five(0);
    // limit keeps only the first two companies in scope, so co3 is never requested;
    // FiveCompanies(0) never asks the run to stop.
    ScanProgress progress = five.rig.run({.limit = 2});
    EXPECT_EQ(progress.total, 2);
    EXPECT_EQ(progress.checked, 2);
    EXPECT_EQ(five.rig.script->count(test::greenhouse_api("co3")), 0U);
}

TEST(RunScan, ManyWorkersCommitEveryCompanyOnce)
{
    ScanRig rig;
    // Four workers share twelve companies of two postings each, and every posting must be stored
    // once: 24 rows, 24 new.
    rig.workers = 4;
    for (int i = 1; i <= 12; ++i) {
        std::string slug = "w" + std::to_string(i);
        rig.add_board_company("W " + std::to_string(i), slug);
        rig.board(
            slug, {{"Engineer", "Denver, CO", job_url(slug, "1")}, {"Engineer II", "Denver, CO", job_url(slug, "2")}});
    }
    ScanProgress progress = rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_EQ(progress.checked, 12);
    EXPECT_EQ(progress.jobs_found, 24);
    EXPECT_EQ(progress.new_count, 24);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 24);
}

TEST(RunScan, FailingCompanyIsSkippedAndTheRunGoesOn)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.add_board_company("Globex", "globex");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    rig.board("globex", {{"Platform Engineer", "Denver, CO", job_url("globex", "1")}});
    // The first session cannot be made, so the first company's fetch fails; the next one works.
    int sessions = 0;
    scan::ScanEnvironment env = rig.env();
    auto make = env.make_session;
    // Wraps the rig's factory; sessions counts calls over the whole run, so only the first call
    // throws and every later one builds a normal session.
    env.make_session = [&]() -> std::unique_ptr<fetch::Session> {
        if (sessions++ == 0) {
            throw std::runtime_error("no session");
        }
        return make();
    };
    std::string message_between;
    // Acme fails before making any request, so globex's request is the only one and sees the
    // message left by Acme's skip.
    rig.on_request = [&](const std::string&) { message_between = rig.progress.snapshot().message; };

    ScanProgress progress = run_scan(env, rig.progress, {}).value();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_EQ(progress.checked, 2);
    // The skip message names the company and the exception's type.
    EXPECT_EQ(message_between, "Skipped Acme: runtime_error");
    EXPECT_EQ(rig.text("SELECT url_status FROM companies WHERE name = 'Acme'"), "error");
    EXPECT_EQ(rig.text("SELECT url_status FROM companies WHERE name = 'Globex'"), "confident");
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 1);
    // The failed company counts as a temporary source failure and the other as successful.
    EXPECT_EQ(rig.number("SELECT sources_temporary FROM runs"), 1);
    EXPECT_EQ(rig.number("SELECT sources_successful FROM runs"), 1);
}

TEST(RunScan, SnoozeNeedsTheDatabaseTimeForm)
{
    const struct
    {
        const char* next_check_at;
        bool snoozed;
    } cases[] = {
        {"2030-01-01 00:00:00", true},
        {"2030-01-01T00:00:00", false}, // not the stored form: never snoozes
        {"2000-01-01 00:00:00", false}, // already due
    };
    // Each case gets its own rig so run rows and request counts do not mix.
    for (const auto& c : cases) {
        ScanRig rig;
        // Initech's custom page has no scripted answer; whether it is requested at all shows
        // whether it was snoozed.
        const std::string page = "https://careers.example.com/jobs";
        rig.exec(
            "INSERT INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
            " VALUES ('Initech', 'initech', ?, 'custom', 1)",
            {page});
        std::int64_t board = rig.add_board_company("Acme", "acme");
        rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
        // Both companies get a health row with the case's next_check_at, so the board is tested
        // too.
        rig.exec(
            "INSERT INTO company_source_health (company_id, state, next_check_at)"
            " SELECT id, 'healthy', ? FROM companies",
            {c.next_check_at});

        ScanProgress progress = rig.run();
        // A snoozed company is still counted as checked, 2 in every case, and shows up in
        // sources_skipped instead.
        EXPECT_EQ(progress.checked, 2) << c.next_check_at;
        EXPECT_EQ(rig.script->count(page) == 0, c.snoozed) << c.next_check_at;
        EXPECT_EQ(rig.number("SELECT sources_skipped FROM runs"), c.snoozed ? 1 : 0) << c.next_check_at;
        // A board is read through its interface and is never snoozed.
        EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches WHERE company_id = ?", {board}), 1) << c.next_check_at;
    }
}

TEST(RunScan, FederalSearchWithoutCredentialsAsksForThem)
{
    ScanRig rig;
    rig.exec("INSERT INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
             " VALUES ('USAJOBS', 'usajobs', 'https://www.usajobs.gov/', 'usajobs', 1)");
    // Without the usajobs_email and usajobs_api_key settings no request is made and the company is
    // flagged for review.
    ScanProgress progress = rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_EQ(progress.needs_review_count, 1);
    EXPECT_EQ(rig.text("SELECT url_status FROM companies"), "needs_review");
    EXPECT_EQ(rig.number("SELECT sources_temporary FROM runs"), 1);
    EXPECT_TRUE(rig.script->requests().empty());

    // With both credentials the search is still not available in this build: no postings, and the
    // source is not reported as working.
    ScanRig keyed;
    keyed.exec("INSERT INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
               " VALUES ('USAJOBS', 'usajobs', 'https://www.usajobs.gov/', 'usajobs', 1)");
    // Both credential settings are present from here on.
    keyed.set_setting("usajobs_email", "me@example.com");
    keyed.set_setting("usajobs_api_key", "k");
    ScanProgress searched = keyed.run();
    EXPECT_EQ(searched.status, scan::ScanStatus::done);
    EXPECT_EQ(searched.needs_review_count, 0);
    // url_status stays unset: the source is neither marked confident nor flagged.
    EXPECT_EQ(keyed.text("SELECT coalesce(url_status, 'unset') FROM companies"), "unset");
    // It still counts as a temporary source, as it did without credentials.
    EXPECT_EQ(keyed.number("SELECT sources_temporary FROM runs"), 1);
    EXPECT_EQ(keyed.number("SELECT COUNT(*) FROM job_matches"), 0);
}

TEST(RunScan, ResumeOfACheckpointWithoutItsRunStartsANewRun)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    // A checkpoint for run 77, which has no run row and whose done list names a company; the run
    // must ignore it, start a new run and fetch Acme.
    rig.exec(
        "INSERT INTO settings (key, value) VALUES ('scan_state', '{\"run_id\": 77, \"done\": [1], \"skipped\": 0}')");

    ScanProgress progress = rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    EXPECT_NE(progress.run_id, 77);
    EXPECT_EQ(progress.checked, 1);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 1);
}

TEST(RunScan, SourceVerdictsKeepOrForgetLearnedAddresses)
{
    const std::string page = "https://acme.example.com/careers";
    const struct
    {
        const char* name;
        const char* source;       // the company's; a custom page is read at `page`
        const char* origin;       // of the confirmed_urls row before the run; null for none
        int status;               // of the board or page answer
        const char* url_status;   // the company's after the run
        const char* origin_after; // of the row after the run; null when it is gone
    } cases[] = {
        {"confident board is remembered", "greenhouse", nullptr, 200, "confident", "auto"},
        {"confident board keeps the user's entry", "greenhouse", "user", 200, "confident", "user"},
        {"a page that is gone forgets the learned entry", "custom", "auto", 404, "not_found", nullptr},
        {"a temporary failure keeps the learned entry", "custom", "auto", 503, "unreadable", "auto"},
    };
    // A confident board adds an auto row or keeps the user's; a 404 page deletes the learned row,
    // while a 503 keeps it and marks the page unreadable.
    for (const auto& c : cases) {
        ScanRig rig;
        // Board cases are answered by the scripted API; custom cases get a page answer with the
        // case's status and an empty body.
        const bool board = std::string(c.source) == "greenhouse";
        const std::string address = board ? "https://boards.greenhouse.io/acme" : page;
        rig.exec(
            "INSERT INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
            " VALUES ('Acme', 'acme', ?, ?, 1)",
            {address, c.source});
        if (c.origin != nullptr) {
            rig.exec(
                "INSERT INTO confirmed_urls (normalized_name, career_url, ats_source, origin) VALUES ('acme', ?, ?, ?)",
                {address, c.source, c.origin});
        }
        if (board) {
            rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
        } else {
            rig.script->add(page, c.status, "", {{"Content-Type", "text/html"}});
        }
        rig.run();
        EXPECT_EQ(rig.text("SELECT url_status FROM companies"), c.url_status) << c.name;
        // With no confirmed_urls row the helper returns "<no row>".
        EXPECT_EQ(rig.text("SELECT origin FROM confirmed_urls"), c.origin_after ? c.origin_after : "<no row>")
            << c.name;
    }
}

TEST(RunScan, ConfidentResultRenamesAnUnlockedCompanyAndClearsAStaleFingerprint)
{
    ScanRig rig;
    std::int64_t open = rig.add_board_company("acme", "acme");
    std::int64_t locked = rig.add_board_company("Globex", "globex");
    // Every company is unlocked, then Globex is locked again, so only acme may be renamed.
    rig.exec("UPDATE companies SET name_locked = 0");
    rig.exec("UPDATE companies SET name_locked = 1 WHERE id = ?", {locked});
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    rig.board("globex", {{"Software Engineer", "Denver, CO", job_url("globex", "1")}});
    // The board's metadata endpoint gives the name used for the rename; Globex's is served too but
    // must not be applied.
    rig.script->add("https://boards-api.greenhouse.io/v1/boards/acme", 200, R"({"name": "Acme Robotics"})");
    rig.script->add("https://boards-api.greenhouse.io/v1/boards/globex", 200, R"({"name": "Globex Corp"})");
    // A stored etag, last-modified and content hash for acme, which the confident result must
    // clear.
    rig.exec(
        "INSERT INTO company_source_health (company_id, state, etag, last_modified, content_hash)"
        " VALUES (?, 'healthy', '\"old\"', 'Mon, 01 Jan 2024 00:00:00 GMT', 'abc')",
        {open});

    rig.run();
    EXPECT_EQ(rig.text("SELECT name FROM companies WHERE id = ?", {open}), "Acme Robotics");
    EXPECT_EQ(rig.text("SELECT name FROM companies WHERE id = ?", {locked}), "Globex");
    EXPECT_EQ(
        rig.number(
            "SELECT COUNT(*) FROM company_source_health"
            " WHERE etag IS NULL AND last_modified IS NULL AND content_hash IS NULL AND company_id = ?",
            {open}),
        1);
}

TEST(RunScan, TransactionLostMidCompanyFailsTheRunWithoutMarkingItDone)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.add_board_company("Globex", "globex");
    rig.board(
        "acme",
        {{"Software Engineer", "Denver, CO", job_url("acme", "1")},
         {"Poison Engineer", "Denver, CO", job_url("acme", "2")}});
    rig.board("globex", {{"Platform Engineer", "Denver, CO", job_url("globex", "1")}});
    // Stands in for a failure after which SQLite rolls the whole transaction back (a full disk).
    rig.exec("CREATE TRIGGER lose_transaction BEFORE INSERT ON job_matches WHEN NEW.job_title = 'Poison Engineer'"
             " BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");

    // RAISE(ROLLBACK) undoes the whole transaction holding Acme's postings, Software Engineer
    // included, and the run throws db::Error.
    EXPECT_THROW(rig.run(), db::Error);
    auto conn = rig.conn();
    auto checkpoint = read_checkpoint(conn);
    // Acme must not be listed as done in any checkpoint, since its rows were rolled back.
    EXPECT_TRUE(!checkpoint || checkpoint->done.empty());
    // No match is stored at all: Acme's went with the rollback and the run stopped before Globex
    // was stored.
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 0);

    rig.exec("DROP TRIGGER lose_transaction");
    // With the trigger gone, the next run stores all three postings, so Acme was not skipped as
    // done.
    ScanProgress again = rig.run();
    EXPECT_EQ(again.status, scan::ScanStatus::done);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM job_matches"), 3);
}

// A company is labelled by what its fetch found, and every company whose postings could not be
// read is counted, named in the finish line and listed in the report; a pinned address that
// failed keeps being the company's address.
TEST(RunScan, SourcesThatCouldNotBeReadAreLabelledCountedAndNamed)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    const std::int64_t pinned = rig.add_board_company("Gone Pinned", "gone");
    // url_confirmed pins Gone Pinned's address.
    rig.exec("UPDATE companies SET url_confirmed = 1 WHERE id = ?", {pinned});
    rig.add_board_company("Gone Learned", "vanished");
    rig.add_board_company("Busy", "busy");
    rig.add_board_company("Quiet", "quiet");
    const std::int64_t quiet_pinned = rig.add_board_company("Quiet Pinned", "hushed");
    rig.exec("UPDATE companies SET url_confirmed = 1 WHERE id = ?", {quiet_pinned});
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    // "gone" and "vanished" are not scripted: their boards answer 404.
    rig.script->add(test::greenhouse_api("busy"), 503, "");
    // Boards that answer with no postings count as read but are flagged for review.
    rig.board("quiet", {});
    rig.board("hushed", {});

    ScanProgress progress = rig.run();
    EXPECT_EQ(progress.status, scan::ScanStatus::done);
    // Three of six are unread: the two boards that answered 404 and the one that answered 503,
    // named in the order the companies were added.
    EXPECT_EQ(progress.message, "Done — 1 new. 3 of 6 sources could not be read: Gone Pinned, Gone Learned and Busy.");
    EXPECT_EQ(progress.sources_unread, 3) << "the empty boards were read";
    EXPECT_EQ(progress.needs_review_count, 4) << "both boards that answered 404, and the empty ones";

    const struct
    {
        const char* name;
        const char* url_status;
    } companies[] = {
        {"Acme", "confident"},
        {"Gone Pinned", "needs_review"},
        {"Gone Learned", "needs_review"},
        {"Busy", "unreadable"},
        {"Quiet", "needs_review"},
        {"Quiet Pinned", "needs_review"},
    };
    for (const auto& c : companies) {
        EXPECT_EQ(rig.text("SELECT url_status FROM companies WHERE name = ?", {c.name}), c.url_status) << c.name;
    }
    // The pinned address that failed is kept, and so is its pinned flag.
    EXPECT_EQ(
        rig.text("SELECT career_url || ' ' || url_confirmed FROM companies WHERE id = ?", {pinned}),
        "https://boards.greenhouse.io/gone 1");

    auto run = rig.rows("SELECT * FROM runs")[0];
    // Only the 503 counts as temporary; the 404s and the empty boards count among the 5 successful
    // sources.
    EXPECT_EQ(run["sources_temporary"].as_int(), 1);
    EXPECT_EQ(run["sources_successful"].as_int(), 5);
    EXPECT_EQ(run["needs_review_count"].as_int(), 4);
    EXPECT_EQ(
        nlohmann::json::parse(run["report_json"].as_text())["unread_sources"],
        (nlohmann::json{{"count", 3}, {"companies", {"Gone Pinned", "Gone Learned", "Busy"}}}));

    // Nothing new the second time: the usual words, then the same unread sources.
    EXPECT_EQ(
        rig.run().message,
        "All caught up — no new matches. 3 of 6 sources could not be read: Gone Pinned, Gone Learned and Busy.");
}

TEST(RunScan, FinishAndReadingLinesNameTheCompanies)
{
    const std::vector<std::string> five = {"Acme", "Globex", "Initech", "Umbrella", "Hooli"};
    const struct
    {
        std::int64_t new_count;
        UnreadSources unread;
        const char* message;
    } finishes[] = {
        {0, {}, "All caught up — no new matches."},
        {4, {}, "Done — 4 new"},
        {0, {1, 9, {"Acme"}}, "All caught up — no new matches. 1 of 9 sources could not be read: Acme."},
        {2, {2, 9, {"Acme", "Globex"}}, "Done — 2 new. 2 of 9 sources could not be read: Acme and Globex."},
        {0,
         {5, 99, five},
         "All caught up — no new matches. 5 of 99 sources could not be read: Acme, Globex, Initech and 2 more."},
        {0,
         {26, 99, five},
         "All caught up — no new matches. 26 of 99 sources could not be read: Acme, Globex, Initech and 23 more."},
    };
    // Up to three names are shown; beyond that the first three are named and the rest of the count
    // follows, so 26 unread with five names gives "and 23 more".
    for (const auto& f : finishes) {
        EXPECT_EQ(done_message(f.new_count, f.unread), f.message);
    }
    // reading_message names one or two companies in full; with five, the first two are named and
    // the other 3 are counted.
    EXPECT_EQ(reading_message({"Acme"}), "Reading Acme…");
    EXPECT_EQ(reading_message({"Acme", "Globex"}), "Reading Acme and Globex…");
    EXPECT_EQ(reading_message(five), "Reading Acme, Globex and 3 more…");
}

// While a company is fetched the record names it, in the list and in the live line.
TEST(RunScan, ProgressNamesTheCompaniesBeingRead)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.add_board_company("Globex", "globex");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    rig.board("globex", {{"Platform Engineer", "Denver, CO", job_url("globex", "1")}});
    std::vector<std::pair<std::vector<std::string>, std::string>> seen;
    rig.on_request = [&](const std::string& url) {
        // Any request other than acme's is taken to be globex's, the only other company.
        const std::string name = url == test::greenhouse_api("acme") ? "Acme" : "Globex";
        // The scan thread names a company just after handing it to a worker: wait for that, boundedly.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ScanProgress now = rig.progress.snapshot();
        // Polls every millisecond until the snapshot names only this company, giving up after ten
        // seconds; if it gives up, the last snapshot is recorded and the expectation below fails.
        while (now.reading != std::vector<std::string>{name} && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            now = rig.progress.snapshot();
        }
        seen.emplace_back(now.reading, now.message);
    };
    ScanProgress done = rig.run();
    using Seen = std::pair<std::vector<std::string>, std::string>;
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{{"Acme"}, "Reading Acme…"}, Seen{{"Globex"}, "Reading Globex…"}));
    // Once the run finishes, the reading list is empty and the message is the finish line.
    EXPECT_TRUE(done.reading.empty());
    EXPECT_EQ(done.message, "Done — 2 new");
}

TEST(RunScan, PercentIsWholeAndZeroBeforeTheTotalIsKnown)
{
    // Cases are total, checked, expected: 2 of 3 is cut from 66.67 to 66, a zero total gives 0,
    // and 1 of 200 gives 0 because 0.5 is cut to 0.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {0, 0, 0}, {3, 2, 66}, {3, 3, 100}, {7, 0, 0}, {200, 1, 0}};
    for (const auto& [total, checked, expected] : cases) {
        ScanProgress progress;
        progress.total = total;
        progress.checked = checked;
        EXPECT_EQ(percent(progress), expected) << checked << " of " << total;
    }
    EXPECT_EQ(status_name(ScanStatus::stopped), "stopped");
}

} // namespace
} // namespace huntloom::scan
