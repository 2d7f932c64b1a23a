/*
 * Tests review batches and review sessions against a migrated database. A run with matches becomes
 * one batch, matches without a run fall into a legacy batch, and counts and membership are read
 * live from the matches. A session freezes an ordered subset of a batch's undecided members;
 * starting another batch pauses it, and resize, resume and dismiss act on it. Every decision goes
 * through ReviewDb::decide, which writes both status columns and then reconciles inside one
 * transaction, as the library's own writers do. Once the location backfill marker is set,
 * undecided ineligible matches drop out of batches and sessions.
 */
#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/priorities/priorities.h"
#include "engine/review/review_sessions.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::review {
namespace {

// A database with one company and helpers to record runs and the matches they found.
struct ReviewDb
{
    // Members are initialised in declaration order, so conn exists before add_company uses it.
    db::Connection conn = test::migrated_db();
    std::int64_t company = test::add_company(conn, "Acme");
    // The counter gives each member a unique title and url and a falling score.
    int next_title = 0;

    // The value execute returns is used as the new run's id.
    std::int64_t add_run() { return db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn); }

    // Scores fall with each call so the priority order is the insertion order.
    std::int64_t add_member(std::optional<std::int64_t> run, const char* geo = nullptr, const char* track = nullptr)
    {
        // Scores come out as 999, 998 and so on, so earlier members outrank later ones in the
        // priority order.
        ++next_title;
        // A null geo or track pointer is stored as SQL NULL.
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
        // pipeline_status becomes "Rejected" for a rejection, "Saved" for any other decision and
        // NULL when the decision is cleared. The update and the reconciliation commit together.
        db::transaction(conn, [&] {
            db::execute(
                "UPDATE job_matches SET track_status = ?, pipeline_status = ? WHERE id = ?",
                {track == nullptr ? db::Value() : db::Value(track),
                 track == nullptr ? db::Value() : db::Value(std::string(track) == "rejected" ? "Rejected" : "Saved"),
                 match_id},
                conn);
            // Runs after the update so the reconciliation reads the new track_status.
            reconcile_batch_for_match(match_id, conn);
        });
    }

    // The dereference assumes the run has members, because a run without members gets no batch.
    std::int64_t batch_of(std::int64_t run) { return ensure_batch_for_run(run, conn)->id; }

    // A failure is recorded without stopping the test, and an empty SessionRecord is returned so
    // later checks fail on their own.
    SessionRecord start(std::int64_t batch_id, SessionSize size)
    {
        auto outcome = start_session(batch_id, size, conn);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().reason);
        return outcome ? outcome->session : SessionRecord{};
    }

    SessionStatus status_of(std::int64_t session_id) { return get_session(session_id, conn)->status; }
    // Sets the backfill marker, which turns on the eligibility filter that ReviewGate tests.
    void arm() { db::set_setting(location::BackfillMarkerKey, "1", conn); }
};

constexpr auto Thirty = SessionSize::thirty;
constexpr auto Sixty = SessionSize::sixty;
constexpr auto All = SessionSize::all;

// Success maps to "(ok)" so every expectation compares a single string.
std::string reason_of(const auto& outcome)
{
    return outcome ? std::string("(ok)") : outcome.error().reason;
}

