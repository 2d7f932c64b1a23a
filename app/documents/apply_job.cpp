/*
 * Reads and stores a job's description context. find_job loads a match with its company name.
 * job_keywords uses the match's own keywords or falls back to the user's list. The paste and
 * refresh paths store a description with its status and keyword decode, inside a transaction that
 * looks the job up again. Every path, including a missing job or a failed fetch, answers with what
 * read_job_context then reads.
 */
#include "documents/apply_job.h"

#include "db/database.h"
#include "documents/page_description.h"
#include "engine/fetch/session.h"
#include "util/json.h"
#include "util/log.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

namespace huntloom::documents {

namespace {

constexpr std::string_view Logger = "huntloom.apply_kit";

constexpr std::string_view JobSql = R"sql(
    SELECT m.id, m.job_title, m.location, m.url, m.matched_keywords, m.track_status, c.name AS company
    FROM job_matches m LEFT JOIN companies c ON c.id = m.company_id WHERE m.id = ?)sql";

// Must-have keywords come first, then the rest by id.
constexpr std::string_view UserKeywordsSql = "SELECT text FROM keywords ORDER BY is_must_have DESC, id";

constexpr std::string_view ContextSql = R"sql(
    SELECT description_text, description_source, context_status, decoded_json, updated_at
    FROM job_contexts WHERE job_match_id = ?)sql";

// A second store for the same job replaces every stored column, and updated_at takes the time of
// the new store.
constexpr std::string_view StoreSql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO UPDATE SET description_text = excluded.description_text,
        description_source = excluded.description_source, context_status = excluded.context_status,
        decoded_json = excluded.decoded_json, updated_at = excluded.updated_at)sql";

// A page that gave nothing leaves a stored description alone.
constexpr std::string_view StoreIfAbsentSql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO NOTHING)sql";

// Bad input yields fewer keywords or none rather than an error: malformed JSON or a non-array
// gives none, and '["rust", 3]' gives only "rust".
std::vector<std::string> keyword_list(std::string_view stored)
{
    std::vector<std::string> out;
    std::optional<nlohmann::json> parsed = util::parse_json(stored);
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

// The description, already plain text, stored with its status and decode against the job's keywords.
void store_description(
    const ApplyJob& job,
    const std::string& normalized,
    std::string_view source,
    std::string_view sql,
    db::Connection& conn)
{
    const std::vector<std::string> keywords = job_keywords(job, conn);
    const std::string status = priorities::status_of_normalized(normalized, keywords);
    const std::string decoded = priorities::stored_json(priorities::decode_normalized(normalized, keywords));
    // The positional values follow the order of the VALUES list in both store statements.
    db::execute(sql, {job.id, normalized, std::string(source), status, decoded}, conn);
}

} // namespace

std::optional<ApplyJob> find_job(std::int64_t job_id, db::Connection& conn)
{
    std::optional<db::Row> row = db::query_one(JobSql, {job_id}, conn);
    if (!row) {
        return std::nullopt;
    }
    ApplyJob job;
    // to_text renders NULL as "", so a match whose company row is absent from the LEFT JOIN gets
    // an empty company name.
    job.id = (*row)["id"].as_int();
    job.job_title = (*row)["job_title"].to_text();
    job.location = (*row)["location"].to_text();
    job.url = (*row)["url"].to_text();
    job.matched_keywords = (*row)["matched_keywords"].to_text();
    // track_status keeps NULL distinct from empty text.
    job.track_status = (*row)["track_status"].text_or_null();
    job.company = (*row)["company"].to_text();
    return job;
}

std::vector<std::string> job_keywords(const std::optional<ApplyJob>& job, db::Connection& conn)
{
    if (job) {
        // An empty or unparsable matched list falls back to all of the user's keywords.
        if (std::vector<std::string> matched = keyword_list(job->matched_keywords); !matched.empty()) {
            return matched;
        }
    }
    std::vector<std::string> out;
    for (const db::Row& row : db::query(UserKeywordsSql, {}, conn)) {
        if (row["text"].is_text()) {
            out.push_back(row["text"].as_text());
        }
    }
    return out;
}

JobContextRecord read_job_context(std::int64_t job_id, db::Connection& conn)
{
    JobContextRecord record;
    record.job_id = job_id;
    std::optional<db::Row> row = db::query_one(ContextSql, {job_id}, conn);
    if (!row) {
        // With no stored context, the status is computed as for an empty description. For a
        // missing job, find_job gives nullopt and the user's keywords are used.
        record.context_status = priorities::context_status("", job_keywords(find_job(job_id, conn), conn));
        record.description_source = std::string(SourceUnknown);
        record.decoded = priorities::empty_decode(record.context_status);
        return record;
    }
    const db::Row& stored = *row;
    // NULL columns fall back to "needs_paste" and SourceUnknown.
    record.context_status = stored["context_status"].is_null() ? "needs_paste" : stored["context_status"].to_text();
    record.description_source =
        stored["description_source"].is_null() ? std::string(SourceUnknown) : stored["description_source"].to_text();
    record.description_text = stored["description_text"].to_text();
    // A description of only white space counts as none.
    record.has_description = !util::trim(record.description_text).empty();
    record.decoded = priorities::safe_decode(stored["decoded_json"].to_text(), record.context_status);
    record.updated_at = stored["updated_at"].text_or_null();
    return record;
}

JobContextRecord paste_job_context(std::int64_t job_id, std::string_view text, db::Connection& conn)
{
    {
        db::Transaction tx(conn);
        std::optional<ApplyJob> job = find_job(job_id, conn);
        if (!job) {
            // Returning here leaves the transaction uncommitted, and nothing has been written.
            return read_job_context(job_id, conn);
        }
        store_description(*job, priorities::normalize_description(text), SourcePaste, StoreSql, conn);
        tx.commit();
    }
    return read_job_context(job_id, conn);
}

JobContextRecord refresh_job_context(
    std::int64_t job_id, fetch::Session& session, db::Connection& conn, const discovery::Resolver& resolver)
{
    std::optional<ApplyJob> job = find_job(job_id, conn);
    if (!job || util::trim(job->url).empty()) {
        return read_job_context(job_id, conn);
    }
    discovery::SafeGetOptions options;
    options.allowed_content_types = {"text/html", "application/xhtml+xml"};
    // The fetch runs outside any transaction, so the database is not held while the network
    // answers.
    auto page = discovery::safe_get(session, job->url, options, resolver);
    if (!page) {
        log::info(Logger, "posting page of job {} not fetched: {}", job_id, page.error().reason);
        return read_job_context(job_id, conn);
    }
    // A page outside the 2xx range leaves the stored context untouched.
    if (page->status_code < 200 || page->status_code > 299) {
        log::info(Logger, "posting page of job {} answered status {}", job_id, page->status_code);
        return read_job_context(job_id, conn);
    }
    // The page text is plain already: normalising it again as markup would drop text such as "List<T>".
    const std::string description = description_from_page(page->content);
    {
        // No transaction is held during the fetch; the job may have gone meanwhile.
        db::Transaction tx(conn);
        std::optional<ApplyJob> current = find_job(job_id, conn);
        if (!current) {
            return read_job_context(job_id, conn);
        }
        // An empty description is inserted only when no row exists, so a page that yields nothing
        // never erases an earlier paste or fetch.
        if (description.empty()) {
            store_description(*current, description, SourceUnknown, StoreIfAbsentSql, conn);
        } else {
            store_description(*current, description, SourceFetch, StoreSql, conn);
        }
        tx.commit();
    }
    return read_job_context(job_id, conn);
}

} // namespace huntloom::documents
