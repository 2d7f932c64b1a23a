// Reading the pipeline: the base query, each job's linked documents and auto-apply attempts, and
// the tracker row record.

#include "engine/match/freshness.h"
#include "engine/match/ranking.h"
#include "engine/priorities/job_context.h"
#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"
#include "util/json.h"
#include "util/number.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <map>
#include <set>

namespace huntloom::tracker {

namespace detail {

namespace {

// Reads the tracked jobs from the database into PipelineRow values, each carrying filter fields
// plus the TrackerRow record shown to the client. load_pipeline first loads every job's documents,
// auto-apply attempts and interview-prep flags into maps keyed by match id. It then runs the base
// query and joins them in memory through build_row. The document, attempt and base queries keep
// matches with a stage or a legacy decision and, when an id is given, only that match, so one
// loader serves both the full list and single rows. moments fixes, from one time point, the UTC
// and local date strings the list compares against.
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
    // front() is the current document of that kind and size() its version count.
    std::vector<std::pair<std::int64_t, DocumentMeta>> tailored;
    std::vector<std::pair<std::int64_t, DocumentMeta>> cover;
    std::optional<std::pair<std::int64_t, DocumentMeta>> fit;    // latest fit_score
    std::optional<std::pair<std::int64_t, DocumentMeta>> review; // latest resume_review
};

// Example: three tailored résumés give the newest id with version 3. A strength that is absent or
// not a scalar falls back to the score.
DocumentAsset document_asset(const std::vector<std::pair<std::int64_t, DocumentMeta>>& documents)
{
    if (documents.empty()) {
        return {};
    }
    const auto& [id, meta] = documents.front();
    MetaScalar strength = meta.strength;
    if (std::holds_alternative<std::monostate>(strength)) {
        strength = meta.score;
    }
    return DocumentAsset{id, static_cast<std::int64_t>(documents.size()), std::move(strength)};
}

FitAsset fit_asset(const JobDocuments& docs)
{
    // A fit score wins even when a newer résumé review exists, and only its score is taken.
    const auto& chosen = docs.fit ? docs.fit : docs.review;
    if (!chosen) {
        return {};
    }
    return FitAsset{chosen->first, chosen->second.score};
}

// JSON integers and floats stay distinct; null, arrays and objects read as monostate, like a
// missing key.
MetaScalar scalar_of(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end()) {
        return {};
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_float()) {
        return found->get<double>();
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return {};
}

// A whole number that is not a boolean.
std::optional<std::int64_t> whole(const nlohmann::json& value)
{
    // nlohmann keeps booleans apart from numbers, so true is not read as 1. Example: 12.0 gives
    // 12, and 12.5 gives nullopt.
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (std::isfinite(number) && std::floor(number) == number) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

// The placeholder is added only with an id, and id_params adds the matching parameter, so the two
// must always be used together.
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
        std::pair<std::int64_t, DocumentMeta> entry{row["id"].as_int(), read_meta(row["meta"])};
        // Because the query orders by id descending, each vector is newest first and the first
        // fit_score or resume_review seen is the latest. Later ones are skipped, and other kinds
        // are ignored.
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
    std::vector<ApplicationAttempt> list;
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
        attempts.list.push_back(ApplicationAttempt{row["id"].as_int(), status, text_of(row["adapter"]), submitted_at});
        // Any one attempt with a submission time, or with an applied or submitted status, marks
        // the job submitted; the status match is exact and case-sensitive.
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
    // The underscores are escaped so LIKE matches them literally instead of as single-character
    // wildcards, and empty or 'null' values do not count. The query is not narrowed to one job
    // even when load_pipeline is.
    for (const db::Row& row : db::query(
             "SELECT key FROM settings WHERE key LIKE 'apply\\_kit.interview\\_prep.%' ESCAPE '\\'"
             " AND value IS NOT NULL AND value NOT IN ('', 'null')",
             {},
             conn)) {
        // A key that names no job id is skipped.
        std::string key = row["key"].to_text();
        // LIKE guarantees the key starts with the prefix, so the substr cannot run past its end.
        if (auto id = util::parse_int(std::string_view(key).substr(Prefix.size()))) {
            out.insert(*id);
        }
    }
    return out;
}

// Non-text, unparsable JSON or a non-array gives an empty list, and non-string items are skipped.
std::vector<std::string> keywords_of(const db::Value& stored)
{
    std::vector<std::string> out;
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

// Steps appear only when their evidence exists. Tailored carries no date, and the live entry marks
// Interviewing or Offer as the current stage.
std::vector<HistoryEntry> history_of(const PipelineRow& row)
{
    std::vector<HistoryEntry> history;
    if (row.date_saved) {
        history.push_back({"Saved", *row.date_saved, false});
    }
    if (row.has_tailored) {
        history.push_back({"Tailored", std::nullopt, false});
    }
    if (row.date_applied) {
        history.push_back({"Applied", *row.date_applied, false});
    }
    if (row.stage == "Interviewing" || row.stage == "Offer") {
        history.push_back({row.stage, std::nullopt, true});
    }
    return history;
}

// Companies are inner-joined, so a match without its company row is left out. The context join is
// a left join, so jobs without a context row remain, with a null status that build_row derives.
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
    // Only a nonzero integer counts as viewed.
    out.viewed = row["viewed"].is_int() && row["viewed"].as_int() != 0;
    out.has_tailored = !docs.tailored.empty();
    out.has_cover_letter = !docs.cover.empty();
    out.submitted_attempt = attempts.submitted;

    std::vector<std::string> keywords = keywords_of(row["matched_keywords"]);
    // A stored context status is used as is; without one, it is derived from the matched keywords
    // alone.
    std::string context =
        row["context_status"].is_text() ? row["context_status"].as_text() : priorities::context_status("", keywords);
    // A null score reads as 0.
    double score = row["score"].real_or_null().value_or(0.0);
    auto fresh = match::freshness(match::FreshnessInput{row["last_seen"], row["posted_at"], row["seen_count"]}, now);

    TrackerRow& r = out.record;
    r.id = out.id;
    r.job_title = out.job_title;
    r.company = out.company;
    r.location = text_of(row["location"]);
    r.url = text_of(row["url"]);
    r.match_type = text_of(row["match_type"]);
    r.track_status = text_of(row["track_status"]);
    // Rounded to two decimals, so 0.8765 becomes 0.88; stars use the unrounded score.
    r.score = std::round(score * 100.0) / 100.0;
    r.stars = match::stars_from_score(score);
    r.status = out.stage;
    r.notes = out.notes;
    r.date_saved = out.date_saved;
    r.date_applied = out.date_applied;
    r.follow_up_date = out.follow_up_date;
    r.deadline = out.deadline;
    r.contact = out.contact;
    r.application_method = out.application_method;
    r.document_status = out.document_status;
    r.context_status = context;
    r.freshness = Freshness{std::string(fresh.label), std::string(fresh.reason)};
    r.seen_count = row["seen_count"].int_or_null();
    r.tailored_resume = document_asset(docs.tailored);
    r.cover_letter = document_asset(docs.cover);
    r.resume_fit = fit_asset(docs);
    r.applications = attempts.list;
    r.matched_keywords = std::move(keywords);
    // history_of reads the stage, dates and has_tailored of out, so it must run after they are set
    // above.
    r.history = history_of(out);
    r.has_interview_prep = interview_prep;
    return out;
}

} // namespace

std::optional<std::string> text_of(const db::Value& value)
{
    // Null becomes nullopt, and any other value is rendered as text.
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.to_text();
}

DocumentMeta read_meta(const db::Value& stored)
{
    DocumentMeta meta;
    // Non-text or non-object meta leaves every field at its default.
    if (!stored.is_text()) {
        return meta;
    }
    auto parsed = util::parse_json(stored.as_text());
    if (!parsed || !parsed->is_object()) {
        return meta;
    }
    meta.strength = scalar_of(*parsed, "strength");
    meta.score = scalar_of(*parsed, "score");
    if (auto missing = parsed->find("missing_keywords"); missing != parsed->end() && missing->is_array()) {
        meta.missing_keywords = missing->size();
    }
    if (auto total = parsed->find("keyword_total"); total != parsed->end()) {
        // A keyword_total that is present but not a whole number reads as 0.
        meta.keyword_total = whole(*total).value_or(0);
    }
    return meta;
}

Moments moments(SystemTime now)
{
    using std::chrono::hours;
    // today, week_ago (168 hours back) and ten_days_ago (240 hours back) are UTC, and only
    // local_today uses the local zone. week_ago carries a time of day while the other two are bare
    // dates, which decides how the text comparisons in the list behave.
    return Moments{
        format_time(now, false, "%Y-%m-%d"),
        format_time(now - hours(24 * 7), false, "%Y-%m-%d %H:%M:%S"),
        format_time(now - hours(24 * 10), false, "%Y-%m-%d"),
        format_time(now, true, "%Y-%m-%d")};
}

std::vector<PipelineRow> load_pipeline(db::Connection& conn, SystemTime now, std::optional<std::int64_t> only_id)
{
    // Side data is loaded once per call into maps, so the row loop does lookups instead of running
    // a query per job.
    auto documents = load_documents(conn, only_id);
    auto attempts = load_attempts(conn, only_id);
    auto prep = jobs_with_interview_prep(conn);
    const JobDocuments no_documents;
    const Attempts no_attempts;
    std::vector<PipelineRow> out;
    // Rows with a saved date come first, because IS NULL sorts false first, then newest saved,
    // then highest id; this is the list order when no sort is requested.
    for (const db::Row& row : db::query(
             std::string(BaseSelect) + pipeline_filter(only_id) +
                 " ORDER BY m.date_saved IS NULL, m.date_saved DESC, m.id DESC",
             id_params(only_id),
             conn)) {
        std::int64_t id = row["id"].as_int();
        auto docs = documents.find(id);
        auto tries = attempts.find(id);
        // Jobs without documents or attempts share the empty defaults above.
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

std::optional<TrackerRow> tracker_row(std::int64_t match_id, SystemTime now, db::Connection& conn)
{
    auto rows = detail::load_pipeline(conn, now, match_id);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front().record);
}

std::string local_date(SystemTime now)
{
    // Computes all four moments and keeps only the local date.
    return detail::moments(now).local_today;
}

} // namespace huntloom::tracker