// Requires n to be at most ids.size().
std::vector<std::int64_t> first(const std::vector<std::int64_t>& ids, std::size_t n)
{
    return {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(ReviewBatches, ARunBecomesOneBatchOnlyWhenItFoundSomething)
{
    ReviewDb t;
    std::int64_t empty_run = t.add_run();
    // A run with no matches gets no batch, and no row is written.
    EXPECT_FALSE(ensure_batch_for_run(empty_run, t.conn));
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_batches", {}, t.conn)->at(0).as_int(), 0);

    std::int64_t run = t.add_run();
    t.add_members(run, 3);
    auto batch = ensure_batch_for_run(run, t.conn);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, "Dig #" + std::to_string(run));
    EXPECT_EQ(batch->source_kind, BatchSource::scan);
    EXPECT_EQ(batch->discovered_count, 3);
    EXPECT_EQ(batch->status, BatchStatus::waiting);
    // A second call returns the same batch instead of creating another.
    auto again = ensure_batch_for_run(run, t.conn);
    EXPECT_EQ(again->id, batch->id);

    EXPECT_EQ(again->run_id, run);
    EXPECT_FALSE(again->completed_at);
    EXPECT_FALSE(again->paused_session_id);
    EXPECT_EQ(again->undecided_count, 3);
}

TEST(ReviewBatches, MembershipAndCountsAreLiveJoins)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a = t.add_members(run_a, 4);
    t.add_members(run_b, 2);
    // This member has no discovered_run_id, so it belongs to the legacy batch inserted next.
    std::int64_t legacy_match = t.add_member(std::nullopt);
    db::execute("INSERT INTO review_batches (label, source_kind) VALUES ('Earlier matches', 'legacy')", {}, t.conn);
    std::int64_t batch_a = t.batch_of(run_a);

    t.decide(a[0], "interested");
    t.decide(a[1], "rejected");
    auto batch = get_batch(batch_a, t.conn);
    EXPECT_EQ(batch->discovered_count, 4);
    // With one interested and one rejected among the four, two are decided and two are undecided.
    EXPECT_EQ(batch->undecided_count, 2);
    EXPECT_EQ(batch->decided_count, 2);
    EXPECT_EQ(undecided_member_ids(batch->key(), t.conn).size(), 2u);

    EXPECT_EQ(batch_for_match(a[2], t.conn)->id, batch_a);
    EXPECT_EQ(batch_for_match(legacy_match, t.conn)->label, "Earlier matches");
    // An unknown match id has no batch.
    EXPECT_FALSE(batch_for_match(999999, t.conn));

    t.decide(a[2], "applied");
    t.decide(a[3], "applied");
    batch = get_batch(batch_a, t.conn);
    // All four are decided, so the batch completes.
    EXPECT_EQ(batch->status, BatchStatus::completed);
    EXPECT_TRUE(batch->completed_at);
    // Clearing a decision takes the cached completion time back.
    t.decide(a[3], nullptr);
    EXPECT_FALSE(get_batch(batch_a, t.conn)->completed_at);

    auto listed = list_batches(t.conn);
    // Only the legacy batch and run_a's batch exist, because run_b's batch was never created.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_GT(listed[0].id, listed[1].id); // same second: newest id first
}

TEST(ReviewBatches, UndecidedMembersComeInPriorityOrderWithTheirReasons)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    // Scores fall by insertion, so without priorities the order would be Role 1, Role 2, Role 3.
    auto ids = t.add_members(run, 3); // scores fall: Role 1, Role 2, Role 3
    ASSERT_TRUE(priorities::add_priority(
        priorities::PriorityKind::title, std::string("Role 3"), std::nullopt, std::nullopt, t.conn));
    auto batch = ensure_batch_for_run(run, t.conn);

    auto ranked = ranked_undecided_members(batch->key(), t.conn);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].id, ids[2]); // the met priority outranks a higher score
    EXPECT_EQ(ranked[0].priority_rank, 1);
    ASSERT_FALSE(ranked[0].reasons.empty());
    EXPECT_EQ(ranked[0].reasons[0].kind, priorities::ReasonKind::title);
    EXPECT_EQ(ranked[0].reasons[0].token, "Role 3");
    EXPECT_EQ(ranked[1].id, ids[0]);
    // Members that meet no priority get rank 0 and keep their score order.
    EXPECT_EQ(ranked[1].priority_rank, 0);
    EXPECT_EQ(ranked[2].id, ids[1]);
    // A session freezes the same order.
    EXPECT_EQ(t.start(batch->id, All).match_ids, (std::vector<std::int64_t>{ids[2], ids[0], ids[1]}));
}

