#include "engine/scan/store.h"

#include "db/database.h"
#include "engine/location/evidence.h"
#include "engine/location/geo.h"
#include "engine/match/salary.h"
#include "engine/priorities/job_context.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/text/normalize.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::scan {

namespace {

constexpr std::string_view UpdateSql = R"sql(
    UPDATE job_matches SET job_title = :job_title, location = :location, url = :url, match_type = :match_type,
        matched_keywords = :matched_keywords, score = :score, salary_min = :salary_min, salary_max = :salary_max,
        salary_raw = :salary_raw, last_seen = datetime('now'), seen_count = seen_count + 1,
        geo_status = :geo_status, geo_reason = :geo_reason, location_source = :location_source,
        location_confidence = :location_confidence
    WHERE id = :id
    RETURNING id, first_seen, last_seen, seen_count)sql";

constexpr std::string_view UpsertSql = R"sql(
    INSERT INTO job_matches (company_id, job_title, location, url, match_type, matched_keywords, score,
        salary_min, salary_max, salary_raw, is_new, first_seen, last_seen, posted_at, seen_count, discovered_run_id,
        geo_status, geo_reason, location_source, location_confidence)
    VALUES (:company_id, :job_title, :location, :url, :match_type, :matched_keywords, :score,
        :salary_min, :salary_max, :salary_raw, :is_new, datetime('now'), datetime('now'), datetime('now'), 1, :run_id,
        :geo_status, :geo_reason, :location_source, :location_confidence)
    ON CONFLICT (job_title, company_id, url) DO UPDATE SET
        location = excluded.location, match_type = excluded.match_type,
        matched_keywords = excluded.matched_keywords, score = excluded.score,
        salary_min = excluded.salary_min, salary_max = excluded.salary_max, salary_raw = excluded.salary_raw,
        last_seen = datetime('now'), seen_count = job_matches.seen_count + 1,
        geo_status = excluded.geo_status, geo_reason = excluded.geo_reason,
        location_source = excluded.location_source, location_confidence = excluded.location_confidence
    RETURNING id, first_seen, last_seen, seen_count)sql";

constexpr std::string_view RestampSql = R"sql(
    UPDATE job_matches SET geo_status = ?, geo_reason = ?, location = ?, location_source = ?, location_confidence = ?
    WHERE id = ?)sql";

constexpr std::string_view StoredContextSql = R"sql(
    SELECT description_text, context_status FROM job_contexts WHERE job_match_id = ?)sql";

// The same description read again: only the source and the time move.
constexpr std::string_view TouchContextSql = R"sql(
    UPDATE job_contexts SET description_source = ?, updated_at = datetime('now') WHERE job_match_id = ?)sql";

constexpr std::string_view ContextSql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO UPDATE SET description_text = excluded.description_text,
        description_source = excluded.description_source, context_status = excluded.context_status,
        decoded_json = excluded.decoded_json, updated_at = excluded.updated_at)sql";

// A posting without a description never wipes one stored earlier.
constexpr std::string_view ContextIfEmptySql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO UPDATE SET description_text = excluded.description_text,
        description_source = excluded.description_source, context_status = excluded.context_status,
        decoded_json = excluded.decoded_json, updated_at = excluded.updated_at
    WHERE coalesce(job_contexts.description_text, '') = '')sql";

std::string fold_title(std::string_view title)
{
    return text::normalize_name(title);
}

db::Value text_or_null(const std::string& text)
{
    return text.empty() ? db::Value() : db::Value(text);
}

} // namespace

void prepare_for_storing(db::Connection& conn)
{
    std::string mode;
    try {
        auto row = db::query_one("PRAGMA journal_mode=WAL", {}, conn);
        mode = row ? row->at(0).to_text() : "";
    } catch (const db::Error&) {
        // Rollback journaling still works; only concurrency with readers suffers.
    }
    // Only the write-ahead log stays consistent through a power cut without a sync per commit.
    if (mode == "wal") {
        conn.exec_script("PRAGMA synchronous=NORMAL");
    }
    // An upsert keeps a statement journal of every page it changes, so that a failure can undo just
    // that statement; kept in memory it costs no file writes.
    conn.exec_script("PRAGMA temp_store=MEMORY");
}

