/*
 * Tests the freshness label of a job match, computed from last_seen, posted_at and seen_count
 * relative to a fixed Now. The cases pin the label and reason boundaries for age since last seen
 * and the seen-once, posted-over-60-days ghost rule. They also cover how seen_count is read from
 * text, reals and NULL, and which timestamp forms are accepted. A second test feeds real database
 * rows, including one that lacks the columns.
 */
#include "engine/match/freshness.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace huntloom::match {
namespace {

using std::chrono::days;
using std::chrono::hours;

// A fixed reference time keeps the day-boundary cases independent of the clock. Because it is
// 05:34, subtracting whole days keeps that time of day.
const SystemTime Now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + hours{5} + std::chrono::minutes{34};

// Formats a time as "YYYY-MM-DD HH:MM:SS" with whole seconds, the form the cases below show is
// read. The ISO "T" form is not read.
std::string stamp(SystemTime when)
{
    // Flooring to days gives midnight. The remainder is the time of day, floored to whole seconds
    // before it is split into hours, minutes and seconds.
    const auto day = std::chrono::floor<days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(when - day)};
    char buffer[32];
    std::snprintf(
        buffer,
        sizeof buffer,
        "%04d-%02u-%02u %02d:%02d:%02d",
        static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    return buffer;
}

// A timestamp value for d days before Now; a negative d lies in the future.
db::Value ago(days d)
{
    return db::Value(stamp(Now - d));
}

TEST(Freshness, LabelsByAgeAndSeenOnceGhosts)
{
    struct Case
    {
        const char* name;
        db::Value last_seen;
        db::Value posted_at;
        db::Value seen_count;
        const char* label;
        const char* reason;
    };
    const char* fresh = "Seen within the last 7 days.";
    const char* once = "Seen once, and the posting is over 60 days old — likely a ghost.";
    const char* unknown = "Posting age unknown — treated as fresh.";
    // The boundaries: posted 60 days ago is still fresh and 61 is a ghost, but only when the
    // posting was seen once. A missing count, "1" or 1.0 all count as once, while 1.5 and "often"
    // do not. 7 days and 23 hours is still fresh, so age is counted in whole days. An unreadable
    // posted_at is ignored. An unreadable last_seen gives the unknown reason even when posted 90
    // days ago. Fractional seconds still parse, while February 30 and a bare number do not.
    const Case cases[] = {
        {"seen once, posted 61 days ago", ago(days{0}), ago(days{61}), 1, "likely_ghost", once},
        {"seen once, posted 60 days ago", ago(days{0}), ago(days{60}), 1, "fresh", fresh},
        {"seen twice", ago(days{0}), ago(days{61}), 2, "fresh", fresh},
        {"missing count reads as once", ago(days{0}), ago(days{61}), nullptr, "likely_ghost", once},
        {"count as text", ago(days{0}), ago(days{61}), "1", "likely_ghost", once},
        {"count as whole real", ago(days{0}), ago(days{61}), 1.0, "likely_ghost", once},
        {"count not whole", ago(days{0}), ago(days{61}), 1.5, "fresh", fresh},
        {"count unreadable", ago(days{0}), ago(days{61}), "often", "fresh", fresh},
        {"last seen unknown", "yesterday", ago(days{90}), 1, "fresh", unknown},
        {"last seen missing", nullptr, nullptr, nullptr, "fresh", unknown},
        {"posted_at unreadable", ago(days{30}), "2026-13-01 00:00:00", 1, "stale", "Not seen in 22–42 days."},
        {"7 days", ago(days{7}), nullptr, 1, "fresh", fresh},
        {"7 days 23 hours", db::Value(stamp(Now - days{7} - hours{23})), nullptr, 1, "fresh", fresh},
        {"8 days", ago(days{8}), nullptr, 1, "aging", "Not seen in 8–21 days."},
        {"21 days", ago(days{21}), nullptr, 1, "aging", "Not seen in 8–21 days."},
        {"22 days", ago(days{22}), nullptr, 1, "stale", "Not seen in 22–42 days."},
        {"42 days", ago(days{42}), nullptr, 1, "stale", "Not seen in 22–42 days."},
        {"43 days",
         ago(days{43}),
         nullptr,
         5,
         "likely_ghost",
         "Not seen in over 42 days — the posting may no longer exist."},
        {"in the future", ago(days{-3}), nullptr, 1, "fresh", fresh},
        {"fractional seconds kept out",
         db::Value(stamp(Now - days{10}) + ".123456"),
         nullptr,
         1,
         "aging",
         "Not seen in 8–21 days."},
        {"ISO form is not read", "2026-12-13T00:00:00", nullptr, 1, "fresh", unknown},
        {"not a date", "2026-02-30 10:00:00", nullptr, 1, "fresh", unknown},
        {"a number", 1700000000, nullptr, 1, "fresh", unknown},
    };
    for (const auto& c : cases) {
        // Now is passed explicitly, so the result does not depend on the real clock.
        const Freshness result = freshness(FreshnessInput{c.last_seen, c.posted_at, c.seen_count}, Now);
        EXPECT_EQ(result.label, c.label) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
    }
}

TEST(Freshness, ReadsStoredRows)
{
    db::Connection conn = test::migrated_db();
    const auto company = test::add_company(conn, "Acme");
    const auto match = test::add_match(conn, company, "Data Analyst", 0);
    db::execute(
        "UPDATE job_matches SET posted_at = datetime('now', '-61 days'), seen_count = 1 WHERE id = ?", {match}, conn);
    const auto now = std::chrono::system_clock::now();

    const auto row = db::query_one("SELECT last_seen, posted_at, seen_count FROM job_matches", {}, conn);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(freshness(*row, now).label, "likely_ghost");

    // A row without these columns never gets a ghost label.
    const auto bare = db::query_one("SELECT job_title FROM job_matches", {}, conn);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(freshness(*bare, now).label, "fresh");
    EXPECT_EQ(freshness(*bare, now).reason, "Posting age unknown — treated as fresh.");
}

} // namespace
} // namespace huntloom::match
