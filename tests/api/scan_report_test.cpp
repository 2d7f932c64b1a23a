/*
 * Tests the scan report and scan doctor routes, plus the advise function on its own. The fixture
 * registers the scan routes, and add_run inserts runs with fixed counters and an optional report
 * text. okj reparses an answer as unordered JSON so comparisons ignore key order. Tests that check
 * order parse the raw body as ordered JSON instead.
 */
#include "api/scan.h"
#include "api/scan_doctor.h"
#include "route_fixture.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <vector>

namespace huntloom::api {
namespace {

using nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class ScanReportRoutes : public test::RouteFixture
{
protected:
    ScanReportRoutes() { add_scan_routes(router, app); }

    // Goes through ok, so every answer checked with it, not-found answers included, must have
    // status 200.
    json okj(const std::string& target) { return json::parse(ok("GET", target).dump()); }

    // The counters are fixed: 30 companies checked, 12 jobs, 3 new, 30 planned, 28 successful
    // sources and 2 temporary ones. A missing report is stored as SQL NULL.
    std::int64_t add_run(const std::string& status, const std::optional<std::string>& report_json)
    {
        db::Connection conn = connect();
        return db::execute(
            "INSERT INTO runs (trigger, status, companies_checked, jobs_found, new_count, companies_planned,"
            " sources_successful, sources_temporary, report_json) VALUES ('manual', ?, 30, 12, 3, 30, 28, 2, ?)",
            {status, report_json ? db::Value(*report_json) : db::Value(nullptr)},
            conn);
    }
};

TEST_F(ScanReportRoutes, UnknownReferencesAndAnEmptyRunTableAnswerNotFound)
{
    // With an empty runs table, "latest", a non-number, a negative id and an id with trailing
    // characters all answer ok=false and not_found.
    for (const char* target :
         {"/api/scan/report/latest", "/api/scan/report/abc", "/api/scan/report/-1", "/api/scan/report/1x"}) {
        EXPECT_EQ(okj(target), json({{"ok", false}, {"reason", "not_found"}})) << target;
    }
    // The only run has id 1, so id 2 is still not found, and a non-numeric reference stays
    // not_found rather than becoming a validation error.
    add_run("done", std::nullopt);
    EXPECT_EQ(okj("/api/scan/report/2"), json({{"ok", false}, {"reason", "not_found"}}));
    EXPECT_EQ(okj("/api/scan/report/abc"), json({{"ok", false}, {"reason", "not_found"}}));
}

TEST_F(ScanReportRoutes, ARunCarriesItsColumnsTheDecodedReportAndTheSameDiagnosisTwice)
{
    const auto first = add_run("done", R"({"active_titles": ["Nurse"], "location": {"mode": "both"}})");
    // This run is newer, so it is "latest" even though it is still running. Its report cannot be
    // decoded, reads as an empty object and leads to the no_titles diagnosis.
    const auto second = add_run("running", "{broken");

    json latest = okj("/api/scan/report/latest");
    ASSERT_EQ(latest["ok"], true);
    EXPECT_EQ(latest["run"]["id"], second);
    EXPECT_EQ(latest["run"]["status"], "running");
    EXPECT_FALSE(latest["run"].contains("report_json"));
    EXPECT_EQ(latest["run"]["report"], json::object()) << "an undecodable report reads as empty";
    EXPECT_EQ(latest["run"]["diagnosis"]["id"], "no_titles");

    json by_id = okj("/api/scan/report/" + std::to_string(first));
    const json& run = by_id["run"];
    EXPECT_EQ(run["id"], first);
    EXPECT_EQ(run["trigger"], "manual");
    EXPECT_EQ(run["companies_checked"], 30);
    EXPECT_TRUE(run.contains("started_at"));
    EXPECT_TRUE(run.contains("strong_match_count"));
    EXPECT_EQ(run["report"]["active_titles"], json({"Nurse"}));
    EXPECT_EQ(
        run["diagnosis"],
        json({{"id", "results_ready"}, {"message", "New matches are ready for review."}, {"view", "results"}}));
    // The same diagnosis object is expected under both keys.
    EXPECT_EQ(run["next_recommendation"], run["diagnosis"]);

    // The row's columns come in the table's order, then what the report adds.
    const auto ordered = OrderedJson::parse(call("GET", "/api/scan/report/" + std::to_string(first)).body)["run"];
    // Collects the keys in the order they appear in the raw body.
    std::vector<std::string> keys;
    for (const auto& item : ordered.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "id",
            "trigger",
            "status",
            "started_at",
            "finished_at",
            "companies_checked",
            "jobs_found",
            "new_count",
            "needs_review_count",
            "companies_planned",
            "sources_successful",
            "sources_temporary",
            "sources_skipped",
            "strong_match_count",
            "report",
            "diagnosis",
            "next_recommendation"}));
}

TEST_F(ScanReportRoutes, TheReportIsAnsweredInTheOrderTheRunWroteIt)
{
    // The report keeps its written key order (z, active_titles, a) and is not sorted.
    const auto id = add_run("done", R"({"z": 1, "active_titles": ["Nurse"], "a": 2})");
    const auto run = OrderedJson::parse(call("GET", "/api/scan/report/" + std::to_string(id)).body)["run"];
    EXPECT_EQ(run["report"].dump(), R"({"z":1,"active_titles":["Nurse"],"a":2})");
    // A report that is valid JSON but not an object also reads as an empty object, and this newest
    // run is now "latest".
    add_run("done", R"(["not", "an", "object"])");
    EXPECT_EQ(okj("/api/scan/report/latest")["run"]["report"], json::object());
}

