/*
 * Checks the scan doctor, in which advise turns a DoctorFacts snapshot into an ordered list of
 * checks plus one headline, and read_doctor_facts fills those facts from the database. The first
 * test starts from a baseline that raises no warning, changes one fact per case, and checks which
 * check leads the headline, its title and the view it points to. It then checks fixed positions in
 * the check list and the wording of the ok notes and details. The second test seeds companies,
 * keywords, runs, a location setting and scored matches, and checks the facts read back.
 */
#include "engine/scan/doctor.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace huntloom::scan {
namespace {

TEST(ScanDoctor, EachRuleWarnsAtItsThresholdAndTheFirstWarningLeads)
{
    // Each value sits just past a threshold: 20 companies (19 warns), 2 title keywords (0 warns),
    // 1 must-have (4 warns), 6 of 10 weak matches (7 warns).
    DoctorFacts healthy;
    healthy.companies = 20;
    healthy.title_keywords = 2;
    healthy.must_have_keywords = 1;
    // The fields in order are companies_checked, jobs_found and new_count, with optional
    // title_matches and outside_places after them. This run read 20 companies, found 5 jobs and 1
    // of them was new.
    healthy.last_done_run = DoctorFacts::LastRun{20, 5, 1};
    healthy.matches = 10;
    healthy.weak_matches = 6;
    healthy.cities = 1;
    healthy.include_metro = true;

    using enum DoctorCheckId;
    struct Case
    {
        const char* name;
        std::function<void(DoctorFacts&)> change;
        // nullopt marks the healthy headline, whose title and view are still compared.
        std::optional<DoctorCheckId> headline; // nullopt: healthy
        const char* title;
        AdviceView view;
    };
    const std::vector<Case> cases = {
        {"healthy", [](DoctorFacts&) {}, std::nullopt, "Setup looks healthy", AdviceView::schedule},
        {"19 companies",
         [](DoctorFacts& f) { f.companies = 19; },
         companies,
         "The delvo has few burrows to dig",
         AdviceView::companies},
        {"no titles",
         [](DoctorFacts& f) { f.title_keywords = 0; },
         titles,
         "Only 0 job titles to hunt",
         AdviceView::keywords},
        {"four must-haves",
         [](DoctorFacts& f) { f.must_have_keywords = 4; },
         must_have_overload,
         "Must-haves may be filtering everything out",
         AdviceView::keywords},
        {"checked, no jobs",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 0, 0};
         },
         no_jobs_found,
         "Companies checked, no titles matched",
         AdviceView::keywords},
        {"a run that checked nothing is no warning",
         [](DoctorFacts& f) {
             // A run that read 0 companies and found 0 jobs raises no no_jobs_found warning,
             // because nothing was checked.
             f.last_done_run = DoctorFacts::LastRun{0, 0, 0};
         },
         std::nullopt,
         "Setup looks healthy",
         AdviceView::schedule},
        {"all seen",
         [](DoctorFacts& f) { f.last_done_run->new_count = 0; },
         all_seen,
         "Everything it found, you've already seen",
         AdviceView::schedule},
        {"one city without metro",
         [](DoctorFacts& f) { f.include_metro = false; },
         location_strict,
         "One exact city may be too tight",
         AdviceView::settings},
        {"two cities without metro",
         [](DoctorFacts& f) {
             // With two cities and metro off the setup stays healthy, so location_strict fires on
             // metro off only when there is exactly one city.
             f.include_metro = false;
             f.cities = 2;
         },
         std::nullopt,
         "Setup looks healthy",
         AdviceView::schedule},
        {"seven of ten weak",
         [](DoctorFacts& f) { f.weak_matches = 7; },
         weak_scores,
         "Matches are landing weak",
         AdviceView::keywords},
        {"106 of 107 title matches outside the places",
         [](DoctorFacts& f) {
             // 106 of the 107 title matches fell outside the places. location_strict leads with
             // the place wording rather than the one-city wording.
             f.last_done_run = DoctorFacts::LastRun{20, 1, 1, 107, 106};
         },
         location_strict,
         "Your places set aside most title matches",
         AdviceView::settings},
        {"every title match outside the places is not a title problem",
         [](DoctorFacts& f) {
             // jobs_found is 0, which alone would raise no_jobs_found. Because all 12 title
             // matches were set aside by place, location_strict leads instead and the titles are
             // not blamed.
             f.last_done_run = DoctorFacts::LastRun{20, 0, 0, 12, 12};
         },
         location_strict,
         "Your places set aside most title matches",
         AdviceView::settings},
        {"half outside the places",
         [](DoctorFacts& f) {
             // 5 of 10 outside warns, while 5 of 11 below does not. The rule fires when half or
             // more of the title matches fall outside the places.
             f.last_done_run = DoctorFacts::LastRun{20, 5, 1, 10, 5};
         },
         location_strict,
         "Your places set aside most title matches",
         AdviceView::settings},
        {"a few outside the places",
         [](DoctorFacts& f) {
             f.last_done_run = DoctorFacts::LastRun{20, 5, 1, 11, 5};
         },
         std::nullopt,
         "Setup looks healthy",
         AdviceView::schedule},
        {"one exact city keeps its own words",
         [](DoctorFacts& f) {
             f.include_metro = false;
             // When one exact city and a set-aside count both apply, the headline uses the
             // one-city title.
             f.last_done_run = DoctorFacts::LastRun{20, 1, 1, 107, 106};
         },
         location_strict,
         "One exact city may be too tight",
         AdviceView::settings},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the baseline, so one case's change never leaks
        // into the next.
        DoctorFacts facts = healthy;
        c.change(facts);
        const DoctorHeadline headline = advise(facts).headline;
        EXPECT_EQ(headline.check, c.headline) << c.name;
        EXPECT_EQ(headline.title, c.title) << c.name;
        EXPECT_EQ(headline.view, c.view) << c.name;
    }
    const DoctorAdvice advice = advise(healthy);
    // There are seven checks in a fixed order. Index 2 is the must-have check, 3 the
    // titles-matching check and 5 the location check, as used below.
    ASSERT_EQ(advice.checks.size(), 7u);
    EXPECT_FALSE(advice.checks[2].warns);
    EXPECT_EQ(advice.checks[2].ok_note, "1 must-have keyword");
    EXPECT_EQ(advice.checks[3].ok_note, "Your titles are matching postings");
    EXPECT_EQ(
        advice.headline.detail, "No blockers found. Fresh roles surface over time — a scheduled dig keeps watch.");
    DoctorFacts checked = healthy;
    // The no-jobs detail quotes companies_checked, here 37.
    checked.last_done_run = DoctorFacts::LastRun{37, 0, 0};
    EXPECT_EQ(
        advise(checked).headline.detail,
        "The delvo read 37 companies but none listed your titles. Broaden titles or try other packs.");

    // Places that set aside 106 of 107 title matches: the location check warns with the counts, and
    // the titles, which did match, are not blamed.
    DoctorFacts portland = healthy;
    portland.last_done_run = DoctorFacts::LastRun{99, 0, 0, 107, 106};
    const DoctorAdvice set_aside = advise(portland);
    // The title check stays quiet here even though jobs_found is 0, because the 107 title matches
    // show the titles did match.
    EXPECT_FALSE(set_aside.checks[3].warns);
    EXPECT_EQ(set_aside.checks[3].ok_note, "Your titles are matching postings");
    EXPECT_TRUE(set_aside.checks[5].warns);
    EXPECT_EQ(
        set_aside.checks[5].detail,
        "106 of 107 postings that matched your titles in the last scan were outside your places. Add nearby "
        "places, include the metro area or allow remote roles to bring them in.");
    EXPECT_EQ(set_aside.headline.check, location_strict);
}

