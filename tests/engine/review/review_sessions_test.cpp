#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/review/review_sessions.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::review {
namespace {

// A database with one company and helpers to record runs and the matches they found.
struct ReviewDb
{
    db::Connection conn = test::migrated_db();
    std::int64_t company = test::add_company(conn, "Acme");
    int next_title = 0;

    std::int64_t add_run() { return db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn); }

    // Scores fall with each call so the priority order is the insertion order.
    std::int64_t add_member(std::optional<std::int64_t> run, const char* geo = nullptr, const char* track = nullptr)
    {
        ++next_title;
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, discovered_run_id, geo_status, track_status)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            {company,
             "Role " + std::to_string(next_title),
             "https://jobs.example.com/" + std::to_string(next_title),
             1000.0 - next_title,
             run,
             geo == nullptr ? db::Value() : db::Value(geo),
             track == nullptr ? db::Value() : db::Value(track)},
            conn);
    }

    std::vector<std::int64_t> add_members(std::int64_t run, int count)
    {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(add_member(run));
        }
        return ids;
    }

    // A decision written the way every writer does: both columns, then the reconciliation.
    void decide(std::int64_t match_id, const char* track)
    {
        db::transaction(conn, [&] {
            db::execute(
                "UPDATE job_matches SET track_status = ?, pipeline_status = ? WHERE id = ?",
                {track == nullptr ? db::Value() : db::Value(track),
                 track == nullptr ? db::Value() : db::Value(std::string(track) == "rejected" ? "Rejected" : "Saved"),
                 match_id},
                conn);
            reconcile_batch_for_match(match_id, conn);
        });
    }

    std::int64_t batch_of(std::int64_t run) { return ensure_batch_for_run(run, conn)->id; }

    SessionRecord start(std::int64_t batch_id, std::string_view size)
    {
        auto outcome = start_session(batch_id, size, conn);
        EXPECT_TRUE(outcome.ok) << outcome.reason;
        return *outcome.session;
    }

    std::string status_of(std::int64_t session_id) { return get_session(session_id, conn)->status; }
    void arm() { db::set_setting(location::BackfillMarkerKey, "1", conn); }
};

std::vector<std::int64_t> first(const std::vector<std::int64_t>& ids, std::size_t n)
{
    return {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(ReviewBatches, ARunBecomesOneBatchOnlyWhenItFoundSomething)
{
    ReviewDb t;
    std::int64_t empty_run = t.add_run();
    EXPECT_FALSE(ensure_batch_for_run(empty_run, t.conn));
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_batches", {}, t.conn)->at(0).as_int(), 0);

    std::int64_t run = t.add_run();
    t.add_members(run, 3);
    auto batch = ensure_batch_for_run(run, t.conn);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, "Dig #" + std::to_string(run));
    EXPECT_EQ(batch->source_kind, "scan");
    EXPECT_EQ(batch->discovered_count, 3);
    EXPECT_EQ(batch->status, "waiting");
    auto again = ensure_batch_for_run(run, t.conn);
    EXPECT_EQ(again->id, batch->id);

    auto json = serialize(*again);
    EXPECT_EQ(json["run_id"], run);
    EXPECT_TRUE(json["completed_at"].is_null());
    EXPECT_TRUE(json["paused_session_id"].is_null());
    EXPECT_EQ(json["undecided_count"], 3);
}

TEST(ReviewBatches, MembershipAndCountsAreLiveJoins)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a = t.add_members(run_a, 4);
    t.add_members(run_b, 2);
    std::int64_t legacy_match = t.add_member(std::nullopt);
    db::execute("INSERT INTO review_batches (label, source_kind) VALUES ('Earlier matches', 'legacy')", {}, t.conn);
    std::int64_t batch_a = t.batch_of(run_a);

    t.decide(a[0], "interested");
    t.decide(a[1], "rejected");
    auto batch = get_batch(batch_a, t.conn);
    EXPECT_EQ(batch->discovered_count, 4);
    EXPECT_EQ(batch->undecided_count, 2);
    EXPECT_EQ(batch->decided_count, 2);
    EXPECT_EQ(undecided_member_ids(batch->key(), t.conn).size(), 2u);

    EXPECT_EQ(batch_for_match(a[2], t.conn)->id, batch_a);
    EXPECT_EQ(batch_for_match(legacy_match, t.conn)->label, "Earlier matches");
    EXPECT_FALSE(batch_for_match(999999, t.conn));

    t.decide(a[2], "applied");
    t.decide(a[3], "applied");
    batch = get_batch(batch_a, t.conn);
    EXPECT_EQ(batch->status, "completed");
    EXPECT_TRUE(batch->completed_at);
    // Clearing a decision takes the cached completion time back.
    t.decide(a[3], nullptr);
    EXPECT_FALSE(get_batch(batch_a, t.conn)->completed_at);

    auto listed = list_batches(t.conn);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_GT(listed[0].id, listed[1].id); // same second: newest id first
}

