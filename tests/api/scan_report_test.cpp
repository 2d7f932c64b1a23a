#include "api/scan.h"
#include "api/scan_doctor.h"
#include "api/scan_report.h"
#include "route_fixture.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace huntloom::api {
namespace {

using nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class ScanReportRoutes : public test::RouteFixture
{
protected:
    ScanReportRoutes() { add_scan_routes(router, app); }

    json okj(const std::string& target) { return json::parse(ok("GET", target).dump()); }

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
    for (const char* target :
         {"/api/scan/report/latest", "/api/scan/report/abc", "/api/scan/report/-1", "/api/scan/report/1x"}) {
        EXPECT_EQ(okj(target), json({{"ok", false}, {"reason", "not_found"}})) << target;
    }
    add_run("done", std::nullopt);
    EXPECT_EQ(okj("/api/scan/report/2"), json({{"ok", false}, {"reason", "not_found"}}));
    EXPECT_EQ(okj("/api/scan/report/abc"), json({{"ok", false}, {"reason", "not_found"}}));
}

TEST_F(ScanReportRoutes, ARunCarriesItsColumnsTheDecodedReportAndTheSameDiagnosisTwice)
{
    const auto first = add_run("done", R"({"active_titles": ["Nurse"], "location": {"mode": "both"}})");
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
    EXPECT_EQ(run["next_recommendation"], run["diagnosis"]);
}

TEST(ScanDiagnosis, TheFirstRuleThatAppliesDecides)
{
    const OrderedJson titles = {"Nurse"};
    auto run = [&titles](OrderedJson location, OrderedJson counts) {
        OrderedJson record = counts;
        record["report"] = OrderedJson{{"active_titles", titles}, {"location", location}};
        return record;
    };
    const OrderedJson both = {{"mode", "both"}};
    // A run whose report counts its title matches by geography.
    auto set_aside = [&](OrderedJson counts, int eligible, int ineligible, int unresolved) {
        OrderedJson record = run(both, std::move(counts));
        record["report"]["title_matches"] = {
            {"eligible", eligible}, {"ineligible", ineligible}, {"unresolved", unresolved}};
        return record;
    };
    const OrderedJson healthy = {
        {"companies_planned", 40},
        {"sources_successful", 30},
        {"sources_temporary", 10},
        {"jobs_found", 5},
        {"new_count", 2}};
    struct Case
    {
        const char* name;
        OrderedJson record;
        const char* id;
        const char* message;
        const char* view;
    };
    const std::vector<Case> cases = {
        {"no report at all", OrderedJson::object(), "no_titles", "No active Job Titles were available.", "keywords"},
        {"empty title list",
         OrderedJson{{"report", {{"active_titles", OrderedJson::array()}}}},
         "no_titles",
         "No active Job Titles were available.",
         "keywords"},
        {"one city, metro off",
         run({{"mode", "specific"}, {"cities", {"Austin"}}, {"include_metro", false}}, healthy),
         "narrow_location",
         "The location may be too narrow.",
         "settings"},
        {"one city, metro missing counts as included",
         run({{"mode", "specific"}, {"cities", {"Austin"}}}, healthy),
         "results_ready",
         "New matches are ready for review.",
         "results"},
        {"two cities, metro off",
         run({{"mode", "specific"}, {"cities", {"Austin", "Dallas"}}, {"include_metro", false}}, healthy),
         "results_ready",
         "New matches are ready for review.",
         "results"},
        {"missing counts are 0",
         run(both, OrderedJson::object()),
         "low_coverage",
         "The scan covered a small company set.",
         "companies"},
        {"19 planned",
         run(both, {{"companies_planned", 19}, {"jobs_found", 5}, {"new_count", 2}}),
         "low_coverage",
         "The scan covered a small company set.",
         "companies"},
        {"more temporary than successful",
         run(both, {{"companies_planned", 20}, {"sources_successful", 9}, {"sources_temporary", 11}}),
         "source_failures",
         "Many company sources were temporarily unavailable.",
         "review"},
        {"no jobs",
         run(both, {{"companies_planned", 20}, {"sources_successful", 20}}),
         "healthy_no_openings",
         "The scan completed normally, but no current openings matched.",
         "schedule"},
        {"jobs but none new",
         run(both, {{"companies_planned", 20}, {"jobs_found", 4}, {"new_count", 0}}),
         "filtered_or_seen",
         "Jobs were found, but they were already seen or below your match threshold.",
         "results"},
        {"new matches", run(both, healthy), "results_ready", "New matches are ready for review.", "results"},
        {"most title matches outside the places",
         set_aside(healthy, 1, 106, 0),
         "location_set_aside",
         "Your places set aside 106 of 107 title matches.",
         "settings"},
        {"exactly half outside the places, none stored",
         set_aside({{"companies_planned", 40}, {"sources_successful", 40}}, 0, 2, 2),
         "location_set_aside",
         "Your places set aside 2 of 4 title matches.",
         "settings"},
        {"a few outside the places",
         set_aside(healthy, 30, 10, 0),
         "results_ready",
         "New matches are ready for review.",
         "results"},
        {"failing sources come first",
         set_aside({{"companies_planned", 40}, {"sources_successful", 9}, {"sources_temporary", 31}}, 0, 5, 0),
         "source_failures",
         "Many company sources were temporarily unavailable.",
         "review"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            json::parse(diagnose(c.record).dump()), json({{"id", c.id}, {"message", c.message}, {"view", c.view}}))
            << c.name;
    }
}

TEST(ScanDoctor, TwentyFiveCompaniesAndOneTitleHeadlineTheTitles)
{
    DoctorFacts facts;
    facts.companies = 25;
    facts.title_keywords = 1;
    json answer = json::parse(scan_doctor(facts).dump());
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

TEST(ScanDoctor, EachRuleWarnsAtItsThresholdAndTheFirstWarningLeads)
{
    DoctorFacts healthy;
    healthy.companies = 20;
    healthy.title_keywords = 2;
    healthy.must_have_keywords = 1;
    healthy.last_done_run = DoctorFacts::LastRun{20, 5, 1};
    healthy.matches = 10;
    healthy.weak_matches = 6;
    healthy.cities = 1;
    healthy.include_metro = true;

    struct Case
    {
        const char* name;
        std::function<void(DoctorFacts&)> change;
        const char* headline;
        const char* title;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"healthy", [](DoctorFacts&) {}, "healthy", "Setup looks healthy", "Set up a schedule"},
        {"19 companies",
         [](DoctorFacts& f) { f.companies = 19; },
         "companies",
         "The delvo has few burrows to dig",
         "Open Companies"},
        {"no titles",
         [](DoctorFacts& f) { f.title_keywords = 0; },
         "titles",
         "Only 0 job titles to hunt",
         "Open Keywords"},
        {"four must-haves",
         [](DoctorFacts& f) { f.must_have_keywords = 4; },
         "must_have_overload",
         "Must-haves may be filtering everything out",
         "Open Keywords"},
        {"checked, no jobs",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 0, 0};
         },
         "no_jobs_found",
         "Companies checked, no titles matched",
         "Open Keywords"},
        {"a run that checked nothing is no warning",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{0, 0, 0};
         },
         "healthy",
         "Setup looks healthy",
         "Set up a schedule"},
        {"all seen",
         [](DoctorFacts& f) { f.last_done_run->new_count = 0; },
         "all_seen",
         "Everything it found, you've already seen",
         "Set up a schedule"},
        {"one city without metro",
         [](DoctorFacts& f) { f.include_metro = false; },
         "location_strict",
         "One exact city may be too tight",
         "Open Settings"},
        {"two cities without metro",
         [](DoctorFacts& f) {
             f.include_metro = false;
             f.cities = 2;
         },
         "healthy",
         "Setup looks healthy",
         "Set up a schedule"},
        {"seven of ten weak",
         [](DoctorFacts& f) { f.weak_matches = 7; },
         "weak_scores",
         "Matches are landing weak",
         "Open Keywords"},
        {"106 of 107 title matches outside the places",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 1, 1, 107, 106};
         },
         "location_strict",
         "Your places set aside most title matches",
         "Open Settings"},
        {"every title match outside the places is not a title problem",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 0, 0, 12, 12};
         },
         "location_strict",
         "Your places set aside most title matches",
         "Open Settings"},
        {"half outside the places",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 5, 1, 10, 5};
         },
         "location_strict",
         "Your places set aside most title matches",
         "Open Settings"},
        {"a few outside the places",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 5, 1, 11, 5};
         },
         "healthy",
         "Setup looks healthy",
         "Set up a schedule"},
        {"one exact city keeps its own words",
         [](DoctorFacts& f) {
             f.include_metro = false;
             f.last_done_run = DoctorFacts::LastRun{20, 1, 1, 107, 106};
         },
         "location_strict",
         "One exact city may be too tight",
         "Open Settings"},
    };
    for (const auto& c : cases) {
        DoctorFacts facts = healthy;
        c.change(facts);
        json headline = json::parse(scan_doctor(facts).dump())["headline"];
        EXPECT_EQ(headline["id"], c.headline) << c.name;
        EXPECT_EQ(headline["title"], c.title) << c.name;
        EXPECT_EQ(headline["action"]["label"], c.label) << c.name;
    }
    json checks = json::parse(scan_doctor(healthy).dump())["checks"];
    EXPECT_EQ(checks[2]["note"], "1 must-have keyword");
    EXPECT_EQ(checks[3]["note"], "Your titles are matching postings");
    DoctorFacts checked = healthy;
    checked.last_done_run = DoctorFacts::LastRun{37, 0, 0};
    EXPECT_EQ(
        json::parse(scan_doctor(checked).dump())["headline"]["detail"],
        "The delvo read 37 companies but none listed your titles. Broaden titles or try other packs.");
    EXPECT_EQ(
        json::parse(scan_doctor(healthy).dump())["headline"]["detail"],
        "No blockers found. Fresh roles surface over time — a scheduled dig keeps watch.");

    // Places that set aside 106 of 107 title matches: the location check warns with the counts, and
    // the titles, which did match, are not blamed.
    DoctorFacts portland = healthy;
    portland.last_done_run = DoctorFacts::LastRun{99, 0, 0, 107, 106};
    json answer = json::parse(scan_doctor(portland).dump());
    EXPECT_EQ(
        answer["checks"][3],
        json({{"id", "no_jobs_found"}, {"status", "ok"}, {"note", "Your titles are matching postings"}}));
    EXPECT_EQ(
        answer["checks"][5],
        json(
            {{"id", "location_strict"},
             {"status", "warn"},
             {"note",
              "106 of 107 postings that matched your titles in the last scan were outside your places. Add nearby "
              "places, include the metro area or allow remote roles to bring them in."}}));
    EXPECT_EQ(answer["headline"]["action"], json({{"label", "Open Settings"}, {"view", "settings"}}));
}

