/*
 * Builds the wire JSON for review batches and sessions, one key per record field in a fixed order,
 * with optional fields sent as null through or_null and enum-like fields sent as their names from
 * review::name.
 */
#include "api/wire/review.h"

#include "api/wire/optional.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

} // namespace

Json to_json(const review::BatchRecord& batch)
{
    Json out = Json::object();
    out["id"] = batch.id;
    out["run_id"] = or_null(batch.run_id);
    out["label"] = batch.label;
    out["source_kind"] = review::name(batch.source_kind);
    out["created_at"] = batch.created_at;
    out["completed_at"] = or_null(batch.completed_at);
    out["discovered_count"] = batch.discovered_count;
    out["undecided_count"] = batch.undecided_count;
    out["decided_count"] = batch.decided_count;
    out["status"] = review::name(batch.status);
    out["paused_session_id"] = or_null(batch.paused_session_id);
    return out;
}

Json to_json(const review::SessionRecord& session)
{
    Json out = Json::object();
    out["id"] = session.id;
    out["batch_id"] = session.batch_id;
    out["size_mode"] = review::name(session.size_mode);
    out["status"] = review::name(session.status);
    out["created_at"] = session.created_at;
    out["completed_at"] = or_null(session.completed_at);
    out["total_count"] = session.total_count;
    out["decided_count"] = session.decided_count;
    out["remaining_count"] = session.remaining_count;
    out["progress_percent"] = session.progress_percent;
    // The three decision tallies are nested under one key, always all three, so a client reads
    // zeros rather than missing keys.
    out["decision_counts"] = Json{
        {"saved", session.decision_counts.saved},
        {"applied", session.decision_counts.applied},
        {"rejected", session.decision_counts.rejected}};
    // The ids go out as a JSON array in the session's own order.
    out["match_ids"] = session.match_ids;
    return out;
}

} // namespace huntloom::api