TEST(ReviewSessions, SizeFreezesTheFirstInPriorityOrder)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 41);
    std::int64_t batch = t.batch_of(run);

    auto thirty = t.start(batch, "30");
    EXPECT_EQ(thirty.total_count, 30);
    EXPECT_EQ(thirty.match_ids, first(ids, 30));
    EXPECT_EQ(thirty.size_mode, "30");
    EXPECT_EQ(get_active_session(t.conn)->id, thirty.id);
    EXPECT_EQ(active_session_match_ids(t.conn), first(ids, 30));

    // Everything decided elsewhere is seen at once.
    t.decide(ids[40], "rejected");
    EXPECT_EQ(get_batch(batch, t.conn)->undecided_count, 40);
    EXPECT_EQ(get_batch(batch, t.conn)->status, "active");

    ReviewDb u;
    std::int64_t run_u = u.add_run();
    u.add_members(run_u, 41);
    EXPECT_EQ(u.start(u.batch_of(run_u), "all").total_count, 41);
}

TEST(ReviewSessions, TotalsHoldWhileMembersAreDecidedOrDeleted)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 30);
    auto session = t.start(t.batch_of(run), "30");

    EXPECT_TRUE(delete_match_and_reconcile(ids[0], t.conn));
    EXPECT_FALSE(delete_match_and_reconcile(ids[0], t.conn));
    auto after_delete = get_session(session.id, t.conn);
    EXPECT_EQ(after_delete->total_count, 30);
    EXPECT_EQ(after_delete->remaining_count, 29);

    for (std::size_t i = 1; i < 29; ++i) {
        t.decide(ids[i], i % 2 == 0 ? "interested" : "rejected");
    }
    auto almost = get_session(session.id, t.conn);
    EXPECT_EQ(almost->status, "active");
    EXPECT_EQ(almost->decided_count, 28);
    EXPECT_EQ(almost->progress_percent, 28 * 100 / 30);

    t.decide(ids[29], "applied");
    auto done = get_session(session.id, t.conn);
    EXPECT_EQ(done->status, "completed");
    EXPECT_EQ(done->total_count, 30);
    EXPECT_EQ(done->decided_count, 29);
    EXPECT_EQ(done->remaining_count, 0);
    EXPECT_EQ(done->progress_percent, 100);
    EXPECT_EQ(done->decision_counts.saved, 14);
    EXPECT_EQ(done->decision_counts.rejected, 14);
    EXPECT_EQ(done->decision_counts.applied, 1);
    EXPECT_TRUE(done->completed_at);
}

TEST(ReviewSessions, SwitchingBatchesPausesAndComingBackResumesTheSameSet)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a_ids = t.add_members(run_a, 5);
    t.add_members(run_b, 5);
    std::int64_t batch_a = t.batch_of(run_a);
    std::int64_t batch_b = t.batch_of(run_b);

    auto a = t.start(batch_a, "30");
    t.decide(a_ids[0], "interested");
    auto b = t.start(batch_b, "30");
    EXPECT_EQ(t.status_of(a.id), "paused");
    EXPECT_EQ(get_batch(batch_a, t.conn)->paused_session_id, a.id);
    EXPECT_EQ(get_batch(batch_a, t.conn)->status, "waiting");
    EXPECT_EQ(get_batch(batch_b, t.conn)->status, "active");

    auto again = start_session(batch_a, "all", t.conn);
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(again.already_active);
    EXPECT_EQ(again.session->id, a.id);
    EXPECT_EQ(again.session->match_ids, a.match_ids);
    EXPECT_EQ(again.session->decided_count, 1);
    EXPECT_EQ(t.status_of(b.id), "paused");

    // Asking for the batch already under review changes nothing, not even its size.
    auto same = start_session(batch_a, "all", t.conn);
    EXPECT_TRUE(same.ok);
    EXPECT_TRUE(same.already_active);
    EXPECT_EQ(same.session->size_mode, "30");
}