TEST(ReviewSessions, SizeFreezesTheFirstInPriorityOrder)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    // 41 members, so a thirty-sized session leaves 11 of them outside.
    auto ids = t.add_members(run, 41);
    std::int64_t batch = t.batch_of(run);

    auto thirty = t.start(batch, Thirty);
    EXPECT_EQ(thirty.total_count, 30);
    EXPECT_EQ(thirty.match_ids, first(ids, 30));
    EXPECT_EQ(thirty.size_mode, Thirty);
    EXPECT_EQ(get_active_session(t.conn)->id, thirty.id);
    EXPECT_EQ(active_session_match_ids(t.conn), first(ids, 30));

    // Everything decided elsewhere is seen at once.
    t.decide(ids[40], "rejected");
    EXPECT_EQ(get_batch(batch, t.conn)->undecided_count, 40);
    // The batch reads as active while a session on it is open.
    EXPECT_EQ(get_batch(batch, t.conn)->status, BatchStatus::active);

    // A separate database, so the All size sees all 41 members undisturbed.
    ReviewDb u;
    std::int64_t run_u = u.add_run();
    u.add_members(run_u, 41);
    EXPECT_EQ(u.start(u.batch_of(run_u), All).total_count, 41);
}

TEST(ReviewSessions, TotalsHoldWhileMembersAreDecidedOrDeleted)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 30);
    auto session = t.start(t.batch_of(run), Thirty);

    // Deleting reconciles; deleting the same id again reports false.
    EXPECT_TRUE(delete_match_and_reconcile(ids[0], t.conn));
    EXPECT_FALSE(delete_match_and_reconcile(ids[0], t.conn));
    auto after_delete = get_session(session.id, t.conn);
    // The total is frozen at 30 while remaining drops to 29.
    EXPECT_EQ(after_delete->total_count, 30);
    EXPECT_EQ(after_delete->remaining_count, 29);

    // Even i (2 to 28) become interested and odd i (1 to 27) rejected, 14 each. Progress is then
    // 28*100/30 = 93 in integer division.
    for (std::size_t i = 1; i < 29; ++i) {
        t.decide(ids[i], i % 2 == 0 ? "interested" : "rejected");
    }
    auto almost = get_session(session.id, t.conn);
    EXPECT_EQ(almost->status, SessionStatus::active);
    EXPECT_EQ(almost->decided_count, 28);
    EXPECT_EQ(almost->progress_percent, 28 * 100 / 30);

    t.decide(ids[29], "applied");
    auto done = get_session(session.id, t.conn);
    EXPECT_EQ(done->status, SessionStatus::completed);
    EXPECT_EQ(done->total_count, 30);
    // 29 are decided because the deleted member counts as neither decided nor remaining, and
    // progress reaches 100 once remaining is 0.
    EXPECT_EQ(done->decided_count, 29);
    EXPECT_EQ(done->remaining_count, 0);
    EXPECT_EQ(done->progress_percent, 100);
    // Interested decisions are counted as saved.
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

    auto a = t.start(batch_a, Thirty);
    t.decide(a_ids[0], "interested");
    // Starting batch_b pauses a; batch_a goes back to waiting and remembers a as its paused
    // session.
    auto b = t.start(batch_b, Thirty);
    EXPECT_EQ(t.status_of(a.id), SessionStatus::paused);
    EXPECT_EQ(get_batch(batch_a, t.conn)->paused_session_id, a.id);
    EXPECT_EQ(get_batch(batch_a, t.conn)->status, BatchStatus::waiting);
    EXPECT_EQ(get_batch(batch_b, t.conn)->status, BatchStatus::active);

    // The paused session is resumed with its frozen ids. The All size is ignored and no new
    // session is made.
    auto again = start_session(batch_a, All, t.conn);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->already_active);
    EXPECT_EQ(again->session.id, a.id);
    EXPECT_EQ(again->session.match_ids, a.match_ids);
    EXPECT_EQ(again->session.decided_count, 1);
    EXPECT_EQ(t.status_of(b.id), SessionStatus::paused);

    // Asking for the batch already under review changes nothing, not even its size.
    auto same = start_session(batch_a, All, t.conn);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->already_active);
    EXPECT_EQ(same->session.size_mode, Thirty);
}

