/*
 * Pins the whole output of report_markdown: an empty report prints a placeholder in every section
 * (not recorded, not measured, a dash for the week, none yet), and a filled one prints its values,
 * with company names passed through unescaped.
 */
#include "engine/tracker/search_report.h"

#include <gtest/gtest.h>

namespace huntloom::tracker {
namespace {

TEST(SearchReport, MarkdownSaysWhatIsNotRecordedYet)
{
    SearchReport empty;
    EXPECT_EQ(
        report_markdown(empty),
        "# Search Report\n\n## Totals\n- Saved or reviewing: 0\n- Applied: 0\n- Interviewing: 0\n- Offers: 0\n"
        "- Applications logged: 0\n\n## Time to offer\n- Days from application to win: not recorded\n\n"
        "## Best week\n- Most applications in one week: 0 (week of —)\n\n## Top companies\n- (none yet)\n\n"
        "## Winning résumé\n- not recorded\n\n## Coverage average\n- Mean keyword coverage: not measured\n");

    SearchReport full;
    // The totals fill Saved or reviewing, Applied, Interviewing and Offers in that order, as the
    // expected text shows.
    full.totals = {1, 5, 1, 2};
    full.total_applications = 7;
    full.days_to_hire = 35;
    full.best_week = BestWeek{"2026-02-02", 3};
    full.top_companies = {{"Acme", 5}, {"Beta & <Sons>", 4}};
    // Coverage is printed with one decimal place.
    full.coverage_average = 75.0;
    full.winning_resume = WinningResume{9, "2026-02-01 00:00:00", "Resume for Beta"};
    EXPECT_EQ(
        report_markdown(full),
        "# Search Report\n\n## Totals\n- Saved or reviewing: 1\n- Applied: 5\n- Interviewing: 1\n- Offers: 2\n"
        "- Applications logged: 7\n\n## Time to offer\n- Days from application to win: 35\n\n"
        "## Best week\n- Most applications in one week: 3 (week of 2026-02-02)\n\n## Top companies\n- Acme: 5\n"
        "- Beta & <Sons>: 4\n\n## Winning résumé\n- Resume for Beta\n\n## Coverage average\n"
        "- Mean keyword coverage: 75.0\n");

    // A winning résumé without a title is not a title.
    full.winning_resume->title.reset();
    // With the title reset, the section falls back to its placeholder even though the résumé
    // itself is still present.
    EXPECT_NE(report_markdown(full).find("## Winning résumé\n- not recorded\n"), std::string::npos);
}

} // namespace
} // namespace huntloom::tracker