std::string group_key(std::string_view url)
{
    if (auto canonical = location::canonical_url(url)) {
        return *canonical;
    }
    // Outside the forms canonical_url produces (they never start with a control character).
    return "\x01" + std::string(url);
}

PostingStore::PostingStore(
    db::Connection& conn, const match::PostingMatcher& matcher, const location::GeoContext& geo, std::int64_t run_id)
    : conn_(conn)
    , matcher_(matcher)
    , geo_(geo)
    , run_id_(run_id)
    , update_(conn, UpdateSql)
    , upsert_(conn, UpsertSql)
    , restamp_(conn, RestampSql)
    , context_(conn, ContextSql)
    , context_if_empty_(conn, ContextIfEmptySql)
    , stored_context_(conn, StoredContextSql)
    , touch_context_(conn, TouchContextSql)
{}

std::map<std::string, PostingStore::Group> PostingStore::snapshot(std::int64_t company_id)
{
    std::map<std::string, Group> groups;
    db::Rows rows =
        db::query("SELECT id, job_title, url FROM job_matches WHERE company_id = ? ORDER BY id", {company_id}, conn_);
    for (const db::Row& row : rows) {
        StoredRow stored{row["id"].as_int(), row["job_title"].to_text(), row["url"].to_text(), {}};
        stored.folded = fold_title(stored.title);
        groups[group_key(stored.url)].push_back(std::move(stored));
    }
    return groups;
}

PostingStore::StoredRow* PostingStore::find_target(Group& group, const ats::Posting& posting, const std::string& folded)
{
    StoredRow* first = nullptr;
    for (StoredRow& row : group) {
        if (row.folded != folded) {
            continue;
        }
        if (row.title == posting.title && row.url == posting.url) {
            return &row;
        }
        if (first == nullptr) {
            first = &row;
        }
    }
    if (first != nullptr) {
        return first;
    }
    // Only a lone row may be taken as the same job under a cleaner title: several rows at one
    // generic address are distinct roles and are never merged by guesswork.
    if (group.size() == 1) {
        auto recovered = location::recover_title_location(group.front().title, posting.url);
        if (recovered && fold_title(recovered->title) == folded) {
            return &group.front();
        }
    }
    return nullptr;
}

void PostingStore::write_context(
    std::int64_t match_id, bool seen_before, std::string_view raw_description, const std::vector<std::string>& keywords)
{
    // Connectors hand over plain text, HTML already stripped: stripping it again would read text
    // such as "List<T>" as a tag and drop it. Only the white space is normalised.
    const std::string description = text::normalize_whitespace(raw_description);
    const std::string status = priorities::status_of_normalized(description, keywords);
    const char* source = description.empty() ? "unknown" : "scan";
    // A job seen again mostly brings the description already stored; its decode would come out the
    // same, so it is not worked out again.
    if (seen_before) {
        std::optional<db::Row> stored = stored_context_.one({match_id});
        if (stored && (*stored)["description_text"].is_text() &&
            (*stored)["description_text"].as_text() == description && (*stored)["context_status"].to_text() == status) {
            touch_context_.run({source, match_id});
            return;
        }
    }
    db::Statement& context = description.empty() ? context_if_empty_ : context_;
    context.run(
        {match_id,
         description,
         source,
         status,
         priorities::stored_json(priorities::decode_normalized(description, keywords))});
}

