/*
 * Serves the review-batch routes: listing batches, showing the active session, showing one batch
 * with a short preview, and starting, resizing, resuming or dismissing sessions. Each handler
 * opens its own database connection through a shared BatchesRouter and passes the work to the
 * review engine. It then turns the engine's records or errors into JSON answers. Engine refusals
 * go through http::error_response, and successes go through http::json_response with an "ok" flag.
 */
#include "api/review_batches.h"

#include "api/wire/priorities.h"
#include "api/wire/results.h"
#include "api/wire/review.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// The most ranked undecided members that one_batch shows as preview cards.
constexpr std::size_t PreviewSize = 3;

// Holds the app context for the route lambdas, which share one instance through a shared_ptr; the
// routes keep no other state.
struct BatchesRouter
{
    AppContext& app;

    db::Connection connect() const { return db::connect(app.db_path); }
};

// Turns an empty optional into JSON null so that absent sessions or batches still appear as keys
// in the answer.
template <class Record> Json or_null(const std::optional<Record>& record)
{
    return record ? to_json(*record) : Json();
}

// Splits the batches into three groups. The active session's batch goes on its own even when its
// status is completed, other completed batches are capped at the limit, and everything else counts
// as waiting. The limit is clamped to 0..100, so -5 shows no completed batches and 500 shows at
// most 100.
http::Response list(const BatchesRouter& r, std::int64_t completed_limit)
{
    auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(completed_limit, 0, 100));
    auto conn = r.connect();
    auto active = review::get_active_session(conn);
    Json active_batch;
    Json waiting = Json::array();
    Json completed = Json::array();
    for (const auto& batch : review::list_batches(conn)) {
        // This test comes first, so the active batch is never also listed as waiting or completed.
        if (active && batch.id == active->batch_id) {
            active_batch = to_json(batch);
        } else if (batch.status == review::BatchStatus::completed) {
            // Completed batches are kept in list_batches order until the limit is reached; later
            // ones are dropped.
            if (completed.size() < limit) {
                completed.push_back(to_json(batch));
            }
        } else {
            waiting.push_back(to_json(batch));
        }
    }
    return http::json_response(Json{
        {"ok", true},
        {"active_session", or_null(active)},
        {"active_batch", active_batch},
        {"waiting", waiting},
        {"completed", completed}});
}

// The batch is looked up only when a session is active, so "batch" is null whenever "session" is.
http::Response active_session(const BatchesRouter& r)
{
    auto conn = r.connect();
    auto session = review::get_active_session(conn);
    std::optional<review::BatchRecord> batch;
    if (session) {
        batch = review::get_batch(session->batch_id, conn);
    }
    return http::json_response(Json{{"ok", true}, {"session", or_null(session)}, {"batch", or_null(batch)}});
}

http::Response one_batch(const BatchesRouter& r, std::int64_t batch_id)
{
    auto conn = r.connect();
    auto batch = review::get_batch(batch_id, conn);
    if (!batch) {
        return http::error_response(Error::make(ErrorKind::not_found, "not_found"));
    }
    // Ranked with the same ordering a session uses, then cut to PreviewSize; a batch with 5
    // undecided members previews its first 3.
    std::vector<review::RankedMember> members = review::ranked_undecided_members(batch->key(), conn);
    if (members.size() > PreviewSize) {
        members.resize(PreviewSize);
    }
    std::vector<std::int64_t> ids;
    ids.reserve(members.size());
    for (const review::RankedMember& member : members) {
        ids.push_back(member.id);
    }
    // The card is the results list's record; the ranking and its reasons come from the same
    // ordering that freezes a working set.
    Json preview = Json::array();
    // Each card returned for the ids takes the rank and reasons of the member with the same id; an
    // id with no record gives no card.
    for (results::MatchRecord& card : results::records_by_id(conn, ids, r.app.clock.now())) {
        for (const review::RankedMember& member : members) {
            if (member.id == card.id) {
                card.priority_rank = member.priority_rank;
                card.reasons = member.reasons;
            }
        }
        preview.push_back(to_json(card));
    }
    return http::json_response(Json{{"ok", true}, {"batch", to_json(*batch)}, {"preview", preview}});
}

