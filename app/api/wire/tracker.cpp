/*
 * Turns tracker records into the JSON answers of the tracker API; ordered_json keeps keys in the
 * order they are inserted here. The row form nests one object per asset, built by the helpers in
 * the anonymous namespace, and the list and bulk-outcome forms reuse the row form for each of
 * their rows, as the report answer reuses the report form. Optional fields become null through
 * or_null, and variant values through scalar.
 */
#include "api/wire/tracker.h"

#include "api/wire/optional.h"
#include "engine/tracker/pipeline.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// A held monostate becomes JSON null; any other alternative is converted by its own JSON
// conversion.
Json scalar(const tracker::MetaScalar& value)
{
    return std::visit(
        [](const auto& held) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held;
            }
        },
        value);
}

// Without a document id only `done` and a null `doc_id` are sent: `version` and `strength` are
// left out, not sent as null.
Json document_asset(const tracker::DocumentAsset& asset)
{
    if (!asset.doc_id) {
        return Json{{"done", false}, {"doc_id", nullptr}};
    }
    return Json{
        {"done", true}, {"doc_id", *asset.doc_id}, {"version", asset.version}, {"strength", scalar(asset.strength)}};
}

// Unlike document_asset, the undone form still carries a null `score`, so `score` is present in
// both shapes.
Json fit_asset(const tracker::FitAsset& asset)
{
    if (!asset.doc_id) {
        return Json{{"done", false}, {"doc_id", nullptr}, {"score", nullptr}};
    }
    return Json{{"done", true}, {"doc_id", *asset.doc_id}, {"score", scalar(asset.score)}};
}

// Each attempt keeps its place in the list; only `id` is required, the other fields may be null.
Json applications(const std::vector<tracker::ApplicationAttempt>& attempts)
{
    Json out = Json::array();
    for (const auto& attempt : attempts) {
        out.push_back(Json{
            {"id", attempt.id},
            {"status", or_null(attempt.status)},
            {"adapter", or_null(attempt.adapter)},
            {"submitted_at", or_null(attempt.submitted_at)}});
    }
    return out;
}

// `live` appears only on entries where it is true, so clients must treat a missing key as false.
Json history(const std::vector<tracker::HistoryEntry>& entries)
{
    Json out = Json::array();
    for (const auto& entry : entries) {
        Json item{{"label", entry.label}, {"date", or_null(entry.date)}};
        if (entry.live) {
            item["live"] = true;
        }
        out.push_back(std::move(item));
    }
    return out;
}

// Follow-ups and waiting jobs share the same four fields; only waiting jobs add `action`, sent by
// its name. Empty lists still go out as empty arrays.
Json needs_today(const tracker::NeedsToday& panel)
{
    Json follow_ups = Json::array();
    for (const auto& due : panel.follow_ups) {
        follow_ups.push_back(
            Json{{"id", due.id}, {"company", due.company}, {"title", due.title}, {"detail", due.detail}});
    }
    Json waiting = Json::array();
    for (const auto& job : panel.waiting) {
        waiting.push_back(Json{
            {"id", job.id},
            {"company", job.company},
            {"title", job.title},
            {"detail", job.detail},
            {"action", tracker::name(job.action)}});
    }
    return Json{{"follow_ups", follow_ups}, {"waiting", waiting}};
}

} // namespace

Json to_json(const tracker::TrackerRow& row)
{
    // The job decode counts as done only for these two context statuses; any other text, including
    // an empty one, leaves it undone.
    bool decoded = row.context_status == "full" || row.context_status == "partial";
    Json r = Json::object();
    r["id"] = row.id;
    r["job_title"] = row.job_title;
    r["company"] = row.company;
    r["location"] = or_null(row.location);
    r["url"] = or_null(row.url);
    r["match_type"] = or_null(row.match_type);
    r["track_status"] = or_null(row.track_status);
    r["score"] = row.score;
    r["stars"] = row.stars;
    r["status"] = row.status;
    r["notes"] = row.notes;
    r["date_saved"] = or_null(row.date_saved);
    r["date_applied"] = or_null(row.date_applied);
    r["follow_up_date"] = or_null(row.follow_up_date);
    r["deadline"] = or_null(row.deadline);
    r["contact"] = or_null(row.contact);
    r["application_method"] = or_null(row.application_method);
    r["document_status"] = or_null(row.document_status);
    r["context_status"] = row.context_status;
    r["freshness"] = Json{{"label", row.freshness.label}, {"reason", row.freshness.reason}};
    r["seen_count"] = or_null(row.seen_count);
    // The five asset entries are always present, whatever the row holds; the job decode entry
    // repeats the context status beside its done flag.
    r["assets"] = Json{
        {"tailored_resume", document_asset(row.tailored_resume)},
        {"cover_letter", document_asset(row.cover_letter)},
        {"job_decode", Json{{"done", decoded}, {"status", row.context_status}}},
        {"resume_fit", fit_asset(row.resume_fit)},
        {"applications", applications(row.applications)}};
    r["matched_keywords"] = row.matched_keywords;
    r["history"] = history(row.history);
    r["has_interview_prep"] = row.has_interview_prep;
    return r;
}