void PostingStore::store(
    const StoreTarget& target,
    const std::vector<ats::Posting>& postings,
    GeoTally& tally,
    TitleMatchTally& titles,
    std::vector<PostingSignal>* signals,
    StoreCounts& counts)
{
    if (postings.empty()) {
        return;
    }
    std::map<std::string, Group> groups = snapshot(target.company_id);
    for (const ats::Posting& posting : postings) {
        location::Eligibility verdict = location::evaluate_detailed(posting, geo_);
        tally.add(verdict.status, posting.location_source);
        const bool eligible = verdict.status == location::STATUS_ELIGIBLE;
        // The title is matched before the location decides, so that postings set aside for their
        // place are counted as the title matches they are.
        matcher_.find(posting.title, {}, hits_);
        const bool kept_by_title = hits_.is_match() || target.search_source;
        if (kept_by_title) {
            titles.add(verdict.status);
        }

        Group& group = groups[group_key(posting.url)];
        const std::string folded = fold_title(posting.title);
        StoredRow* row = find_target(group, posting, folded);

        if (!eligible && row != nullptr) {
            restamp_.run(
                {verdict.status,
                 verdict.reason,
                 posting.location,
                 posting.location_source,
                 posting.location_confidence,
                 row->id});
            continue;
        }
        if (verdict.status == location::STATUS_INELIGIBLE) {
            continue;
        }

        if (!kept_by_title) {
            continue;
        }
        const double score = eligible ? matcher_.score(hits_, verdict.strength, true) : 0.0;
        const match::MatchResult match = matcher_.result(hits_);
        const std::vector<std::string> keywords = match.matched_keywords();
        const db::Value match_type =
            match.match_type ? db::Value(match::match_type_name(*match.match_type)) : db::Value();
        const std::string keywords_json = match.matched_keywords_json();
        const auto salary = match::salary_of(posting);
        const db::Value salary_min = salary ? db::Value(salary->min) : db::Value();
        const db::Value salary_max = salary ? db::Value(salary->max) : db::Value();
        const db::Value salary_raw = salary ? text_or_null(salary->raw) : db::Value();

        std::optional<db::Row> stored;
        if (row != nullptr) {
            stored = update_.one({
                {":job_title", posting.title},
                {":location", posting.location},
                {":url", posting.url},
                {":match_type", match_type},
                {":matched_keywords", keywords_json},
                {":score", score},
                {":salary_min", salary_min},
                {":salary_max", salary_max},
                {":salary_raw", salary_raw},
                {":geo_status", verdict.status},
                {":geo_reason", verdict.reason},
                {":location_source", posting.location_source},
                {":location_confidence", posting.location_confidence},
                {":id", row->id},
            });
            row->title = posting.title;
            row->url = posting.url;
            row->folded = folded;
        } else {
            stored = upsert_.one({
                {":company_id", target.company_id},
                {":job_title", posting.title},
                {":location", posting.location},
                {":url", posting.url},
                {":match_type", match_type},
                {":matched_keywords", keywords_json},
                {":score", score},
                {":salary_min", salary_min},
                {":salary_max", salary_max},
                {":salary_raw", salary_raw},
                {":is_new", eligible ? 1 : 0},
                {":run_id", run_id_},
                {":geo_status", verdict.status},
                {":geo_reason", verdict.reason},
                {":location_source", posting.location_source},
                {":location_confidence", posting.location_confidence},
            });
            if (stored) {
                std::int64_t id = (*stored)["id"].as_int();
                bool known = std::any_of(group.begin(), group.end(), [id](const StoredRow& r) { return r.id == id; });
                if (!known) {
                    group.push_back({id, posting.title, posting.url, folded});
                }
            }
        }
        if (!stored) {
            continue;
        }
        const std::int64_t id = (*stored)["id"].as_int();
        const std::int64_t seen_count = (*stored)["seen_count"].int_or_null().value_or(0);

        write_context(id, seen_count > 1, posting.description, keywords);

        if (signals != nullptr) {
            signals->push_back(
                {target.ats_source.empty() ? std::string("unknown") : target.ats_source,
                 posting.url,
                 (*stored)["first_seen"].to_text(),
                 (*stored)["last_seen"].to_text(),
                 seen_count});
        }
        if (seen_count == 1 && eligible) {
            ++counts.new_count;
            if (score >= StrongMatchScore) {
                ++counts.strong_count;
            }
        }
        ++counts.jobs;
    }
}

} // namespace huntloom::scan
