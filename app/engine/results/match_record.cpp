/*
 * Builds the match record of a joined row, and lists of such records. load_record_context reads
 * the keywords, the default résumé and location arming once per request. build_matches adds one
 * ghost lookup for all URLs, and build_match then turns each row into a record with its salary
 * label, score band, freshness and Match Signal panel. order_records passes compact facts to the
 * priority ordering and rebuilds the records in its placement order. records_by_id fetches rows by
 * id through base_query and returns them in the order asked.
 */
#include "engine/results/match_record.h"

#include "engine/location/scope.h"
#include "engine/match/config.h"
#include "engine/match/freshness.h"
#include "engine/match/ranking.h"
#include "engine/priorities/job_context.h"
#include "engine/priorities/phrase.h"
#include "engine/results/list_query.h"
#include "util/json.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace huntloom::results {
namespace {

// Caps on the Match Signal lists: strong reasons, missing must-haves and résumé proof keywords.
constexpr std::size_t StrongBecauseMax = 4;
constexpr std::size_t MissingMax = 5;
constexpr std::size_t ResumeProofMax = 6;

std::optional<std::string> text_or_null(const db::Value& value)
{
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.to_text());
}

bool flag(const db::Value& value)
{
    // Any nonzero int or real reads true. NULL and text read false, so a flag stored as the text
    // "1" is false.
    if (value.is_int()) {
        return value.as_int() != 0;
    }
    if (value.is_real()) {
        return value.as_real() != 0.0;
    }
    return false;
}

// A bound that counts as published: set and not 0.
std::optional<std::int64_t> published(std::optional<std::int64_t> bound)
{
    return bound && *bound != 0 ? bound : std::nullopt;
}

std::optional<std::int64_t> bound_of(const db::Value& value)
{
    if (value.is_int()) {
        return value.as_int();
    }
    if (value.is_real()) {
        // A real bound is truncated toward zero, so 119999.9 becomes 119999.
        return static_cast<std::int64_t>(value.as_real());
    }
    return std::nullopt;
}

std::optional<std::string_view> location_badge(std::string_view geo_status)
{
    if (geo_status == "ineligible") {
        return "Outside your current search area";
    }
    if (geo_status == "unresolved") {
        return "Location unclear";
    }
    return std::nullopt;
}

std::string curly(std::string_view text)
{
    return std::string("\u201c").append(text).append("\u201d");
}

std::vector<std::string> missing_must_haves(const std::vector<std::string>& matched, const RecordContext& context)
{
    std::vector<std::string> folded;
    folded.reserve(matched.size());
    for (const std::string& keyword : matched) {
        folded.push_back(util::casefold(keyword));
    }
    std::vector<std::string> out;
    // Walks must-haves in the context's stored text order and stops at MissingMax, so with seven
    // absent only the first five are listed.
    for (const std::string& must : context.must_haves) {
        if (out.size() >= MissingMax) {
            break;
        }
        // Both sides are case-folded, so a matched "Python" covers the must-have "python".
        if (std::find(folded.begin(), folded.end(), util::casefold(must)) == folded.end()) {
            out.push_back(must);
        }
    }
    return out;
}

std::vector<std::string> resume_proof(const std::vector<std::string>& matched, const RecordContext& context)
{
    std::vector<std::string> out;
    if (context.resume_text.empty()) {
        return out;
    }
    for (const std::string& keyword : matched) {
        if (out.size() >= ResumeProofMax) {
            break;
        }
        // resume_text was lower-cased at load, so this is a case-insensitive plain substring test
        // on the whole résumé.
        if (context.resume_text.find(util::to_lower(keyword)) != std::string::npos) {
            out.push_back(keyword);
        }
    }
    return out;
}

BestAction best_action(bool thin, int stars)
{
    // Thin context wins over stars: a 3-star match with only title keywords is still sent to
    // review to decode the full job.
    if (thin) {
        return BestAction{"Decode the full job", ActionTab::review};
    }
    if (stars == 3) {
        return BestAction{"Draft a cover letter", ActionTab::cover};
    }
    if (stars == 2) {
        return BestAction{"Tailor your r\u00e9sum\u00e9", ActionTab::tailor};
    }
    return BestAction{"Check r\u00e9sum\u00e9 match", ActionTab::review};
}

