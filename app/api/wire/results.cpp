/*
 * Converts a match record into ordered JSON. Most optional members go through or_null and appear
 * as null when absent. The match signal is nested through the file-local converter, which lists
 * the score parts as label and points pairs and writes the best action's tab by name. The priority
 * rank and the reasons appear only when the record has a rank.
 */
#include "api/wire/results.h"

#include "api/wire/optional.h"
#include "api/wire/priorities.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;

Json to_json(const results::MatchSignal& signal)
{
    Json parts = Json::array();
    // Score parts keep the order in which the signal holds them.
    for (const results::ScorePart& part : signal.score_parts) {
        parts.push_back(Json{{"label", part.label}, {"pts", part.pts}});
    }
    Json out;
    out["strong_because"] = signal.strong_because;
    out["missing"] = signal.missing;
    out["resume_proof"] = signal.resume_proof;
    out["context_status"] = signal.context_status;
    out["context_label"] = signal.context_label;
    out["caveats"] = signal.caveats;
    out["best_action"] = Json{{"label", signal.best_action.label}, {"tab", results::tab_name(signal.best_action.tab)}};
    out["score_parts"] = std::move(parts);
    return out;
}

} // namespace

Json to_json(const results::MatchRecord& record)
{
    Json out;
    out["id"] = record.id;
    out["job_title"] = record.job_title;
    out["company"] = or_null(record.company);
    out["location"] = or_null(record.location);
    out["url"] = or_null(record.url);
    out["match_type"] = or_null(record.match_type);
    out["company_id"] = or_null(record.company_id);
    out["favorite"] = record.favorite;
    out["geo_status"] = or_null(record.geo_status);
    out["location_badge"] = or_null(record.location_badge);
    out["score"] = record.score;
    out["stars"] = record.stars;
    out["group"] = results::group_name(record.group);
    out["matched_keywords"] = record.matched_keywords;
    out["is_new"] = record.is_new;
    out["first_seen"] = or_null(record.first_seen);
    out["last_seen"] = or_null(record.last_seen);
    out["seen_count"] = or_null(record.seen_count);
    // Freshness always carries both a label and a reason.
    out["freshness"] = Json{{"label", record.freshness.label}, {"reason", record.freshness.reason}};
    out["pipeline_status"] = or_null(record.pipeline_status);
    out["track_status"] = or_null(record.track_status);
    out["viewed"] = record.viewed;
    out["is_weak"] = record.is_weak;
    out["salary_min"] = or_null(record.salary_min);
    out["salary_max"] = or_null(record.salary_max);
    out["salary"] = record.salary;
    out["context_status"] = record.context_status;
    out["context_label"] = record.context_label;
    out["context_summary"] = Json{
        {"top_skills", record.context_summary.top_skills}, {"seniority", or_null(record.context_summary.seniority)}};
    out["match_signal"] = to_json(record.match_signal);
    // Unlike the optional fields above, which appear as null, priority_rank and reasons are left
    // out entirely when there is no rank. Any reasons the record holds are then not written.
    if (record.priority_rank) {
        Json reasons = Json::array();
        for (const priorities::Reason& reason : record.reasons) {
            reasons.push_back(to_json(reason));
        }
        out["priority_rank"] = *record.priority_rank;
        out["reasons"] = std::move(reasons);
    }
    return out;
}

} // namespace huntloom::api
