/*
 * Drives the review-batch routes in-process against a freshly migrated database, and in places the
 * results routes too. The fixture seeds one company and three runs, all marked done. Run A gets
 * five undecided matches scored 50 down to 46, run B gets one undecided match, and the third run
 * gets one match already applied. Each run gets one review batch. Tests start, switch, resume,
 * resize and dismiss sessions, or record decisions through the results track route, and check the
 * answers. Steps within a test depend on order, because starting a session on one batch pauses the
 * session that was active.
 */
#include "api/results.h"
#include "api/review_batches.h"
#include "api/route_fixture.h"
#include "support/test_db.h"

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

class ReviewBatchesRoutes : public test::RouteFixture
{
protected:
    ReviewBatchesRoutes()
    {
        // The base fixture has already migrated the database, so the rows below can be inserted
        // straight away.
        add_review_batches_routes(router, app);
        auto conn = connect();
        company = test::add_company(conn, "Acme");
        run_a = db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn);
        run_b = db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn);
        run_done = db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn);
        for (int i = 0; i < 5; ++i) {
            // Scores fall from 50 to 46, so a_ids holds the matches in the priority order the
            // tests expect, and later checks compare against it index by index.
            a_ids.push_back(add_member(conn, run_a, 50.0 - i, nullptr));
        }
        add_member(conn, run_b, 10.0, nullptr);
        // The only match of this run already carries a track status, so its batch has nothing
        // undecided and is expected to list as completed.
        add_member(conn, run_done, 10.0, "applied");
        for (auto run : {run_a, run_b, run_done}) {
            // The label joins 'Dig #' and the run id in SQL, so each batch gets its own label.
            db::execute(
                "INSERT INTO review_batches (run_id, label, source_kind) VALUES (?, 'Dig #' || ?, 'scan')",
                {run, run},
                conn);
        }
        // Each run has exactly one batch row, so the single id that query_one returns identifies
        // it.
        batch_a = batch_of(conn, run_a);
        batch_b = batch_of(conn, run_b);
        batch_done = batch_of(conn, run_done);
    }

    // Returns what db::execute gives back for the insert; the tests use it as the match id.
    std::int64_t add_member(db::Connection& conn, std::int64_t run, double score, const char* track)
    {
        // The counter makes every title and URL unique: the first call makes "Role 1" and ".../1".
        ++titles;
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, discovered_run_id, track_status)"
            " VALUES (?, ?, ?, ?, ?, ?)",
            {company,
             "Role " + std::to_string(titles),
             "https://jobs.example.com/" + std::to_string(titles),
             score,
             run,
             track == nullptr ? db::Value() : db::Value(track)},
            conn);
    }

    // The row is dereferenced without a check, so it must only be called for a run that has a
    // batch.
    static std::int64_t batch_of(db::Connection& conn, std::int64_t run)
    {
        return db::query_one("SELECT id FROM review_batches WHERE run_id = ?", {run}, conn)->at(0).as_int();
    }

    std::string batch_path(std::int64_t id) { return "/api/review-batches/" + std::to_string(id); }
    // For example, session_path(7, "resume") gives "/api/review-batches/sessions/7/resume".
    std::string session_path(std::int64_t id, std::string_view action)
    {
        return "/api/review-batches/sessions/" + std::to_string(id) + "/" + std::string(action);
    }

    std::int64_t company = 0, run_a = 0, run_b = 0, run_done = 0;
    std::int64_t batch_a = 0, batch_b = 0, batch_done = 0;
    std::vector<std::int64_t> a_ids;
    // Only used to number the titles and URLs in add_member.
    int titles = 0;
};