MatchSignal match_signal(
    const std::vector<std::string>& matched,
    const std::string& status,
    const std::string& salary,
    const db::Value& location,
    double score,
    double rounded,
    const RecordContext& context)
{
    MatchSignal signal;
    // Takes only the first StrongBecauseMax matched keywords, in their stored order.
    for (std::size_t i = 0; i < matched.size() && i < StrongBecauseMax; ++i) {
        signal.strong_because.push_back(matched[i]);
    }
    const bool thin = is_thin_context(status);
    if (salary.empty()) {
        signal.caveats.emplace_back("Pay not listed \u2014 confirm on the posting");
    }
    // Trims the raw location column, so a whitespace-only location also gets the caveat.
    if (util::trim(location.to_text()).empty()) {
        signal.caveats.emplace_back("Location not listed");
    }
    if (thin) {
        signal.caveats.emplace_back("Limited job detail captured \u2014 decode for the full picture");
    }
    signal.missing = missing_must_haves(matched, context);
    signal.resume_proof = resume_proof(matched, context);
    signal.context_status = status;
    signal.context_label = context_label(status);
    // Stars come from the unrounded score. score_parts gets the rounded one, so its parts add up
    // to the shown score whenever a positive remainder part is present.
    signal.best_action = best_action(thin, match::stars_from_score(score));
    signal.score_parts = score_parts(rounded, matched, context);
    return signal;
}

priorities::ContextSummary context_summary_of(const db::Value& decoded, const std::string& status)
{
    // A text value is decoded with safe_decode; NULL or any other type gives the empty decode for
    // this status.
    priorities::DecodedContext context =
        decoded.is_text() ? priorities::safe_decode(decoded.as_text(), status) : priorities::empty_decode(status);
    return priorities::summary(context);
}

Freshness freshness_of(const db::Row& row, const RecordContext& context)
{
    // A ghost verdict for the URL overrides the freshness computed locally from last_seen,
    // posted_at and seen_count.
    if (auto verdict = ghost_verdict(context.ghost, row["url"].to_text())) {
        return Freshness{verdict->label, verdict->reason};
    }
    match::FreshnessInput input{row["last_seen"], row["posted_at"], row["seen_count"]};
    match::Freshness local = match::freshness(input, context.now);
    return Freshness{std::string(local.label), std::string(local.reason)};
}

// The reason a match gets when nothing else applies: its largest positive score part.
std::string match_reason(const std::vector<ScorePart>& parts)
{
    const ScorePart* best = nullptr;
    for (const ScorePart& part : parts) {
        if (best == nullptr || part.pts > best->pts) {
            best = &part;
        }
    }
    // With no parts, or none above zero, the reason is empty. Ties keep the earlier part because
    // the comparison is strict.
    return best != nullptr && best->pts > 0.0 ? best->label : std::string();
}

} // namespace

RecordContext load_record_context(db::Connection& conn, std::chrono::system_clock::time_point now)
{
    RecordContext context;
    context.now = now;
    // Ordering by text and then id gives must-haves, including duplicate texts, a fixed order.
    for (const db::Row& row :
         db::query("SELECT text FROM keywords WHERE is_must_have = 1 ORDER BY text, id", {}, conn)) {
        context.must_haves.push_back(row["text"].to_text());
    }
    for (const db::Row& row : db::query("SELECT text, kind, is_must_have FROM keywords ORDER BY id", {}, conn)) {
        // The first row of a text wins when the same text is stored under two kinds.
        context.keywords.try_emplace(
            util::casefold(row["text"].to_text()),
            KeywordInfo{row["kind"].to_text() == "title", flag(row["is_must_have"])});
    }
    // The default résumé comes first, then the lowest id. With no résumé, resume_text stays empty
    // and résumé proof is skipped.
    if (auto resume =
            db::query_one("SELECT parsed_text FROM resumes ORDER BY is_default DESC, id ASC LIMIT 1", {}, conn)) {
        context.resume_text = util::to_lower((*resume)["parsed_text"].to_text());
    }
    context.armed = location::is_armed(conn);
    return context;
}