// Rows keep the list's order; the count objects are keyed by the status and view names.
Json to_json(const tracker::PipelineList& list)
{
    Json rows = Json::array();
    for (const auto& row : list.rows) {
        rows.push_back(to_json(row));
    }
    Json counts = Json::object();
    // Stage counts are read by position, so stage_counts must line up index for index with
    // PipelineStatuses; the same holds for view_counts and TrackerViews below.
    for (std::size_t i = 0; i < tracker::PipelineStatuses.size(); ++i) {
        counts[std::string(tracker::PipelineStatuses[i])] = list.stage_counts[i];
    }
    // `all` is inserted after the per-status keys, so it comes last in `counts`.
    counts["all"] = list.all;
    Json views = Json::object();
    for (std::size_t i = 0; i < tracker::TrackerViews.size(); ++i) {
        views[std::string(tracker::TrackerViews[i])] = list.view_counts[i];
    }
    return Json{
        {"rows", rows},
        {"counts", counts},
        {"views", views},
        {"needs_today", needs_today(list.needs_today)},
        {"total", list.total}};
}

// Both lists can be empty; the answer's own `ok` stays true even when every id was not found.
Json to_json(const tracker::BulkOutcome& outcome)
{
    Json results = Json::array();
    for (const auto& written : outcome.written) {
        results.push_back(
            Json{{"id", written.id}, {"ok", true}, {"row", written.row ? to_json(*written.row) : Json()}});
    }
    Json failed = Json::array();
    // Ids that matched no row are reported one by one with the fixed reason "not_found".
    for (std::int64_t id : outcome.not_found) {
        failed.push_back(Json{{"id", id}, {"reason", "not_found"}});
    }
    return Json{{"ok", true}, {"results", results}, {"failed", failed}};
}

Json to_json(const tracker::ApplicationProgress& progress)
{
    Json answer{
        {"ok", true}, {"job_id", progress.job_id}, {"current", progress.current}, {"completed", progress.completed}};
    // The three next-step keys appear only when a next step exists; otherwise the answer stops at
    // `completed`.
    if (progress.next) {
        answer["next_action"] = progress.next->next_action;
        answer["missing_requirement"] = progress.next->missing_requirement;
        answer["next_view"] = progress.next->next_view;
    }
    return answer;
}

// `delta` is this week minus last week and may be negative: 3 this week after 5 last week gives
// -2.
Json to_json(const tracker::Momentum& momentum)
{
    return Json{
        {"apps_this_week", momentum.apps_this_week},
        {"apps_last_week", momentum.apps_last_week},
        {"pipeline_count", momentum.pipeline_count},
        {"applied_this_week", momentum.apps_this_week},
        {"delta", momentum.apps_this_week - momentum.apps_last_week}};
}

Json to_json(const tracker::SearchReport& report)
{
    Json companies = Json::array();
    for (const auto& company : report.top_companies) {
        companies.push_back(Json{{"company", company.company}, {"count", company.count}});
    }
    const auto& week = report.best_week;
    const auto& resume = report.winning_resume;
    // `best_week` and `winning_resume` become null as a whole when absent, while their inner
    // optional fields become null one by one.
    return Json{
        {"totals",
         Json{
             {"saved", report.totals.saved},
             {"applied", report.totals.applied},
             {"interviewing", report.totals.interviewing},
             {"offers", report.totals.offers}}},
        {"total_applications", report.total_applications},
        {"days_to_hire", or_null(report.days_to_hire)},
        {"best_week", week ? Json{{"start", week->start}, {"count", week->count}} : Json()},
        {"top_companies", companies},
        {"coverage_average", or_null(report.coverage_average)},
        {"winning_resume",
         resume
             ? Json{{"doc_id", resume->doc_id}, {"created_at", or_null(resume->created_at)}, {"title", or_null(resume->title)}}
             : Json()}};
}

// Documents keep the answer's order; their score goes through scalar, so a score with no value is
// null.
Json to_json(const tracker::SearchReportAnswer& answer)
{
    Json docs = Json::array();
    for (const auto& doc : answer.docs) {
        docs.push_back(Json{
            {"id", doc.id},
            {"kind", or_null(doc.kind)},
            {"tier", or_null(doc.tier)},
            {"title", or_null(doc.title)},
            {"created_at", or_null(doc.created_at)},
            {"score", scalar(doc.score)}});
    }
    return Json{{"ok", true}, {"report", to_json(answer.report)}, {"docs", docs}};
}

} // namespace huntloom::api