TEST_F(ReviewBatchesRoutes, ListAndActiveSessionFollowTheSessions)
{
    // Before any session starts, the active endpoint answers with both fields null rather than a
    // 404.
    auto empty = ok("GET", "/api/review-batches/sessions/active");
    EXPECT_TRUE(empty["session"].is_null());
    EXPECT_TRUE(empty["batch"].is_null());

    // A new session answers 201. With size=all it takes all five undecided matches, ordered as
    // a_ids.
    auto started = call("POST", batch_path(batch_a) + "/sessions?size=all");
    ASSERT_EQ(started.status, 201) << started.body;
    Json session = started.json()["session"];
    EXPECT_EQ(session["total_count"], 5);
    EXPECT_EQ(session["match_ids"], Json(a_ids));
    EXPECT_EQ(started.json()["already_active"], false);

    // Starting again on the batch that is already active answers 200 with already_active set and
    // keeps the same session.
    auto again = call("POST", batch_path(batch_a) + "/sessions");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["already_active"], true);

    auto active = ok("GET", "/api/review-batches/sessions/active");
    EXPECT_EQ(active["session"]["id"], session["id"]);
    EXPECT_EQ(active["batch"]["id"], batch_a);

    auto listed = ok("GET", "/api/review-batches");
    EXPECT_EQ(listed["active_batch"]["id"], batch_a);
    EXPECT_EQ(listed["active_session"]["id"], session["id"]);
    // The active batch is excluded from "waiting", and the batch with no undecided match appears
    // only under "completed".
    ASSERT_EQ(listed["waiting"].size(), 1u);
    EXPECT_EQ(listed["waiting"][0]["id"], batch_b);
    ASSERT_EQ(listed["completed"].size(), 1u);
    EXPECT_EQ(listed["completed"][0]["id"], batch_done);
    // completed_limit caps the completed list: 0 empties it, while 500 still returns only the one
    // completed batch.
    EXPECT_EQ(ok("GET", "/api/review-batches?completed_limit=0")["completed"].size(), 0u);
    EXPECT_EQ(ok("GET", "/api/review-batches?completed_limit=500")["completed"].size(), 1u);

    // Switching pauses: the waiting batch shows the session to resume.
    EXPECT_EQ(call("POST", batch_path(batch_b) + "/sessions").status, 201);
    // After switching to batch B, batch A is waiting and points to its paused session so that it
    // can be resumed.
    listed = ok("GET", "/api/review-batches");
    EXPECT_EQ(listed["active_batch"]["id"], batch_b);
    EXPECT_EQ(listed["waiting"][0]["paused_session_id"], session["id"]);
    auto resumed = call("POST", session_path(session["id"].get<std::int64_t>(), "resume"));
    EXPECT_EQ(resumed.status, 200);
    EXPECT_EQ(resumed.json()["session"]["status"], "active");
}

// The preview lists the first three undecided matches of batch A by priority, which here follows
// descending score, so its items are a_ids[0..2].
TEST_F(ReviewBatchesRoutes, BatchPreviewShowsTheFirstThreeUndecidedInPriorityOrder)
{
    auto answer = ok("GET", batch_path(batch_a));
    EXPECT_EQ(answer["batch"]["undecided_count"], 5);
    ASSERT_EQ(answer["preview"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answer["preview"][i]["id"], a_ids[i]);
        EXPECT_TRUE(answer["preview"][i].contains("priority_rank"));
        EXPECT_TRUE(answer["preview"][i].contains("stars")); // the results list's card
        EXPECT_TRUE(answer["preview"][i].contains("group"));
    }
    // Every match of this batch is decided, so its preview is empty.
    EXPECT_EQ(ok("GET", batch_path(batch_done))["preview"].size(), 0u);
}

TEST_F(ReviewBatchesRoutes, RefusalsCarryRealStatuses)
{
    // Starting the second session pauses the first. Dismissing the rest of the second completes
    // it, which sets up the not_active and not_paused refusals below.
    auto first = call("POST", batch_path(batch_a) + "/sessions?size=30").json()["session"]["id"].get<std::int64_t>();
    auto second = call("POST", batch_path(batch_b) + "/sessions").json()["session"]["id"].get<std::int64_t>();
    // `first` is paused now.
    ASSERT_TRUE(call("POST", session_path(second, "dismiss-remaining")).json()["ok"].get<bool>());
    // `second` is completed now.

    const struct
    {
        const char* method;
        std::string target;
        int status;
        // Cases with a reason expect ok=false plus that reason; the others expect a validation
        // answer that carries "detail".
        const char* reason; // nullptr: a validation answer (422 with detail)
    } cases[] = {
        {"GET", batch_path(999), 404, "not_found"},
        {"GET", "/api/review-batches/abc", 422, nullptr},
        {"GET", "/api/review-batches?completed_limit=abc", 422, nullptr},
        {"POST", batch_path(999) + "/sessions", 404, "not_found"},
        {"POST", batch_path(999) + "/sessions?size=big", 422, "invalid_size"},
        {"POST", batch_path(batch_done) + "/sessions", 409, "batch_complete"},
        {"POST", session_path(999, "resize") + "?size=30", 404, "not_found"},
        {"POST", session_path(first, "resize"), 422, nullptr},
        {"POST", session_path(first, "resize") + "?size=45", 422, "invalid_size"},
        {"POST", session_path(first, "resize") + "?size=60", 409, "not_active"},
        {"POST", session_path(first, "dismiss-remaining"), 409, "not_active"},
        {"POST", session_path(999, "dismiss-remaining"), 404, "not_found"},
        {"POST", session_path(second, "resume"), 409, "not_paused"},
        {"POST", session_path(999, "resume"), 404, "not_found"},
    };
    for (const auto& c : cases) {
        auto response = call(c.method, c.target);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << ": " << response.body;
        Json body = response.json();
        if (c.reason != nullptr) {
            EXPECT_EQ(body["ok"], false) << c.target;
            EXPECT_EQ(body["reason"], c.reason) << c.target;
        } else {
            EXPECT_TRUE(body.contains("detail")) << c.target;
        }
    }
}