// Shared answer for resize and resume, which both return a session record or an engine error.
http::Response session_answer(const Result<review::SessionRecord>& outcome)
{
    if (!outcome) {
        return http::error_response(outcome.error());
    }
    return http::json_response(Json{{"ok", true}, {"session", to_json(*outcome)}});
}

http::Response start(const BatchesRouter& r, std::int64_t batch_id, const std::string& size_text)
{
    // The size arrives as text and is parsed before any connection opens, so a bad size is refused
    // without touching the database.
    auto size = review::parse_session_size(size_text);
    if (!size) {
        return http::error_response(size.error());
    }
    auto conn = r.connect();
    auto outcome = review::start_session(batch_id, *size, conn);
    if (!outcome) {
        return http::error_response(outcome.error());
    }
    // A new session answers 201; asking to start a batch whose session is already active answers
    // 200 with already_active true.
    return http::json_response(
        Json{{"ok", true}, {"session", to_json(outcome->session)}, {"already_active", outcome->already_active}},
        outcome->already_active ? 200 : 201);
}

http::Response resize(const BatchesRouter& r, std::int64_t session_id, const std::string& size_text)
{
    auto size = review::parse_session_size(size_text);
    if (!size) {
        return http::error_response(size.error());
    }
    auto conn = r.connect();
    return session_answer(review::resize_session(session_id, *size, conn));
}

http::Response dismiss(const BatchesRouter& r, std::int64_t session_id)
{
    auto conn = r.connect();
    auto outcome = review::dismiss_remaining(session_id, conn);
    if (!outcome) {
        return http::error_response(outcome.error());
    }
    return http::json_response(Json{
        {"ok", true},
        {"session", to_json(outcome->session)},
        {"batch", or_null(outcome->batch)},
        {"dismissed_count", outcome->dismissed_count}});
}

} // namespace

void add_review_batches_routes(http::Router& router, AppContext& app)
{
    // One BatchesRouter shared by every lambda; it holds a reference to app, so app must outlive
    // the router.
    auto r = std::make_shared<BatchesRouter>(BatchesRouter{app});
    router
        .get(
            "/api/review-batches",
            [r](const http::Request& req) { return list(*r, req.query_fields().get_int("completed_limit")); })
        .query(http::Schema().add(http::Field::integer("completed_limit").default_int(20)));
    // A fixed segment wins over {batch_id:int}, so this never reaches the batch route.
    router.get("/api/review-batches/sessions/active", [r](const http::Request&) { return active_session(*r); });
    // The int constraint means only numeric ids reach one_batch; path_int reads the matched
    // segment.
    router.get("/api/review-batches/{batch_id:int}", [r](const http::Request& req) {
        return one_batch(*r, req.path_int("batch_id"));
    });
    router
        .post(
            "/api/review-batches/{batch_id:int}/sessions",
            [r](const http::Request& req) {
                return start(*r, req.path_int("batch_id"), req.query_fields().get_string("size"));
            })
        .query(http::Schema().add(http::Field::string("size").default_string("30")));
    router.post("/api/review-batches/sessions/{session_id:int}/dismiss-remaining", [r](const http::Request& req) {
        return dismiss(*r, req.path_int("session_id"));
    });
    router
        .post(
            "/api/review-batches/sessions/{session_id:int}/resize",
            [r](const http::Request& req) {
                return resize(*r, req.path_int("session_id"), req.query_fields().get_string("size"));
            })
        .query(http::Schema().add(http::Field::string("size").required()));
    router.post("/api/review-batches/sessions/{session_id:int}/resume", [r](const http::Request& req) {
        auto conn = r->connect();
        return session_answer(review::resume_session(req.path_int("session_id"), conn));
    });
}

} // namespace huntloom::api
