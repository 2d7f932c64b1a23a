#include "api/review_batches.h"

#include "api/wire/results.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t PreviewSize = 3;

struct BatchesRouter
{
    AppContext& app;
    MatchRenderer render;

    db::Connection connect() const { return db::connect(app.db_path); }
};

int status_for(std::string_view reason)
{
    if (reason == "not_found") {
        return 404;
    }
    if (reason == "invalid_size") {
        return 422;
    }
    return 409; // batch_complete, not_active, not_paused
}

// The results list's card for each id, in the order given.
std::vector<Json> results_cards(const AppContext& app, const std::vector<std::int64_t>& ids, db::Connection& conn)
{
    std::vector<Json> out;
    for (const results::MatchRecord& record : results::records_by_id(conn, ids, app.clock.now())) {
        out.push_back(to_json(record));
    }
    return out;
}

http::Response engine_refusal(std::string_view reason)
{
    return http::status_refusal(status_for(reason), reason);
}

Json session_or_null(const std::optional<review::SessionRecord>& session)
{
    return session ? review::serialize(*session) : Json();
}

Json batch_or_null(const std::optional<review::BatchRecord>& batch)
{
    return batch ? review::serialize(*batch) : Json();
}

http::Response list(const BatchesRouter& r, std::int64_t completed_limit)
{
    auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(completed_limit, 0, 100));
    auto conn = r.connect();
    auto active = review::get_active_session(conn);
    Json active_batch;
    Json waiting = Json::array();
    Json completed = Json::array();
    for (const auto& batch : review::list_batches(conn)) {
        if (active && batch.id == active->batch_id) {
            active_batch = review::serialize(batch);
        } else if (batch.status == "completed") {
            if (completed.size() < limit) {
                completed.push_back(review::serialize(batch));
            }
        } else {
            waiting.push_back(review::serialize(batch));
        }
    }
    return http::json_response(Json{
        {"ok", true},
        {"active_session", session_or_null(active)},
        {"active_batch", active_batch},
        {"waiting", waiting},
        {"completed", completed}});
}

http::Response active_session(const BatchesRouter& r)
{
    auto conn = r.connect();
    auto session = review::get_active_session(conn);
    std::optional<review::BatchRecord> batch;
    if (session) {
        batch = review::get_batch(session->batch_id, conn);
    }
    return http::json_response(
        Json{{"ok", true}, {"session", session_or_null(session)}, {"batch", batch_or_null(batch)}});
}

http::Response one_batch(const BatchesRouter& r, std::int64_t batch_id)
{
    auto conn = r.connect();
    auto batch = review::get_batch(batch_id, conn);
    if (!batch) {
        return engine_refusal("not_found");
    }
    std::vector<Json> records = review::undecided_member_records(batch->key(), conn);
    if (records.size() > PreviewSize) {
        records.resize(PreviewSize);
    }
    Json preview = Json::array();
    if (!records.empty()) {
        std::vector<std::int64_t> ids;
        for (const Json& record : records) {
            ids.push_back(record["id"].get<std::int64_t>());
        }
        std::vector<Json> cards = r.render ? r.render(ids, conn) : results_cards(r.app, ids, conn);
        // The card comes from the results list; the ranking and its reasons from the same ordering
        // that freezes a working set.
        for (Json& card : cards) {
            auto id = card["id"].get<std::int64_t>();
            for (const Json& record : records) {
                if (record["id"].get<std::int64_t>() == id) {
                    card["priority_rank"] = record["priority_rank"];
                    card["reasons"] = record["reasons"];
                }
            }
            preview.push_back(std::move(card));
        }
    }
    return http::json_response(Json{{"ok", true}, {"batch", review::serialize(*batch)}, {"preview", preview}});
}

http::Response start(const BatchesRouter& r, std::int64_t batch_id, const std::string& size)
{
    auto conn = r.connect();
    auto outcome = review::start_session(batch_id, size, conn);
    if (!outcome.ok) {
        return engine_refusal(outcome.reason);
    }
    return http::json_response(
        Json{{"ok", true}, {"session", session_or_null(outcome.session)}, {"already_active", outcome.already_active}},
        outcome.already_active ? 200 : 201);
}

http::Response session_answer(const review::SessionOutcome& outcome)
{
    if (!outcome.ok) {
        return engine_refusal(outcome.reason);
    }
    return http::json_response(Json{{"ok", true}, {"session", session_or_null(outcome.session)}});
}

} // namespace

void add_review_batches_routes(http::Router& router, AppContext& app, MatchRenderer render)
{
    auto r = std::make_shared<BatchesRouter>(BatchesRouter{app, std::move(render)});
    router
        .get(
            "/api/review-batches",
            [r](const http::Request& req) { return list(*r, req.query_fields().get_int("completed_limit")); })
        .query(http::Schema().add(http::Field::integer("completed_limit").default_int(20)));
    // A fixed segment wins over {batch_id:int}, so this never reaches the batch route.
    router.get("/api/review-batches/sessions/active", [r](const http::Request&) { return active_session(*r); });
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
        auto conn = r->connect();
        auto outcome = review::dismiss_remaining(req.path_int("session_id"), conn);
        if (!outcome.ok) {
            return engine_refusal(outcome.reason);
        }
        return http::json_response(Json{
            {"ok", true},
            {"session", session_or_null(outcome.session)},
            {"batch", batch_or_null(outcome.batch)},
            {"dismissed_count", outcome.dismissed_count}});
    });
    router
        .post(
            "/api/review-batches/sessions/{session_id:int}/resize",
            [r](const http::Request& req) {
                auto conn = r->connect();
                return session_answer(
                    review::resize_session(req.path_int("session_id"), req.query_fields().get_string("size"), conn));
            })
        .query(http::Schema().add(http::Field::string("size").required()));
    router.post("/api/review-batches/sessions/{session_id:int}/resume", [r](const http::Request& req) {
        auto conn = r->connect();
        return session_answer(review::resume_session(req.path_int("session_id"), conn));
    });
}

} // namespace huntloom::api