TEST(ReviewSessions, RefusalsWriteNothing)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_done = t.add_run();
    t.add_members(run_a, 2);
    // This member is already decided, so its batch has nothing to review.
    t.add_member(run_done, nullptr, "applied");
    std::int64_t batch_a = t.batch_of(run_a);
    std::int64_t batch_done = t.batch_of(run_done);
    auto a = t.start(batch_a, Thirty);

    // Size parsing is strict: letter case, spaces and unlisted numbers are all refused.
    for (const char* text : {"big", "", "ALL", "45", " 30"}) {
        auto size = parse_session_size(text);
        ASSERT_FALSE(size) << text;
        EXPECT_EQ(size.error().kind, ErrorKind::invalid);
        EXPECT_EQ(size.error().reason, "invalid_size");
    }
    EXPECT_EQ(parse_session_size("60"), Sixty);
    EXPECT_EQ(parse_session_size("all"), All);

    // An unknown batch gives not_found, and a batch with nothing undecided gives batch_complete.
    const struct
    {
        std::int64_t batch;
        ErrorKind kind;
        const char* reason;
    } starts[] = {
        {999, ErrorKind::not_found, "not_found"},
        {batch_done, ErrorKind::conflict, "batch_complete"},
    };
    for (const auto& c : starts) {
        auto outcome = start_session(c.batch, Thirty, t.conn);
        ASSERT_FALSE(outcome) << c.reason;
        EXPECT_EQ(outcome.error().kind, c.kind);
        EXPECT_EQ(outcome.error().reason, c.reason);
    }
    // After the refusals a is still active and only one session row exists.
    EXPECT_EQ(t.status_of(a.id), SessionStatus::active);
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_sessions", {}, t.conn)->at(0).as_int(), 1);

    EXPECT_EQ(reason_of(resize_session(999, Thirty, t.conn)), "not_found");
    EXPECT_EQ(reason_of(resume_session(999, t.conn)), "not_found");
    EXPECT_EQ(reason_of(dismiss_remaining(999, t.conn)), "not_found");
    // Resuming the already active session returns it unchanged.
    auto resumed_active = resume_session(a.id, t.conn);
    ASSERT_TRUE(resumed_active);
    EXPECT_EQ(resumed_active->id, a.id);
    EXPECT_EQ(resumed_active->status, SessionStatus::active);
}

TEST(ReviewSessions, PausedAndCompletedSessionsRefuseStateChanges)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a_ids = t.add_members(run_a, 2);
    t.add_members(run_b, 2);
    auto a = t.start(t.batch_of(run_a), Thirty);
    // Starting b pauses a, so the calls below act on a paused session.
    t.start(t.batch_of(run_b), Thirty);

    auto refused = dismiss_remaining(a.id, t.conn);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::conflict);
    EXPECT_EQ(refused.error().reason, "not_active");
    EXPECT_EQ(reason_of(resize_session(a.id, Sixty, t.conn)), "not_active");
    // The refused resize leaves the size unchanged.
    EXPECT_EQ(get_session(a.id, t.conn)->size_mode, Thirty);

    // Decided while paused: resuming completes it at once.
    t.decide(a_ids[0], "rejected");
    t.decide(a_ids[1], "rejected");
    auto resumed = resume_session(a.id, t.conn);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->status, SessionStatus::completed);
    // A completed session is no longer paused, so resuming it is refused.
    EXPECT_EQ(reason_of(resume_session(a.id, t.conn)), "not_paused");
    EXPECT_EQ(reason_of(dismiss_remaining(a.id, t.conn)), "not_active");
}