TEST(ScanDoctor, TheFactsComeFromTheDatabase)
{
    db::Connection conn = test::migrated_db();
    // The migrated database may already hold companies, so the company count is compared against
    // this starting value plus the 4 added below.
    const std::int64_t packed_companies = read_doctor_facts(conn).companies;
    for (int i = 0; i < 3; ++i) {
        test::add_company(conn, "Company " + std::to_string(i));
    }
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('Nurse', 'title', 1)", {}, conn);
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('RN', 'title', 0)", {}, conn);
    // title_keywords counts only kind 'title' (Nurse, RN = 2), while must_have_keywords counts
    // across kinds (Nurse, triage = 2).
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
    // Scores 1.0 and 3.9 count as weak and 4.0 does not, giving 2 weak of 3 matches.
    for (double score : {1.0, 3.9, 4.0}) {
        auto id = test::add_match(conn, company, "Nurse " + std::to_string(score));
        db::execute("UPDATE job_matches SET score = ? WHERE id = ?", {score, id}, conn);
    }

    const DoctorFacts facts = read_doctor_facts(conn);
    EXPECT_EQ(facts.companies, packed_companies + 4);
    EXPECT_EQ(facts.title_keywords, 2);
    EXPECT_EQ(facts.must_have_keywords, 2);
    ASSERT_TRUE(facts.last_done_run.has_value());
    EXPECT_EQ(facts.last_done_run->companies_checked, 3);
    EXPECT_EQ(facts.last_done_run->jobs_found, 0);
    // This run has no report_json, so title_matches stays empty.
    EXPECT_FALSE(facts.last_done_run->title_matches.has_value());
    EXPECT_EQ(facts.matches, 3);
    EXPECT_EQ(facts.weak_matches, 2);
    EXPECT_EQ(facts.cities, 1);
    EXPECT_FALSE(facts.include_metro);

    // The last finished run's report counts its title matches by geography.
    db::execute(
        "INSERT INTO runs (status, companies_checked, jobs_found, new_count, report_json) VALUES"
        " ('done', 9, 1, 1, '{\"title_matches\": {\"eligible\": 1, \"ineligible\": 6, \"unresolved\": 2}}'),"
        " ('running', 9, 9, 9, '{\"title_matches\": {\"eligible\": 9}}')",
        {},
        conn);
    DoctorFacts counted = read_doctor_facts(conn);
    ASSERT_TRUE(counted.last_done_run.has_value());
    // title_matches is the sum 1 + 6 + 2 = 9 and outside_places is the ineligible 6. The later
    // running row's report is ignored.
    EXPECT_EQ(counted.last_done_run->title_matches, 9);
    EXPECT_EQ(counted.last_done_run->outside_places, 6);

    // A report that does not count them (an older run) leaves the documented rules alone.
    db::execute("UPDATE runs SET report_json = '{\"active_titles\": []}' WHERE status = 'done'", {}, conn);
    EXPECT_FALSE(read_doctor_facts(conn).last_done_run->title_matches.has_value());
}

} // namespace
} // namespace huntloom::scan