std::string_view record_columns()
{
    // The aliases company, favorite, context_status and decoded_json are the names build_match
    // reads from the row.
    return "m.id, m.job_title, c.name AS company, m.location, m.url, m.match_type, m.company_id,"
           " c.favorite AS favorite, m.geo_status, m.score, m.matched_keywords, m.is_new, m.first_seen,"
           " m.last_seen, m.seen_count, m.posted_at, m.pipeline_status, m.track_status, m.viewed,"
           " m.salary_min, m.salary_max, jc.context_status AS context_status, jc.decoded_json AS decoded_json";
}

double round2(double value)
{
    // Infinities, NaN and whole numbers pass through unchanged.
    if (!std::isfinite(value) || value == std::trunc(value)) {
        return value;
    }
    // Away from a half, the product's rounding error (under 1e-4 here) cannot change the nearest
    // hundredth, and dividing that whole number by 100 gives the double nearest the decimal.
    const double scaled = value * 100.0;
    if (std::fabs(scaled) < 1e12) {
        const double nearest = std::nearbyint(scaled);
        // Values within 0.001 of a half-hundredth go to the text route. For example, 2.675 scales
        // to about 267.4999, which is too near the half, so it is printed from its exact binary
        // value as "2.67".
        if (std::fabs(scaled - nearest) < 0.499) {
            return nearest / 100.0;
        }
    }
    // Correctly rounded decimal text (glibc prints the exact binary value, ties to even), read back.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return std::strtod(buffer, nullptr);
}

std::string salary_label(std::optional<std::int64_t> low, std::optional<std::int64_t> high)
{
    low = published(low);
    high = published(high);
    // Each amount shows as "$", the text from thousands_half_even, then "k"; a range joins two of
    // these with an en dash.
    auto shown = [](std::int64_t amount) { return "$" + priorities::thousands_half_even(amount) + "k"; };
    // Equal bounds show a single amount. A 0 bound was already dropped above, so (0, 150000) shows
    // only the high one.
    if (low && high && *low != *high) {
        return shown(*low) + "\u2013" + shown(*high);
    }
    if (low) {
        return shown(*low);
    }
    if (high) {
        return shown(*high);
    }
    return {};
}

MatchGroup group_of(double score)
{
    // Bands use the raw score: 9 and up is best, 6 up to 9 is strong, WEAK_MATCH_BELOW up to 6 is
    // review, and anything lower is long shot.
    if (score >= 9.0) {
        return MatchGroup::best;
    }
    if (score >= 6.0) {
        return MatchGroup::strong;
    }
    if (score >= match::WEAK_MATCH_BELOW) {
        return MatchGroup::review;
    }
    return MatchGroup::long_shot;
}

std::string_view tab_name(ActionTab tab)
{
    switch (tab) {
    case ActionTab::review:
        return "review";
    case ActionTab::cover:
        return "cover";
    case ActionTab::tailor:
        return "tailor";
    }
    return "review";
}

std::string_view group_name(MatchGroup group)
{
    switch (group) {
    case MatchGroup::best:
        return "best";
    case MatchGroup::strong:
        return "strong";
    case MatchGroup::review:
        return "review";
    case MatchGroup::long_shot:
        return "long";
    }
    return "long";
}

std::string_view context_label(std::string_view status)
{
    if (status == "full") {
        return "Full description";
    }
    if (status == "partial") {
        return "Partial description";
    }
    if (status == "title_keywords_only") {
        return "Title & keywords only";
    }
    if (status == "needs_paste") {
        return "Needs paste / fetch";
    }
    // Any other status, including an empty one, gets the generic label.
    return "Job detail";
}

bool is_thin_context(std::string_view status)
{
    // These two statuses add the limited-detail caveat and make the best action "Decode the full
    // job".
    return status == "title_keywords_only" || status == "needs_paste";
}