// Resizing a 30-item session to "all" makes it cover all five matches. Dismissing them completes
// both the session and the batch.
TEST_F(ReviewBatchesRoutes, DismissAndResizeAnswerTheSession)
{
    auto id = call("POST", batch_path(batch_a) + "/sessions?size=30").json()["session"]["id"].get<std::int64_t>();
    auto resized = ok("POST", session_path(id, "resize") + "?size=all");
    EXPECT_EQ(resized["session"]["size_mode"], "all");
    EXPECT_EQ(resized["session"]["total_count"], 5);

    auto dismissed = ok("POST", session_path(id, "dismiss-remaining"));
    EXPECT_EQ(dismissed["dismissed_count"], 5);
    EXPECT_EQ(dismissed["session"]["status"], "completed");
    EXPECT_EQ(dismissed["session"]["progress_percent"], 100);
    EXPECT_EQ(dismissed["batch"]["status"], "completed");
}

TEST_F(ReviewBatchesRoutes, EveryDecisionAnswerCarriesTheSessionUpToTheOneThatFinishesIt)
{
    // The results routes are added here because decisions go through /api/results/{id}/track.
    add_results_routes(router, app);
    ASSERT_EQ(call("POST", batch_path(batch_a) + "/sessions?size=all").status, 201);
    auto track = [&](std::int64_t id, const char* status) {
        return ok("POST", "/api/results/" + std::to_string(id) + "/track", {{"status", status}});
    };

    // Decisions in session order: the last one completes the session and its answer still says so.
    const struct
    {
        const char* status;
        int decided;
        const char* session_status;
        // The progress is decided / total × 100, so three of five decisions gives 60.
        int progress;
    } steps[] = {
        {"interested", 1, "active", 20},
        {"rejected", 2, "active", 40},
        {"rejected", 3, "active", 60},
        {"applied", 4, "active", 80},
        {"interested", 5, "completed", 100},
    };
    Json last;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        last = track(a_ids[i], steps[i].status);
        ASSERT_TRUE(last["session"].is_object()) << "decision " << i << ": " << last.dump();
        EXPECT_EQ(last["session"]["decided_count"], steps[i].decided) << i;
        EXPECT_EQ(last["session"]["status"], steps[i].session_status) << i;
        EXPECT_EQ(last["session"]["progress_percent"], steps[i].progress) << i;
    }
    EXPECT_EQ(last["session"]["remaining_count"], 0);
    // Parsing the dump into unordered JSON makes the comparison ignore key order. The expected
    // counts show that two "interested" decisions count as "saved".
    EXPECT_EQ(
        nlohmann::json::parse(last["session"]["decision_counts"].dump()),
        nlohmann::json({{"saved", 2}, {"applied", 1}, {"rejected", 2}}));
    EXPECT_EQ(last["batch"]["status"], "completed");

    // Changing a decision once the session is over: no session is active, so none is carried.
    auto changed = track(a_ids[4], "rejected");
    EXPECT_TRUE(changed["session"].is_null());

    // Undoing the last decision reopens the session (nothing else is active) with its counts.
    auto undo = [&](const Json& answer) {
        return ok(
            "POST",
            "/api/results/" + std::to_string(a_ids[4]) + "/track/undo",
            nlohmann::json::parse(answer["previous"].dump()));
    };
    // This undo only restores the "interested" decision, and the session stays closed.
    EXPECT_TRUE(undo(changed)["session"].is_null());
    // Restoring the state before the fifth decision makes the match undecided again, which reopens
    // the session with four decisions counted.
    auto undone = undo(last);
    EXPECT_TRUE(undone["track_status"].is_null());
    EXPECT_EQ(undone["session"]["status"], "active");
    EXPECT_EQ(undone["session"]["decided_count"], 4);

    // A match of another batch is in no session: its answer has none.
    auto conn = connect();
    // Run B's only match belongs to batch B, which has no session in this test.
    auto other = db::query_one("SELECT id FROM job_matches WHERE discovered_run_id = ?", {run_b}, conn);
    EXPECT_TRUE(track(other->at(0).as_int(), "interested")["session"].is_null());
}

TEST_F(ReviewBatchesRoutes, APreviewCardIsTheResultsCard)
{
    add_results_routes(router, app);
    auto preview = ok("GET", batch_path(batch_a))["preview"];
    auto listed = ok("GET", "/api/results")["matches"];
    ASSERT_EQ(preview.size(), 3u);
    for (const Json& card : preview) {
        auto same = std::find_if(listed.begin(), listed.end(), [&](const Json& m) { return m["id"] == card["id"]; });
        ASSERT_NE(same, listed.end()) << card["id"];
        // The answers are ordered JSON, so comparing dumps also requires the same key order as the
        // results list card.
        EXPECT_EQ(card.dump(), same->dump());
    }
}

} // namespace
} // namespace huntloom::api