TEST(ReviewSessions, ResizeCountsDecidedMembersAndNeverRenumbers)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    // A sixty-sized session holds the first 60 of 70 members.
    auto ids = t.add_members(run, 70);
    std::int64_t batch = t.batch_of(run);
    auto session = t.start(batch, Sixty);
    for (std::size_t i = 0; i < 40; ++i) {
        t.decide(ids[i], "interested");
    }

    // Narrowing to thirty keeps all 40 decided members and drops only undecided ones. That leaves
    // 40 members and nothing undecided, so the session completes.
    auto narrowed = resize_session(session.id, Thirty, t.conn);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->total_count, 40);
    EXPECT_EQ(narrowed->match_ids, first(ids, 40));
    EXPECT_EQ(narrowed->status, SessionStatus::completed); // nothing undecided is left in it

    ReviewDb w;
    std::int64_t run_w = w.add_run();
    auto wids = w.add_members(run_w, 50);
    auto small = w.start(w.batch_of(run_w), Thirty);
    w.decide(wids[3], "rejected");
    // Widening to All appends the 20 members beyond the first 30, ending with 50 in batch order.
    auto widened = resize_session(small.id, All, w.conn);
    ASSERT_TRUE(widened);
    EXPECT_EQ(widened->total_count, 50);
    EXPECT_EQ(widened->match_ids, wids);
    auto positions = db::query(
        "SELECT initial_position FROM review_session_items WHERE session_id = ? ORDER BY initial_position",
        {small.id},
        w.conn);
    // The highest position is 49 once the session holds 50 items, so the appended members continue
    // after the existing ones.
    EXPECT_EQ(positions.back()["initial_position"].as_int(), 49);

    // Narrowing back gives the first 30, with the decided wids[3] still among them.
    auto back = resize_session(small.id, Thirty, w.conn);
    EXPECT_EQ(back->total_count, 30);
    EXPECT_EQ(back->match_ids, first(wids, 30));
}

TEST(ReviewSessions, ClearingADecisionReopensOnlyWhenNothingIsActive)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    auto a_ids = t.add_members(run_a, 1);
    t.add_members(run_b, 1);
    auto a = t.start(t.batch_of(run_a), Thirty);
    t.decide(a_ids[0], "interested");
    ASSERT_EQ(t.status_of(a.id), SessionStatus::completed);

    auto b = t.start(t.batch_of(run_b), Thirty);
    // While b is active, clearing the decision leaves a completed.
    t.decide(a_ids[0], nullptr);
    EXPECT_EQ(t.status_of(a.id), SessionStatus::completed);
    EXPECT_EQ(t.status_of(b.id), SessionStatus::active);

    // a's member is decided again, and then b is completed by dismissing, so no session is active.
    t.decide(a_ids[0], "interested");
    EXPECT_TRUE(dismiss_remaining(b.id, t.conn));
    ASSERT_EQ(t.status_of(b.id), SessionStatus::completed);
    t.decide(a_ids[0], nullptr);
    // With no session active, clearing the decision reopens a and removes its completion time.
    EXPECT_EQ(t.status_of(a.id), SessionStatus::active);
    EXPECT_FALSE(get_session(a.id, t.conn)->completed_at);
}

TEST(ReviewSessions, DismissRejectsTheRestAndCompletes)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    auto ids = t.add_members(run, 4);
    auto session = t.start(t.batch_of(run), Thirty);
    t.decide(ids[0], "applied");

    auto out = dismiss_remaining(session.id, t.conn);
    ASSERT_TRUE(out);
    // Three of the four were undecided; the applied one is left as it is.
    EXPECT_EQ(out->dismissed_count, 3);
    EXPECT_EQ(out->session.status, SessionStatus::completed);
    EXPECT_EQ(out->session.decision_counts.rejected, 3);
    EXPECT_EQ(out->batch->status, BatchStatus::completed);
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
    // The members are one eligible, one ineligible and one ineligible that is already decided.
    std::int64_t eligible = t.add_member(run, "eligible");
    std::int64_t ineligible = t.add_member(run, "ineligible");
    std::int64_t decided_ineligible = t.add_member(run, "ineligible", "interested");
    std::int64_t batch = t.batch_of(run);

    // Before arming, the filter is empty and the batch counts all three members.
    EXPECT_EQ(eligibility_filter("m", t.conn), "");
    EXPECT_EQ(get_batch(batch, t.conn)->discovered_count, 3);
    auto before = t.start(batch, All);
    // The decided member is not part of the session, which holds the two undecided ones.
    EXPECT_EQ(before.match_ids, (std::vector<std::int64_t>{eligible, ineligible}));

    t.arm();
    // The alias prefixes each column, while eligibility_fragment(true) gives the same test without
    // a prefix.
    EXPECT_EQ(eligibility_filter("m", t.conn), " AND (m.geo_status = 'eligible' OR m.track_status IS NOT NULL)");
    EXPECT_EQ(eligibility_fragment(true), " AND (geo_status = 'eligible' OR track_status IS NOT NULL)");
    auto batch_now = get_batch(batch, t.conn);
    // The eligible member and the decided ineligible one remain, and of those only the eligible
    // one is undecided.
    EXPECT_EQ(batch_now->discovered_count, 2);
    EXPECT_EQ(batch_now->undecided_count, 1);
    // An undecided ineligible match belongs to no batch once armed; a decided one keeps its batch.
    EXPECT_FALSE(batch_for_match(ineligible, t.conn));
    EXPECT_EQ(batch_for_match(decided_ineligible, t.conn)->id, batch);
    EXPECT_EQ(get_session(before.id, t.conn)->match_ids, (std::vector<std::int64_t>{eligible}));

    // Deciding the one visible member completes the session: the hidden one no longer holds it open.
    t.decide(eligible, "rejected");
    EXPECT_EQ(t.status_of(before.id), SessionStatus::completed);
}

