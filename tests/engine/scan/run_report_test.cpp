/*
 * Checks reading a run back as a RunRecord and diagnosing it. read_run loads a run by id, or the
 * latest when given nullopt, keeps report_json as stored text and decodes report facts from it.
 * diagnose walks ordered rules over the record's counts and report facts, and the first rule that
 * applies sets the id, message and advice view. The diagnosis test builds records in memory, so
 * every rule can be reached without a database.
 */
#include "engine/scan/run_report.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace huntloom::scan {
namespace {

using Json = nlohmann::ordered_json;

TEST(RunReport, ReadsTheLatestOrTheNamedRunWithItsReportInItsOwnOrder)
{
    db::Connection conn = test::migrated_db();
    // With no runs stored, even the latest run is absent.
    EXPECT_FALSE(read_run(conn, std::nullopt).has_value());

    db::execute(
        "INSERT INTO runs (trigger, status, companies_checked, jobs_found, new_count, companies_planned,"
        " sources_successful, sources_temporary, report_json) VALUES ('manual', 'done', 30, 12, 3, 30, 28, 2,"
        " '{\"z\": 1, \"active_titles\": [\"Nurse\"], \"a\": 2}')",
        {},
        conn);
    // The second run has a NULL companies_checked count and report text that is not JSON, to show
    // how both read back.
    db::execute(
        "INSERT INTO runs (status, finished_at, companies_checked, report_json) VALUES ('failed', '2026-01-01', NULL,"
        " '{broken')",
        {},
        conn);

    const auto first = read_run(conn, 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->trigger, "manual");
    EXPECT_EQ(first->status, RunStatus::done);
    // finished_at was not inserted for the first run, so it reads as nullopt.
    EXPECT_EQ(first->finished_at, std::nullopt);
    EXPECT_EQ(first->companies_checked, 30);
    EXPECT_EQ(first->sources_temporary, 2);
    // strong_match_count was not inserted, so the 0 comes from the column default.
    EXPECT_EQ(first->strong_match_count, 0) << "the column's default";
    // The text is compared exactly, so the key order z, active_titles, a and the spacing come back
    // unchanged.
    EXPECT_EQ(first->report_json, R"({"z": 1, "active_titles": ["Nurse"], "a": 2})") << "kept as stored";
    // active_titles holds the count of titles in the report, here one.
    EXPECT_EQ(first->report.active_titles, 1u);

    const auto latest = read_run(conn, std::nullopt);
    ASSERT_TRUE(latest.has_value());
    // With no id given, the run with the highest id, 2, is returned.
    EXPECT_EQ(latest->id, 2);
    EXPECT_EQ(latest->status, RunStatus::failed);
    EXPECT_EQ(latest->trigger, std::nullopt);
    EXPECT_EQ(latest->finished_at, "2026-01-01");
    EXPECT_EQ(latest->companies_checked, std::nullopt) << "an emptied count stays empty";
    EXPECT_EQ(latest->report_json, "{broken");
    // Report text that cannot be decoded yields empty facts rather than an error.
    EXPECT_EQ(latest->report.active_titles, 0u) << "an undecodable report says nothing";
    EXPECT_EQ(latest->report.title_matches, std::nullopt);

    EXPECT_FALSE(read_run(conn, 3).has_value());
}

TEST(RunReport, TheFirstDiagnosisRuleThatAppliesDecides)
{
    // A non-empty title list and the "both" location mode keep the no_titles and narrow_location
    // rules from firing.
    const Json titles = {"Nurse"};
    const Json both = {{"mode", "both"}};
    struct Counts
    {
        std::optional<std::int64_t> planned, successful, temporary, jobs, fresh;
    };
    // The counts are planned 40, successful 30, temporary 10, jobs 5 and new 2, which diagnose as
    // results_ready.
    const Counts healthy{40, 30, 10, 5, 2};
    auto run = [&titles](Json location, Counts counts) {
        RunRecord record;
        record.companies_planned = counts.planned;
        record.sources_successful = counts.successful;
        record.sources_temporary = counts.temporary;
        record.jobs_found = counts.jobs;
        record.new_count = counts.fresh;
        // The report facts are read from dumped JSON text.
        record.report = read_report_facts(Json{{"active_titles", titles}, {"location", location}}.dump());
        return record;
    };
    // A run whose report counts its title matches by geography.
    auto set_aside = [&](Counts counts, int eligible, int ineligible, int unresolved) {
        // Like run, but the report also carries title_matches counts by geography.
        RunRecord record = run(both, counts);
        record.report = read_report_facts(Json{
            {"active_titles", titles},
            {"location", both},
            {"title_matches", {{"eligible", eligible}, {"ineligible", ineligible}, {"unresolved", unresolved}}}}
                                              .dump());
        return record;
    };
    // Only the report is set and every count stays empty.
    auto with_report = [](Json report) {
        RunRecord record;
        record.report = read_report_facts(report.dump());
        return record;
    };
    using enum RunDiagnosisId;
    struct Case
    {
        const char* name;
        RunRecord record;
        RunDiagnosisId id;
        const char* message;
        AdviceView view;
    };
    // Rules apply in this order: no titles; one city with include_metro explicitly false; coverage
    // below 20 planned, with missing counts read as 0; temporary above successful (11 > 9); most
    // title matches outside the places; no jobs; jobs with none new; otherwise results ready.
    // Set-aside fires at half or more of eligible + ineligible + unresolved. So 106 of 107 and 2
    // of 4 fire, while 10 of 40 does not. It outranks the no-jobs rule but not source failures.
    const std::vector<Case> cases = {
        {"no report at all", RunRecord{}, no_titles, "No active Job Titles were available.", AdviceView::keywords},
        {"empty title list",
         with_report({{"active_titles", Json::array()}}),
         no_titles,
         "No active Job Titles were available.",
         AdviceView::keywords},
        {"a report that is not an object",
         with_report(Json::array()),
         no_titles,
         "No active Job Titles were available.",
         AdviceView::keywords},
        {"one city, metro off",
         run({{"mode", "specific"}, {"cities", {"Austin"}}, {"include_metro", false}}, healthy),
         narrow_location,
         "The location may be too narrow.",
         AdviceView::settings},
        {"one city, metro missing counts as included",
         run({{"mode", "specific"}, {"cities", {"Austin"}}}, healthy),
         results_ready,
         "New matches are ready for review.",
         AdviceView::results},
        {"two cities, metro off",
         run({{"mode", "specific"}, {"cities", {"Austin", "Dallas"}}, {"include_metro", false}}, healthy),
         results_ready,
         "New matches are ready for review.",
         AdviceView::results},
        {"missing counts are 0",
         run(both, Counts{}),
         low_coverage,
         "The scan covered a small company set.",
         AdviceView::companies},
        {"19 planned",
         run(both, {19, std::nullopt, std::nullopt, 5, 2}),
         low_coverage,
         "The scan covered a small company set.",
         AdviceView::companies},
        {"more temporary than successful",
         run(both, {20, 9, 11, std::nullopt, std::nullopt}),
         source_failures,
         "Many company sources were temporarily unavailable.",
         AdviceView::review},
        {"no jobs",
         run(both, {20, 20, std::nullopt, std::nullopt, std::nullopt}),
         healthy_no_openings,
         "The scan completed normally, but no current openings matched.",
         AdviceView::schedule},
        {"jobs but none new",
         run(both, {20, std::nullopt, std::nullopt, 4, 0}),
         filtered_or_seen,
         "Jobs were found, but they were already seen or below your match threshold.",
         AdviceView::results},
        {"new matches", run(both, healthy), results_ready, "New matches are ready for review.", AdviceView::results},
        {"most title matches outside the places",
         set_aside(healthy, 1, 106, 0),
         location_set_aside,
         "Your places set aside 106 of 107 title matches.",
         AdviceView::settings},
        {"exactly half outside the places, none stored",
         set_aside({40, 40, std::nullopt, std::nullopt, std::nullopt}, 0, 2, 2),
         location_set_aside,
         "Your places set aside 2 of 4 title matches.",
         AdviceView::settings},
        {"a few outside the places",
         set_aside(healthy, 30, 10, 0),
         results_ready,
         "New matches are ready for review.",
         AdviceView::results},
        {"failing sources come first",
         set_aside({40, 9, 31, std::nullopt, std::nullopt}, 0, 5, 0),
         source_failures,
         "Many company sources were temporarily unavailable.",
         AdviceView::review},
    };
    for (const auto& c : cases) {
        // Each case checks the id, exact message and view together, so a message with counts, such
        // as "106 of 107", must be built from the report's title_matches.
        const RunDiagnosis diagnosis = diagnose(c.record);
        EXPECT_EQ(diagnosis.id, c.id) << c.name;
        EXPECT_EQ(diagnosis.message, c.message) << c.name;
        EXPECT_EQ(diagnosis.view, c.view) << c.name;
    }
}

} // namespace
} // namespace huntloom::scan