TEST(ScanDoctor, TwentyFiveCompaniesAndOneTitleHeadlineTheTitles)
{
    // Only companies and title_keywords are set, and the other facts keep their defaults. The
    // titles check is then the only warning, and it becomes the headline.
    scan::DoctorFacts facts;
    facts.companies = 25;
    facts.title_keywords = 1;
    json answer = json::parse(to_json(scan::advise(facts)).dump());
    EXPECT_EQ(answer["headline"], json::parse(R"({"id": "titles", "title": "Only 1 job title to hunt",
            "detail": "Add 2–3 title variants — 'RN' and 'Registered Nurse' are different tunnels.",
            "action": {"label": "Open Keywords", "view": "keywords"}})"));
    EXPECT_EQ(answer["checks"], json::parse(R"([
            {"id": "companies", "status": "ok", "note": "25 companies in the burrow"},
            {"id": "titles", "status": "warn",
             "note": "Add 2–3 title variants — 'RN' and 'Registered Nurse' are different tunnels."},
            {"id": "must_have_overload", "status": "ok", "note": "0 must-have keywords"},
            {"id": "no_jobs_found", "status": "ok", "note": "No dig run yet"},
            {"id": "all_seen", "status": "ok", "note": "Fresh matches are landing"},
            {"id": "location_strict", "status": "ok", "note": "Location scope looks open"},
            {"id": "weak_scores", "status": "ok", "note": "Match strength looks healthy"}])"));
}

TEST_F(ScanReportRoutes, TheDoctorReadsTheDatabase)
{
    {
        db::Connection conn = connect();
        for (int i = 0; i < 3; ++i) {
            // Together with "Scored Co" below, this gives four companies, the number the first
            // check reports.
            test::add_company(conn, "Company " + std::to_string(i));
        }
        db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('Nurse', 'title', 1)", {}, conn);
        db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('RN', 'title', 0)", {}, conn);
        db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('triage', 'description', 1)", {}, conn);
        // Only the last run that finished counts; a later running one does not.
        db::execute(
            "INSERT INTO runs (status, companies_checked, jobs_found, new_count) VALUES ('done', 3, 0, 0),"
            " ('running', 9, 9, 9)",
            {},
            conn);
        // A specific city with include_metro off is the setting that check 5 (location_strict)
        // warns about.
        db::execute(
            "INSERT INTO settings (key, value) VALUES ('location', "
            "'{\"mode\": \"specific\", \"cities\": [\"Austin\"], \"include_metro\": false}')",
            {},
            conn);
        const auto company = test::add_company(conn, "Scored Co");
        // Scores 1.0, 3.9 and 4.0 make check 6 (weak_scores) warn.
        for (double score : {1.0, 3.9, 4.0}) {
            auto id = test::add_match(conn, company, "Nurse " + std::to_string(score));
            db::execute("UPDATE job_matches SET score = ? WHERE id = ?", {score, id}, conn);
        }
    }
    json answer = okj("/api/scan/doctor");
    EXPECT_EQ(answer["headline"]["id"], "companies");
    EXPECT_EQ(answer["checks"][0]["note"], "You're scanning 4 companies. Adding a pack or two gives it more ground.");
    // Check 3 (no_jobs_found) warns because the last finished run found zero jobs, while the later
    // running run with nine jobs is ignored.
    EXPECT_EQ(answer["checks"][3]["status"], "warn");
    EXPECT_EQ(answer["checks"][5]["status"], "warn");
    EXPECT_EQ(answer["checks"][6]["status"], "warn");
}

TEST_F(ScanReportRoutes, TheDoctorReadsTheLastRunsTitleMatchesFromItsReport)
{
    {
        db::Connection conn = connect();
        db::execute(
            "INSERT INTO runs (status, companies_checked, jobs_found, new_count, report_json) VALUES"
            " ('done', 9, 1, 1, '{\"title_matches\": {\"eligible\": 1, \"ineligible\": 6, \"unresolved\": 2}}'),"
            " ('running', 9, 9, 9, '{\"title_matches\": {\"eligible\": 9}}')",
            {},
            conn);
    }
    // Check 5 warns from the title_matches counts in the last finished run's report (1 eligible, 6
    // ineligible, 2 unresolved), and the running run's report is ignored. No location setting
    // exists in this test.
    EXPECT_EQ(okj("/api/scan/doctor")["checks"][5]["status"], "warn");

    // A report that does not count them (an older run) leaves the documented rules alone.
    db::Connection conn = connect();
    // Once the finished run's report no longer counts title matches, check 5 goes back to "ok".
    db::execute("UPDATE runs SET report_json = '{\"active_titles\": []}' WHERE status = 'done'", {}, conn);
    EXPECT_EQ(okj("/api/scan/doctor")["checks"][5]["status"], "ok");
}

} // namespace
} // namespace huntloom::api