TEST(ReviewGate, LocationPruningHealsAnEmptiedActiveSession)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    std::int64_t far = t.add_member(run, "ineligible");
    auto session = t.start(t.batch_of(run), Thirty);
    ASSERT_EQ(session.match_ids, std::vector<std::int64_t>{far});

    t.arm();
    db::transaction(
        t.conn, [&] { EXPECT_EQ(location::prune_incompatible_review_links(t.conn, heal_emptied_active_session), 1); });
    EXPECT_EQ(t.status_of(session.id), SessionStatus::completed);
    // No session is left active.
    EXPECT_FALSE(get_active_session(t.conn));
}

TEST(ReviewSessions, AnActiveSessionEmptiedByABulkDeleteIsCompletedByTheNextStart)
{
    ReviewDb t;
    std::int64_t run_a = t.add_run();
    std::int64_t run_b = t.add_run();
    // A second company whose deletion will remove run_a's members.
    std::int64_t gone_company = test::add_company(t.conn, "Gone");
    t.add_members(run_b, 2);
    std::int64_t batch_b = t.batch_of(run_b);
    // The swap makes add_members attach run_a's members to the second company; the swap back
    // restores the fixture's company.
    std::swap(t.company, gone_company);
    t.add_members(run_a, 3);
    std::swap(t.company, gone_company);
    auto a = t.start(t.batch_of(run_a), Thirty);

    // Deleting a company cascades its matches and their items away without any reconciliation.
    db::execute("DELETE FROM companies WHERE id = ?", {gone_company}, t.conn);
    // The cascade does no reconciliation, so a still reads as active.
    EXPECT_EQ(t.status_of(a.id), SessionStatus::active);
    auto b = t.start(batch_b, Thirty);
    // The next start completes the emptied session instead of pausing it, and its total stays 3.
    EXPECT_EQ(t.status_of(a.id), SessionStatus::completed); // healed, not paused
    EXPECT_EQ(get_session(a.id, t.conn)->total_count, 3);
    EXPECT_EQ(t.status_of(b.id), SessionStatus::active);
}

TEST(ReviewSessions, WorkJoinsTheCallersTransaction)
{
    ReviewDb t;
    std::int64_t run = t.add_run();
    t.add_members(run, 3);
    std::int64_t batch = t.batch_of(run);
    {
        // The transaction is never committed, so both tables must be empty afterwards. That shows
        // start_session writes within the caller's transaction rather than committing its own.
        db::Transaction tx(t.conn);
        EXPECT_TRUE(start_session(batch, Thirty, t.conn));
        // no commit: the caller's failure takes the session with it
    }
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_sessions", {}, t.conn)->at(0).as_int(), 0);
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM review_session_items", {}, t.conn)->at(0).as_int(), 0);
}

} // namespace
} // namespace huntloom::review
