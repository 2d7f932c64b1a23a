/*
 * Exercises the tracker's listing, progress and error paths against a freshly migrated database
 * holding one company. The fixture pins the clock to a fixed instant and the zone to UTC, so day
 * counts and due-today checks come out the same on any machine. Its store method inserts one match
 * per call from a Stored description and returns the new row's id.
 */
#include "engine/tracker/tracker.h"
#include "support/scoped_env.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <ctime>

namespace huntloom::tracker {
namespace {

// 2026-03-11 is a Wednesday.
constexpr std::time_t FixedNow = 1773230400; // 2026-03-11 12:00:00 UTC

// Null pointers are stored as SQL NULL, so trailing fields can be left out of an initializer.
struct Stored
{
    const char* title;
    const char* pipeline_status;
    const char* track_status;
    const char* date_saved = nullptr;
    const char* date_applied = nullptr;
    const char* follow_up_date = nullptr;
    const char* contact = nullptr;
};

class Tracker : public ::testing::Test
{
protected:
    // Members are initialised before the constructor body runs, so tz has already set UTC when
    // tzset rereads the zone here.
    Tracker() { tzset(); }
    ~Tracker() override { tzset(); }

    // Each row gets a fixed score and an address built from its title.
    std::int64_t store(const Stored& s)
    {
        auto value = [](const char* text) { return text == nullptr ? db::Value() : db::Value(text); };
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, pipeline_status, track_status, date_saved,"
            " date_applied, follow_up_date, contact) VALUES (?, ?, ?, 5.0, ?, ?, ?, ?, ?, ?)",
            {company,
             s.title,
             std::string("https://jobs.example.com/") + s.title,
             value(s.pipeline_status),
             value(s.track_status),
             value(s.date_saved),
             value(s.date_applied),
             value(s.follow_up_date),
             value(s.contact)},
            conn);
    }