TEST(ReviewSessions, RefusalsWriteNothing)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_done = t.add_run();
    t.add_members(run_a, 2);
    t.add_member(run_done, nullptr, "applied");
    std::int64_t batch_a = t.batch_of(run_a);
    std::int64_t batch_done = t.batch_of(run_done);
    auto a = t.start(batch_a, "30");

    const struct
    {
        std::int64_t batch;
        const char* size;
        const char* reason;
    } starts[] = {
        {999, "big", "invalid_size"}, // size is checked before the batch is looked up
        {batch_a, "", "invalid_size"},
        {batch_a, "ALL", "invalid_size"},
        {999, "30", "not_found"},
        {batch_done, "30", "batch_complete"},
    };
    for (const auto& c : starts) {
        auto outcome = start_session(c.batch, c.size, t.conn);
        EXPECT_FALSE(outcome.ok) << c.size;
        EXPECT_EQ(outcome.reason, c.reason) << c.size;
    }
    EXPECT_EQ(t.status_of(a.id), "active");
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_sessions", {}, t.conn)->at(0).as_int(), 1);

    EXPECT_EQ(resize_session(a.id, "45", t.conn).reason, "invalid_size");
    EXPECT_EQ(resize_session(999, "30", t.conn).reason, "not_found");
    EXPECT_EQ(resume_session(999, t.conn).reason, "not_found");
    EXPECT_EQ(dismiss_remaining(999, t.conn).reason, "not_found");
    auto resumed_active = resume_session(a.id, t.conn);
    EXPECT_TRUE(resumed_active.ok);
    EXPECT_TRUE(resumed_active.already_active);
}

TEST(ReviewSessions, PausedAndCompletedSessionsRefuseStateChanges)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a_ids = t.add_members(run_a, 2);
    t.add_members(run_b, 2);
    auto a = t.start(t.batch_of(run_a), "30");
    t.start(t.batch_of(run_b), "30");

    EXPECT_EQ(dismiss_remaining(a.id, t.conn).reason, "not_active");
    EXPECT_EQ(resize_session(a.id, "60", t.conn).reason, "not_active");
    EXPECT_EQ(get_session(a.id, t.conn)->size_mode, "30");

    // Decided while paused: resuming completes it at once.
    t.decide(a_ids[0], "rejected");
    t.decide(a_ids[1], "rejected");
    auto resumed = resume_session(a.id, t.conn);
    ASSERT_TRUE(resumed.ok);
    EXPECT_EQ(resumed.session->status, "completed");
    EXPECT_EQ(resume_session(a.id, t.conn).reason, "not_paused");
    EXPECT_EQ(dismiss_remaining(a.id, t.conn).reason, "not_active");
}

TEST(ReviewSessions, ResizeCountsDecidedMembersAndNeverRenumbers)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 70);
    std::int64_t batch = t.batch_of(run);
    auto session = t.start(batch, "60");
    for (std::size_t i = 0; i < 40; ++i) {
        t.decide(ids[i], "interested");
    }

    auto narrowed = resize_session(session.id, "30", t.conn);
    ASSERT_TRUE(narrowed.ok);
    EXPECT_EQ(narrowed.session->total_count, 40);
    EXPECT_EQ(narrowed.session->match_ids, first(ids, 40));
    EXPECT_EQ(narrowed.session->status, "completed"); // nothing undecided is left in it

    ReviewDb w;
    std::int64_t run_w = w.add_run();
    auto wids = w.add_members(run_w, 50);
    auto small = w.start(w.batch_of(run_w), "30");
    w.decide(wids[3], "rejected");
    auto widened = resize_session(small.id, "all", w.conn);
    ASSERT_TRUE(widened.ok);
    EXPECT_EQ(widened.session->total_count, 50);
    EXPECT_EQ(widened.session->match_ids, wids);
    auto positions = db::query(
        "SELECT initial_position FROM review_session_items WHERE session_id = ? ORDER BY initial_position",
        {small.id},
        w.conn);
    EXPECT_EQ(positions.back()["initial_position"].as_int(), 49);

    auto back = resize_session(small.id, "30", w.conn);
    EXPECT_EQ(back.session->total_count, 30);
    EXPECT_EQ(back.session->match_ids, first(wids, 30));
}

TEST(ReviewSessions, ClearingADecisionReopensOnlyWhenNothingIsActive)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a_ids = t.add_members(run_a, 1);
    t.add_members(run_b, 1);
    auto a = t.start(t.batch_of(run_a), "30");
    t.decide(a_ids[0], "interested");
    ASSERT_EQ(t.status_of(a.id), "completed");

    auto b = t.start(t.batch_of(run_b), "30");
    t.decide(a_ids[0], nullptr);
    EXPECT_EQ(t.status_of(a.id), "completed");
    EXPECT_EQ(t.status_of(b.id), "active");

    t.decide(a_ids[0], "interested");
    EXPECT_TRUE(dismiss_remaining(b.id, t.conn).ok);
    ASSERT_EQ(t.status_of(b.id), "completed");
    t.decide(a_ids[0], nullptr);
    EXPECT_EQ(t.status_of(a.id), "active");
    EXPECT_FALSE(get_session(a.id, t.conn)->completed_at);
}

