/*
 * Tests how the count and text of the new-matches notice follow from the schedule record. With
 * only_strong set, only matches that are new and score 4.0 or more are counted from the database,
 * and the total passed in is ignored; a default record returns that total unchanged. A zero count,
 * or toast turned off, gives no text. The last test reads the schedule setting back through
 * load_schedule.
 */
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/scan/scan_notice.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::scan {
namespace {

TEST(ScanNotice, CountsOnlyStrongNewMatchesWhenAskedAndIsSilentAtZero)
{
    test::TempDir dir;
    const auto path = dir.path() / "app.db";
    db::init_db(path, test::schema_script());
    db::Connection conn = db::connect(path);
    const auto company = test::add_company(conn, "Acme");
    for (int i = 0; i < 5; ++i) {
        auto id = test::add_match(conn, company, "Weak " + std::to_string(i));
        // Five new matches at 3.9, just under the strong line, that must not be counted.
        db::execute("UPDATE job_matches SET score = 3.9, is_new = 1 WHERE id = ?", {id}, conn);
    }
    auto old_strong = test::add_match(conn, company, "Old strong");
    // A strong score that is no longer new, so it must not be counted either.
    db::execute("UPDATE job_matches SET score = 9, is_new = 0 WHERE id = ?", {old_strong}, conn);

    platform::ScheduleRecord strong_only;
    strong_only.only_strong = true;
    // With no strong new match the count is 0 whatever total is passed (5 here), and a count of 0
    // gives no notice.
    EXPECT_EQ(matches_to_announce(strong_only, 5, conn), 0);
    EXPECT_EQ(new_matches_notice(strong_only, 0), std::nullopt);

    auto strong = test::add_match(conn, company, "Strong");
    db::execute("UPDATE job_matches SET score = 4.0, is_new = 1 WHERE id = ?", {strong}, conn);
    // A score of exactly 4.0 counts as strong: the total of 6 is ignored, the count is 1 and the
    // text uses the singular "match".
    EXPECT_EQ(matches_to_announce(strong_only, 6, conn), 1);
    EXPECT_EQ(new_matches_notice(strong_only, 1), "1 new match 🎉");

    // A default record does not filter by strength, so the total passed in, 6, comes back
    // unchanged.
    platform::ScheduleRecord every_match;
    EXPECT_EQ(matches_to_announce(every_match, 6, conn), 6);
    EXPECT_EQ(new_matches_notice(every_match, 6), "6 new matches 🎉");
    platform::ScheduleRecord silent;
    // With toast off there is no notice even for a non-zero count.
    silent.toast = false;
    EXPECT_EQ(new_matches_notice(silent, 6), std::nullopt);
}

TEST(ScanNotice, ReadsTheStoredScheduleNormalised)
{
    test::TempDir dir;
    const auto path = dir.path() / "app.db";
    db::init_db(path, test::schema_script());
    db::Connection conn = db::connect(path);
    // Stored as JSON under the schedule key; the record read back must keep both flags as stored.
    db::set_setting("schedule", nlohmann::json{{"only_strong", true}, {"toast", false}}, conn);
    const platform::ScheduleRecord record = load_schedule(conn);
    EXPECT_TRUE(record.only_strong);
    EXPECT_FALSE(record.toast);
}

} // namespace
} // namespace huntloom::scan
