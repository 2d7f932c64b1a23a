// Reading the pipeline: the base query, each job's linked documents and auto-apply attempts, and
// the tracker row record.

#include "engine/match/freshness.h"
#include "engine/match/ranking.h"
#include "engine/priorities/job_context.h"
#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"
#include "util/json.h"

#include <cmath>
#include <ctime>
#include <map>
#include <set>

namespace huntloom::tracker {

namespace detail {

namespace {

std::string format_time(SystemTime at, bool local, const char* format)
{
    std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm parts{};
    if (local) {
        localtime_r(&t, &parts);
    } else {
        gmtime_r(&t, &parts);
    }
    char buffer[32];
    std::strftime(buffer, sizeof buffer, format, &parts);
    return buffer;
}

// The documents of one job, newest id first.
struct JobDocuments
{
    std::vector<std::pair<std::int64_t, Json>> tailored;
    std::vector<std::pair<std::int64_t, Json>> cover;
    std::optional<std::pair<std::int64_t, Json>> fit;    // latest fit_score
    std::optional<std::pair<std::int64_t, Json>> review; // latest resume_review
};

Json value_or_null(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? Json() : *found;
}

Json document_asset(const std::vector<std::pair<std::int64_t, Json>>& documents)
{
    if (documents.empty()) {
        return Json{{"done", false}, {"doc_id", nullptr}};
    }
    const auto& [id, meta] = documents.front();
    Json strength = value_or_null(meta, "strength");
    if (strength.is_null()) {
        strength = value_or_null(meta, "score");
    }
    return Json{
        {"done", true},
        {"doc_id", id},
        {"version", static_cast<std::int64_t>(documents.size())},
        {"strength", strength}};
}

Json fit_asset(const JobDocuments& docs)
{
    const auto& chosen = docs.fit ? docs.fit : docs.review;
    if (!chosen) {
        return Json{{"done", false}, {"doc_id", nullptr}, {"score", nullptr}};
    }
    return Json{{"done", true}, {"doc_id", chosen->first}, {"score", value_or_null(chosen->second, "score")}};
}

std::string pipeline_filter(std::optional<std::int64_t> only_id)
{
    return std::string("(m.pipeline_status IS NOT NULL OR m.track_status IS NOT NULL)") +
           (only_id ? " AND m.id = ?" : "");
}

db::Params id_params(std::optional<std::int64_t> only_id)
{
    return only_id ? db::Params{*only_id} : db::Params{};
}

std::map<std::int64_t, JobDocuments> load_documents(db::Connection& conn, std::optional<std::int64_t> only_id)
{
    std::map<std::int64_t, JobDocuments> out;
    for (const db::Row& row : db::query(
             "SELECT d.id, d.job_match_id, d.kind, d.meta FROM documents d JOIN job_matches m ON m.id = d.job_match_id"
             " WHERE " +
                 pipeline_filter(only_id) + " ORDER BY d.id DESC",
             id_params(only_id),
             conn)) {
        auto& docs = out[row["job_match_id"].as_int()];
        std::string kind = row["kind"].to_text();
        std::pair<std::int64_t, Json> entry{row["id"].as_int(), read_meta(row["meta"])};
        if (kind == "tailored_resume") {
            docs.tailored.push_back(std::move(entry));
        } else if (kind == "cover_letter") {
            docs.cover.push_back(std::move(entry));
        } else if (kind == "fit_score" && !docs.fit) {
            docs.fit = std::move(entry);
        } else if (kind == "resume_review" && !docs.review) {
            docs.review = std::move(entry);
        }
    }
    return out;
}

struct Attempts
{
    Json list = Json::array();
    bool submitted = false;
};

std::map<std::int64_t, Attempts> load_attempts(db::Connection& conn, std::optional<std::int64_t> only_id)
{
    std::map<std::int64_t, Attempts> out;
    for (const db::Row& row : db::query(
             "SELECT a.id, a.job_match_id, a.status, a.adapter, a.submitted_at FROM applications a"
             " JOIN job_matches m ON m.id = a.job_match_id WHERE " +
                 pipeline_filter(only_id) + " ORDER BY a.id DESC",
             id_params(only_id),
             conn)) {
        auto& attempts = out[row["job_match_id"].as_int()];
        auto status = text_of(row["status"]);
        auto submitted_at = text_of(row["submitted_at"]);
        attempts.list.push_back(Json{
            {"id", row["id"].as_int()},
            {"status", status ? Json(*status) : Json()},
            {"adapter", text_of(row["adapter"]) ? Json(row["adapter"].to_text()) : Json()},
            {"submitted_at", submitted_at ? Json(*submitted_at) : Json()}});
        if (submitted_at || status == "applied" || status == "submitted") {
            attempts.submitted = true;
        }
    }
    return out;
}

std::set<std::int64_t> jobs_with_interview_prep(db::Connection& conn)
{
    constexpr std::string_view Prefix = "apply_kit.interview_prep.";
    std::set<std::int64_t> out;
    for (const db::Row& row : db::query(
             "SELECT key FROM settings WHERE key LIKE 'apply\\_kit.interview\\_prep.%' ESCAPE '\\'"
             " AND value IS NOT NULL AND value NOT IN ('', 'null')",
             {},
             conn)) {
        std::string key = row["key"].to_text();
        try {
            std::size_t used = 0;
            std::int64_t id = std::stoll(key.substr(Prefix.size()), &used);
            if (used == key.size() - Prefix.size()) {
                out.insert(id);
            }
        } catch (const std::exception&) {
            // a key that names no job id
        }
    }
    return out;
}

Json keywords_of(const db::Value& stored)
{
    Json out = Json::array();
    if (!stored.is_text()) {
        return out;
    }
    auto parsed = util::parse_json(stored.as_text());
    if (parsed && parsed->is_array()) {
        for (const auto& item : *parsed) {
            if (item.is_string()) {
                out.push_back(item.get<std::string>());
            }
        }
    }
    return out;
}

Json nullable(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json();
}

Json history_of(const PipelineRow& row)
{
    Json history = Json::array();
    if (row.date_saved) {
        history.push_back(Json{{"label", "Saved"}, {"date", *row.date_saved}});
    }
    if (row.has_tailored) {
        history.push_back(Json{{"label", "Tailored"}, {"date", nullptr}});
    }
    if (row.date_applied) {
        history.push_back(Json{{"label", "Applied"}, {"date", *row.date_applied}});
    }
    if (row.stage == "Interviewing" || row.stage == "Offer") {
        history.push_back(Json{{"label", row.stage}, {"date", nullptr}, {"live", true}});
    }
    return history;
}

constexpr const char* BaseSelect =
    "SELECT m.id, m.job_title, c.name AS company, m.location, m.url, m.match_type, m.track_status, m.score,"
    " m.pipeline_status, m.notes, m.date_saved, m.date_applied, m.follow_up_date, m.deadline, m.contact,"
    " m.application_method, m.document_status, m.seen_count, m.matched_keywords, m.last_seen, m.posted_at,"
    " m.viewed, jc.context_status"
    " FROM job_matches m JOIN companies c ON c.id = m.company_id"
    " LEFT JOIN job_contexts jc ON jc.job_match_id = m.id WHERE ";

PipelineRow
build_row(const db::Row& row, const JobDocuments& docs, const Attempts& attempts, bool interview_prep, SystemTime now)
{
    PipelineRow out;
    out.id = row["id"].as_int();
    out.stage = stage_of(text_of(row["pipeline_status"]), text_of(row["track_status"]));
    out.job_title = row["job_title"].to_text();
    out.company = row["company"].to_text();
    out.date_saved = text_of(row["date_saved"]);
    out.date_applied = text_of(row["date_applied"]);
    out.follow_up_date = text_of(row["follow_up_date"]);
    out.deadline = text_of(row["deadline"]);
    out.last_seen = text_of(row["last_seen"]);
    out.contact = text_of(row["contact"]);
    out.notes = row["notes"].to_text();
    out.application_method = text_of(row["application_method"]);
    out.document_status = text_of(row["document_status"]);
    out.viewed = row["viewed"].is_int() && row["viewed"].as_int() != 0;
    out.has_tailored = !docs.tailored.empty();
    out.has_cover_letter = !docs.cover.empty();
    out.submitted_attempt = attempts.submitted;

    Json keywords = keywords_of(row["matched_keywords"]);
    std::string context = row["context_status"].is_text()
                              ? row["context_status"].as_text()
                              : priorities::context_status("", keywords.get<std::vector<std::string>>());
    double score = row["score"].real_or_null().value_or(0.0);
    auto fresh = match::freshness(match::FreshnessInput{row["last_seen"], row["posted_at"], row["seen_count"]}, now);

    Json& r = out.record;
    r = Json::object();
    r["id"] = out.id;
    r["job_title"] = out.job_title;
    r["company"] = out.company;
    r["location"] = nullable(text_of(row["location"]));
    r["url"] = nullable(text_of(row["url"]));
    r["match_type"] = nullable(text_of(row["match_type"]));
    r["track_status"] = nullable(text_of(row["track_status"]));
    r["score"] = std::round(score * 100.0) / 100.0;
    r["stars"] = match::stars_from_score(score);
    r["status"] = out.stage;
    r["notes"] = out.notes;
    r["date_saved"] = nullable(out.date_saved);
    r["date_applied"] = nullable(out.date_applied);
    r["follow_up_date"] = nullable(out.follow_up_date);
    r["deadline"] = nullable(out.deadline);
    r["contact"] = nullable(out.contact);
    r["application_method"] = nullable(out.application_method);
    r["document_status"] = nullable(out.document_status);
    r["context_status"] = context;
    r["freshness"] = Json{{"label", std::string(fresh.label)}, {"reason", std::string(fresh.reason)}};
    r["seen_count"] = row["seen_count"].int_or_null() ? Json(*row["seen_count"].int_or_null()) : Json();
    r["assets"] = Json{
        {"tailored_resume", document_asset(docs.tailored)},
        {"cover_letter", document_asset(docs.cover)},
        {"job_decode", Json{{"done", context == "full" || context == "partial"}, {"status", context}}},
        {"resume_fit", fit_asset(docs)},
        {"applications", attempts.list}};
    r["matched_keywords"] = keywords;
    r["history"] = history_of(out);
    r["has_interview_prep"] = interview_prep;
    return out;
}

} // namespace

std::optional<std::string> text_of(const db::Value& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.to_text();
}

Json read_meta(const db::Value& stored)
{
    if (!stored.is_text()) {
        return Json::object();
    }
    auto parsed = util::parse_ordered_json(stored.as_text());
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

Moments moments(SystemTime now)
{
    using std::chrono::hours;
    return Moments{
        format_time(now, false, "%Y-%m-%d"),
        format_time(now - hours(24 * 7), false, "%Y-%m-%d %H:%M:%S"),
        format_time(now - hours(24 * 10), false, "%Y-%m-%d"),
        format_time(now, true, "%Y-%m-%d")};
}

std::vector<PipelineRow> load_pipeline(db::Connection& conn, SystemTime now, std::optional<std::int64_t> only_id)
{
    auto documents = load_documents(conn, only_id);
    auto attempts = load_attempts(conn, only_id);
    auto prep = jobs_with_interview_prep(conn);
    const JobDocuments no_documents;
    const Attempts no_attempts;
    std::vector<PipelineRow> out;
    for (const db::Row& row : db::query(
             std::string(BaseSelect) + pipeline_filter(only_id) +
                 " ORDER BY m.date_saved IS NULL, m.date_saved DESC, m.id DESC",
             id_params(only_id),
             conn)) {
        std::int64_t id = row["id"].as_int();
        auto docs = documents.find(id);
        auto tries = attempts.find(id);
        out.push_back(build_row(
            row,
            docs == documents.end() ? no_documents : docs->second,
            tries == attempts.end() ? no_attempts : tries->second,
            prep.contains(id),
            now));
    }
    return out;
}

} // namespace detail

std::optional<nlohmann::ordered_json> tracker_row(std::int64_t match_id, SystemTime now, db::Connection& conn)
{
    auto rows = detail::load_pipeline(conn, now, match_id);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front().record);
}

std::string local_date(SystemTime now)
{
    return detail::moments(now).local_today;
}

} // namespace huntloom::tracker