    test::ScopedEnv tz{"TZ", "UTC"};
    SystemTime now = std::chrono::system_clock::from_time_t(FixedNow);
    db::Connection conn = test::migrated_db();
    std::int64_t company = test::add_company(conn, "Acme");
};

TEST_F(Tracker, NeedsTodayAsksForANudgeOnlyAfterTenDays)
{
    // Relative to now, ten and eleven were applied ten and eleven days earlier. followed has a
    // follow-up set for the day before now and a contact. due was saved but never applied, and has
    // a follow-up due on the current day.
    auto ten = store({"Ten days", "Applied", "applied", "2026-03-01 09:00:00", "2026-03-01 08:00:00"});
    auto eleven = store({"Eleven days", "Applied", "applied", "2026-02-28 09:00:00", "2026-02-28 08:00:00"});
    auto followed = store(
        {"Has follow-up", "Applied", "applied", "2026-02-20 09:00:00", "2026-02-20 08:00:00", "2026-03-10", "Lee"});
    auto due = store({"Due today", "Saved", "interested", "2026-02-19 09:00:00", nullptr, "2026-03-11"});

    NeedsToday panel = list_pipeline(ListQuery{}, now, conn).needs_today;
    ASSERT_GE(panel.waiting.size(), 4u);
    // Only past ten days does an applied job ask for a nudge; the ten-day one just waits with an
    // open action.
    EXPECT_EQ(panel.waiting[0].id, eleven);
    EXPECT_EQ(panel.waiting[0].action, WaitingAction::followup);
    EXPECT_EQ(panel.waiting[0].detail, "Applied 11 days ago, no reply — send a nudge?");
    EXPECT_EQ(panel.waiting[1].id, ten);
    EXPECT_EQ(panel.waiting[1].action, WaitingAction::open);
    EXPECT_EQ(panel.waiting[1].detail, "Applied — awaiting a reply");
    EXPECT_EQ(panel.waiting[2].id, followed);
    EXPECT_EQ(panel.waiting[3].id, due);
    EXPECT_EQ(panel.waiting[3].action, WaitingAction::tailor);
    EXPECT_EQ(panel.waiting[3].detail, "Saved, not tailored yet");

    // Only the two rows with a follow-up date appear here. A date before today reads overdue,
    // today's date reads due today, and the contact sits between the title and the status.
    ASSERT_EQ(panel.follow_ups.size(), 2u);
    EXPECT_EQ(panel.follow_ups[0].id, followed);
    EXPECT_EQ(panel.follow_ups[0].detail, "Has follow-up · Lee · overdue");
    EXPECT_EQ(panel.follow_ups[1].id, due);
    EXPECT_EQ(panel.follow_ups[1].detail, "Due today · due today");
}

TEST_F(Tracker, ProgressFollowsTheJobsAssets)
{
    auto id = store({"Role", "Saved", "interested"});
    // Progress is read afresh after each change, so each step shows only what the stored assets
    // imply.
    auto current = [&] { return *application_progress(id, conn); };
    EXPECT_FALSE(application_progress(id + 1, conn));
    EXPECT_EQ(current().current, "Saved");
    ASSERT_TRUE(current().next);
    EXPECT_EQ(current().next->next_view, "results");

    // Marking the job viewed moves the next step on to tailoring. Each stored document or
    // application then advances current: the tailored resume first, then the cover letter, then a
    // submission.
    db::execute("UPDATE job_matches SET viewed = 1 WHERE id = ?", {id}, conn);
    EXPECT_EQ(current().next->next_action, "Tailor your resume");
    db::execute("INSERT INTO documents (job_match_id, kind) VALUES (?, 'tailored_resume')", {id}, conn);
    EXPECT_EQ(current().current, "Tailored");
    db::execute("INSERT INTO documents (job_match_id, kind) VALUES (?, 'cover_letter')", {id}, conn);
    EXPECT_EQ(current().current, "Ready");
    db::execute("INSERT INTO applications (job_match_id, status) VALUES (?, 'submitted')", {id}, conn);
    ApplicationProgress submitted = current();
    EXPECT_EQ(submitted.current, "Submitted");
    EXPECT_EQ(submitted.completed, (std::vector<std::string>{"Saved", "Reviewed", "Tailored", "Ready", "Submitted"}));
    EXPECT_EQ(submitted.next->missing_requirement, "Choose a follow-up date in the Application Tracker.");
}

TEST_F(Tracker, RefusalsAreErrorValues)
{
    const struct
    {
        std::string_view sort;
        std::int64_t page;
        const char* reason; // nullptr: accepted
    } cases[] = {
        {"", 1, nullptr},
        {" Deadline ", 1, nullptr},
        {"newest", 1, "bad_sort"},
        {"stage", 0, "bad_page"},
    };
    // Sort text is trimmed and matched without regard to case. A bad sort is refused before the
    // page is checked, and page 0 is refused.
    for (const auto& c : cases) {
        auto sort = parse_tracker_sort(c.sort);
        ListQuery query;
        query.page = c.page;
        // A failed sort is wrapped into the same Result type, so both kinds of refusal are checked
        // the same way.
        Result<void> checked = sort ? check_list_query(query) : Result<void>(tl::unexpected(sort.error()));
        if (c.reason == nullptr) {
            EXPECT_TRUE(checked) << c.sort;
            continue;
        }
        ASSERT_FALSE(checked) << c.sort;
        EXPECT_EQ(checked.error().kind, ErrorKind::bad_request);
        EXPECT_EQ(checked.error().reason, c.reason);
    }
    EXPECT_EQ(parse_tracker_sort(" Deadline ").value(), TrackerSort::deadline);

    auto untracked =
        db::execute("INSERT INTO job_matches (company_id, job_title, url) VALUES (?, 'Loose', 'u')", {company}, conn);
    RowUpdate notes_only;
    notes_only.notes = "hello";
    // For the untracked row, an update with notes is not_found. An empty update, or any update of
    // a missing id, is nothing_to_update. mark_win on a missing id is refused rather than treated
    // as a bad request.
    EXPECT_EQ(apply_update(untracked, notes_only, conn).error().reason, "not_found");
    EXPECT_EQ(apply_update(untracked, RowUpdate{}, conn).error().reason, "nothing_to_update");
    EXPECT_EQ(apply_update(untracked + 100, notes_only, conn).error().reason, "nothing_to_update");
    auto win = mark_win(untracked + 100, conn);
    ASSERT_FALSE(win);
    EXPECT_EQ(win.error().kind, ErrorKind::refused);
    EXPECT_EQ(win.error().reason, "not_found");
}

} // namespace
} // namespace huntloom::tracker