TEST(ReviewSessions, DismissRejectsTheRestAndCompletes)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 4);
    auto session = t.start(t.batch_of(run), "30");
    t.decide(ids[0], "applied");

    auto out = dismiss_remaining(session.id, t.conn);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.dismissed_count, 3);
    EXPECT_EQ(out.session->status, "completed");
    EXPECT_EQ(out.session->decision_counts.rejected, 3);
    EXPECT_EQ(out.batch->status, "completed");
    auto row = db::query_one("SELECT track_status, pipeline_status FROM job_matches WHERE id = ?", {ids[3]}, t.conn);
    EXPECT_EQ((*row)["track_status"].to_text(), "rejected");
    EXPECT_EQ((*row)["pipeline_status"].to_text(), "Rejected");
    EXPECT_EQ(
        db::query_one("SELECT track_status FROM job_matches WHERE id = ?", {ids[0]}, t.conn)->at(0).to_text(),
        "applied");
}

TEST(ReviewGate, IneligibleUndecidedMatchesDropOutOnceArmed)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    std::int64_t eligible = t.add_member(run, "eligible");
    std::int64_t ineligible = t.add_member(run, "ineligible");
    std::int64_t decided_ineligible = t.add_member(run, "ineligible", "interested");
    std::int64_t batch = t.batch_of(run);

    EXPECT_EQ(eligibility_filter("m", t.conn), "");
    EXPECT_EQ(get_batch(batch, t.conn)->discovered_count, 3);
    auto before = t.start(batch, "all");
    EXPECT_EQ(before.match_ids, (std::vector<std::int64_t>{eligible, ineligible}));

    t.arm();
    EXPECT_EQ(eligibility_filter("m", t.conn), " AND (m.geo_status = 'eligible' OR m.track_status IS NOT NULL)");
    EXPECT_EQ(eligibility_fragment(true), " AND (geo_status = 'eligible' OR track_status IS NOT NULL)");
    auto batch_now = get_batch(batch, t.conn);
    EXPECT_EQ(batch_now->discovered_count, 2);
    EXPECT_EQ(batch_now->undecided_count, 1);
    EXPECT_FALSE(batch_for_match(ineligible, t.conn));
    EXPECT_EQ(batch_for_match(decided_ineligible, t.conn)->id, batch);
    EXPECT_EQ(get_session(before.id, t.conn)->match_ids, (std::vector<std::int64_t>{eligible}));

    // Deciding the one visible member completes the session: the hidden one no longer holds it open.
    t.decide(eligible, "rejected");
    EXPECT_EQ(t.status_of(before.id), "completed");
}

TEST(ReviewGate, LocationPruningHealsAnEmptiedActiveSession)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    std::int64_t far = t.add_member(run, "ineligible");
    auto session = t.start(t.batch_of(run), "30");
    ASSERT_EQ(session.match_ids, std::vector<std::int64_t>{far});

    register_location_healer();
    t.arm();
    db::transaction(t.conn, [&] { EXPECT_EQ(location::prune_incompatible_review_links(t.conn), 1); });
    EXPECT_EQ(t.status_of(session.id), "completed");
    EXPECT_FALSE(get_active_session(t.conn));
}

TEST(ReviewSessions, AnActiveSessionEmptiedByABulkDeleteIsCompletedByTheNextStart)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    std::int64_t gone_company = test::add_company(t.conn, "Gone");
    t.add_members(run_b, 2);
    std::int64_t batch_b = t.batch_of(run_b);
    std::swap(t.company, gone_company);
    t.add_members(run_a, 3);
    std::swap(t.company, gone_company);
    auto a = t.start(t.batch_of(run_a), "30");

    // Deleting a company cascades its matches and their items away without any reconciliation.
    db::execute("DELETE FROM companies WHERE id = ?", {gone_company}, t.conn);
    EXPECT_EQ(t.status_of(a.id), "active");
    auto b = t.start(batch_b, "30");
    EXPECT_EQ(t.status_of(a.id), "completed"); // healed, not paused
    EXPECT_EQ(get_session(a.id, t.conn)->total_count, 3);
    EXPECT_EQ(t.status_of(b.id), "active");
}

TEST(ReviewSessions, WorkJoinsTheCallersTransaction)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    t.add_members(run, 3);
    std::int64_t batch = t.batch_of(run);
    {
        db::Transaction tx(t.conn);
        EXPECT_TRUE(start_session(batch, "30", t.conn).ok);
        // no commit: the caller's failure takes the session with it
    }
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_sessions", {}, t.conn)->at(0).as_int(), 0);
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_session_items", {}, t.conn)->at(0).as_int(), 0);
}

} // namespace
} // namespace huntloom::review