TEST_F(ScanReportRoutes, TheDoctorReadsTheDatabase)
{
    {
        db::Connection conn = connect();
        for (int i = 0; i < 3; ++i) {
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
        db::execute(
            "INSERT INTO settings (key, value) VALUES ('location', "
            "'{\"mode\": \"specific\", \"cities\": [\"Austin\"], \"include_metro\": false}')",
            {},
            conn);
        const auto company = test::add_company(conn, "Scored Co");
        for (double score : {1.0, 3.9, 4.0}) {
            auto id = test::add_match(conn, company, "Nurse " + std::to_string(score));
            db::execute("UPDATE job_matches SET score = ? WHERE id = ?", {score, id}, conn);
        }
    }
    const DoctorFacts facts = [&] {
        db::Connection conn = connect();
        return read_doctor_facts(conn);
    }();
    EXPECT_EQ(facts.companies, 4);
    EXPECT_EQ(facts.title_keywords, 2);
    EXPECT_EQ(facts.must_have_keywords, 2);
    ASSERT_TRUE(facts.last_done_run.has_value());
    EXPECT_EQ(facts.last_done_run->companies_checked, 3);
    EXPECT_EQ(facts.last_done_run->jobs_found, 0);
    EXPECT_EQ(facts.matches, 3);
    EXPECT_EQ(facts.weak_matches, 2);
    EXPECT_EQ(facts.cities, 1);
    EXPECT_FALSE(facts.include_metro);

    json answer = okj("/api/scan/doctor");
    EXPECT_EQ(answer["headline"]["id"], "companies");
    EXPECT_EQ(answer["checks"][0]["note"], "You're scanning 4 companies. Adding a pack or two gives it more ground.");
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
    db::Connection conn = connect();
    const DoctorFacts facts = read_doctor_facts(conn);
    ASSERT_TRUE(facts.last_done_run.has_value());
    EXPECT_EQ(facts.last_done_run->title_matches, 9);
    EXPECT_EQ(facts.last_done_run->outside_places, 6);
    EXPECT_EQ(okj("/api/scan/doctor")["checks"][5]["status"], "warn");

    // A report that does not count them (an older run) leaves the documented rules alone.
    db::execute("UPDATE runs SET report_json = '{\"active_titles\": []}' WHERE status = 'done'", {}, conn);
    EXPECT_FALSE(read_doctor_facts(conn).last_done_run->title_matches.has_value());
    EXPECT_EQ(okj("/api/scan/doctor")["checks"][5]["status"], "ok");
}

} // namespace
} // namespace huntloom::api