std::vector<std::string> decode_keywords(std::string_view stored)
{
    std::vector<std::string> out;
    std::optional<nlohmann::json> parsed = util::parse_json(stored);
    // Invalid JSON, or JSON that is not an array, gives an empty list.
    if (!parsed || !parsed->is_array()) {
        return out;
    }
    for (const nlohmann::json& item : *parsed) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

std::vector<std::string> decode_keywords(const db::Value& stored)
{
    return stored.is_text() ? decode_keywords(std::string_view(stored.as_text())) : std::vector<std::string>{};
}

std::string effective_context_status(const db::Value& stored, const std::vector<std::string>& keywords)
{
    if (stored.is_text()) {
        return stored.as_text();
    }
    // With nothing stored, the status is derived as for an empty description with these matched
    // keywords.
    return priorities::context_status("", keywords);
}

std::vector<ScorePart>
score_parts(double rounded_score, const std::vector<std::string>& matched, const RecordContext& context)
{
    std::vector<ScorePart> parts;
    double total = 0.0;
    for (const std::string& keyword : matched) {
        // A matched keyword missing from the keywords table adds no part, so its weight falls into
        // the remainder part.
        auto found = context.keywords.find(util::casefold(keyword));
        if (found == context.keywords.end()) {
            continue;
        }
        const KeywordInfo& info = found->second;
        double points = 0.0;
        std::string label;
        if (info.is_title) {
            // Title keywords use title weights and mark must-haves in the label. Other keywords
            // use description weights, and their "Skill:" label never mentions must-have.
            points = info.is_must_have ? match::RANK.title_must_have : match::RANK.title_keyword;
            label = "Title: " + curly(keyword) + (info.is_must_have ? " (must-have)" : "");
        } else {
            points = info.is_must_have ? match::RANK.desc_must_have : match::RANK.desc_keyword;
            label = "Skill: " + curly(keyword);
        }
        // Each part is rounded before it is summed, so the remainder is computed from the values
        // actually shown.
        points = round2(points);
        total += points;
        parts.push_back(ScorePart{std::move(label), points});
    }
    double rest = round2(rounded_score - total);
    // A remainder of zero or less is dropped, so the parts can total more than the score when
    // keyword points exceed it.
    if (rest > 0.0) {
        parts.push_back(ScorePart{"Location, freshness & overall match", rest});
    }
    return parts;
}

MatchRecord build_match(const db::Row& row, const RecordContext& context)
{
    // A NULL score counts as 0, which gives the lowest band.
    const double score = row["score"].real_or_null().value_or(0.0);
    const double rounded = round2(score);
    std::vector<std::string> matched = decode_keywords(row["matched_keywords"]);
    const std::string status = effective_context_status(row["context_status"], matched);
    // Any non-NULL track_status counts as decided, including an empty string.
    const bool decided = !row["track_status"].is_null();

    MatchRecord record;
    record.id = row["id"].as_int();
    record.job_title = row["job_title"].to_text();
    record.company = text_or_null(row["company"]);
    record.location = text_or_null(row["location"]);
    record.url = text_or_null(row["url"]);
    record.match_type = text_or_null(row["match_type"]);
    record.company_id = bound_of(row["company_id"]);
    record.favorite = flag(row["favorite"]);
    // geo_status and its badge are filled only when scoping is armed, the match is decided and the
    // column is set. Otherwise both stay empty.
    if (context.armed && decided && !row["geo_status"].is_null()) {
        std::string geo = row["geo_status"].to_text();
        if (auto badge = location_badge(geo)) {
            record.location_badge = std::string(*badge);
        }
        record.geo_status = std::move(geo);
    }
    record.score = rounded;
    record.stars = match::stars_from_score(score);
    record.group = group_of(score);
    record.is_new = flag(row["is_new"]);
    record.first_seen = text_or_null(row["first_seen"]);
    record.last_seen = text_or_null(row["last_seen"]);
    // A NULL seen_count counts as one sighting, while a text value gives none through bound_of.
    record.seen_count = row["seen_count"].is_null() ? std::optional<std::int64_t>(1) : bound_of(row["seen_count"]);
    record.freshness = freshness_of(row, context);
    record.pipeline_status = text_or_null(row["pipeline_status"]);
    record.track_status = text_or_null(row["track_status"]);
    record.viewed = flag(row["viewed"]);
    record.is_weak = match::is_weak(score);
    record.salary_min = bound_of(row["salary_min"]);
    record.salary_max = bound_of(row["salary_max"]);
    record.salary = salary_label(record.salary_min, record.salary_max);
    record.context_status = status;
    record.context_label = context_label(status);
    record.context_summary = context_summary_of(row["decoded_json"], status);
    // Passes the raw location column, not record.location. This call must run before matched is
    // moved into the record below.
    record.match_signal = match_signal(matched, status, record.salary, row["location"], score, rounded, context);
    record.matched_keywords = std::move(matched);
    return record;
}

std::vector<MatchRecord>
build_matches(db::Connection& conn, const db::Rows& rows, std::chrono::system_clock::time_point now)
{
    // The context is loaded once for the batch, and one ghost lookup covers every row's URL, so
    // build_match issues no queries per row.
    RecordContext context = load_record_context(conn, now);
    std::vector<std::string> urls;
    urls.reserve(rows.size());
    for (const db::Row& row : rows) {
        urls.push_back(row["url"].to_text());
    }
    context.ghost = ghost_scores_for_urls(urls);
    std::vector<MatchRecord> records;
    records.reserve(rows.size());
    for (const db::Row& row : rows) {
        records.push_back(build_match(row, context));
    }
    return records;
}

std::vector<MatchRecord>
order_records(std::vector<MatchRecord> records, const std::vector<priorities::Priority>& priorities)
{
    std::vector<priorities::OrderItem> items;
    items.reserve(records.size());
    // Only the facts the ordering needs are copied. The records stay in place so that each
    // placement's index points back into them.
    for (const MatchRecord& record : records) {
        priorities::OrderItem item;
        item.id = record.id;
        item.facts.company_id = record.company_id;
        item.facts.company = record.company.value_or("");
        item.facts.job_title = record.job_title;
        item.facts.matched_keywords = record.matched_keywords;
        if (record.salary_min) {
            item.facts.salary_min = static_cast<double>(*record.salary_min);
        }
        item.score = record.score;
        item.first_seen = record.first_seen;
        item.is_new = record.is_new;
        item.match_reason = match_reason(record.match_signal.score_parts);
        items.push_back(std::move(item));
    }
    std::vector<MatchRecord> out;
    out.reserve(records.size());
    // Records are moved into out in the order order_matches returns, each taking its placement's
    // rank and reasons.
    for (priorities::Placement& placed : priorities::order_matches(items, priorities)) {
        MatchRecord& record = records[placed.index];
        record.priority_rank = placed.priority_rank;
        record.reasons = std::move(placed.reasons);
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<MatchRecord>
records_by_id(db::Connection& conn, const std::vector<std::int64_t>& ids, std::chrono::system_clock::time_point now)
{
    // An empty id list returns at once, so no empty IN () is ever built.
    if (ids.empty()) {
        return {};
    }
    // Default options add only the eligibility fragment with the gate off, and no ORDER BY,
    // because the output follows ids instead.
    SqlQuery query = base_query(record_columns(), BaseQueryOptions{}, false);
    query.sql += " AND m.id IN (";
    // One placeholder per id: ids {7, 3} give " AND m.id IN (?,?)".
    for (std::size_t i = 0; i < ids.size(); ++i) {
        query.sql += i == 0 ? "?" : ",?";
        query.params.emplace_back(ids[i]);
    }
    query.sql += ")";
    std::vector<MatchRecord> built = build_matches(conn, db::query(query.sql, query.params, conn), now);
    std::unordered_map<std::int64_t, std::size_t> by_id;
    for (std::size_t i = 0; i < built.size(); ++i) {
        by_id.emplace(built[i].id, i);
    }
    std::vector<MatchRecord> records;
    records.reserve(ids.size());
    // How many more times each record is asked for: the last use takes it, earlier ones copy.
    std::vector<std::size_t> uses(built.size(), 0);
    for (std::int64_t id : ids) {
        if (auto found = by_id.find(id); found != by_id.end()) {
            ++uses[found->second];
        }
    }
    // Ids with no row are skipped. A repeated id yields repeated records: for {5, 5} the first use
    // copies and the second moves.
    for (std::int64_t id : ids) {
        if (auto found = by_id.find(id); found != by_id.end()) {
            const std::size_t at = found->second;
            if (--uses[at] == 0) {
                records.push_back(std::move(built[at]));
            } else {
                records.push_back(built[at]);
            }
        }
    }
    return records;
}

} // namespace huntloom::results
