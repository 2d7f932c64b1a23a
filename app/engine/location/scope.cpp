/*
 * Keeps stored job_matches rows in step with the location settings. classify_stored_row is the
 * shared step: it recovers the title, evaluates the location through a GeoContext and writes the
 * title, the evidence and geo_status/geo_reason by id. run_backfill pages through rows whose
 * geo_status is null; once none remain, it sets the marker and prunes in one transaction.
 * BackfillRunner runs the backfill on its own thread, guarded by a process-wide flag.
 * save_location_and_reconcile stores new settings, reclassifies every row inside one transaction
 * and then prunes.
 */
#include "engine/location/scope.h"

#include "db/settings.h"
#include "engine/location/evidence.h"
#include "platform/system.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#if defined(__linux__) || defined(__APPLE__)
#endif

namespace huntloom::location {
namespace {

constexpr const char* Logger = "huntloom.geo";

// The columns classify_stored_row reads; each paging query appends its own WHERE, ORDER and LIMIT
// to this.
constexpr const char* RowColumns =
    "SELECT id, company_id, job_title, url, location, location_source, location_confidence FROM job_matches";

struct StoredPosting
{
    std::string title;
    std::string url;
    std::string location;
    std::string location_source;
    std::string location_confidence;
};

// Empty evidence is stored as NULL rather than as empty text.
db::Value text_or_null(const std::string& text)
{
    return text.empty() ? db::Value() : db::Value(text);
}

// A URL without a canonical form maps to the empty key, so two such URLs count as the same address
// in cleaned_title_taken.
std::string grouping_key(std::string_view url)
{
    return canonical_url(url).value_or(std::string());
}

// Whether another row of the company already holds the cleaned title at the same address.
bool cleaned_title_taken(db::Connection& conn, const db::Row& row, const StoredPosting& cleaned)
{
    // The query excludes the row itself by id, so a title that is unchanged or is the row's own
    // never blocks.
    std::string key = grouping_key(cleaned.url);
    for (const db::Row& other : db::query(
             "SELECT url FROM job_matches WHERE company_id = ? AND job_title = ? AND id <> ?",
             {row["company_id"], cleaned.title, row["id"]},
             conn)) {
        if (grouping_key(other["url"].to_text()) == key) {
            return true;
        }
    }
    return false;
}

// A function-local static shared by every BackfillRunner in the process, so two runners cannot run
// backfills at once.
std::atomic<bool>& backfill_running()
{
    static std::atomic<bool> running{false};
    return running;
}

} // namespace

bool is_armed(db::Connection& conn)
{
    // Accepts the marker stored either as the text "1" or as the integer 1. A missing or any other
    // value means not armed.
    nlohmann::json value = db::get_setting(BackfillMarkerKey, conn);
    return (value.is_string() && value.get<std::string>() == "1") ||
           (value.is_number_integer() && value.get<std::int64_t>() == 1);
}

bool classify_stored_row(const db::Row& row, const GeoContext& context, db::Connection& conn, bool only_unclassified)
{
    StoredPosting original{
        row["job_title"].to_text(),
        row["url"].to_text(),
        row["location"].to_text(),
        row["location_source"].to_text(),
        row["location_confidence"].to_text()};
    // Recovery works on a copy, so every field can be restored together.
    StoredPosting posting = original;
    try {
        apply_title_recovery(posting);
    } catch (const std::exception&) {
        posting = original; // an unreadable title keeps what the row had
    }
    // Undoes the whole recovery, location fields included, when the cleaned title would duplicate
    // another row of the same company at the same grouping address.
    if (posting.title != original.title && cleaned_title_taken(conn, row, posting)) {
        posting = original;
    }
    Eligibility verdict = evaluate_detailed(LocationEvidence{posting.location, posting.location_source}, context);
    // The location column is rewritten only when recovery changed it; otherwise the row's own
    // value, NULL or not, goes back unchanged.
    bool location_changed = posting.location != original.location;
    std::string sql =
        "UPDATE job_matches SET job_title = ?, location = ?, location_source = ?, location_confidence = ?,"
        " geo_status = ?, geo_reason = ? WHERE id = ?";
    // This clause leaves a row untouched if another writer classified it meanwhile; the update
    // then changes 0 rows and the call returns false.
    if (only_unclassified) {
        sql += " AND geo_status IS NULL";
    }
    std::int64_t changed = db::execute(
        sql,
        {posting.title,
         location_changed ? db::Value(posting.location) : row["location"],
         text_or_null(posting.location_source),
         text_or_null(posting.location_confidence),
         std::string(verdict.status),
         std::string(verdict.reason),
         row["id"]},
        conn);
    return changed > 0;
}

BackfillSummary run_backfill(
    db::Connection& conn, const ReviewSessionHealer& heal, const MetroTable& metros, const std::stop_token& stop)
{
    BackfillSummary summary;
    if (is_armed(conn)) {
        summary.armed = true;
        summary.already = true;
        return summary;
    }
    // Settings are read once per run and one GeoContext serves every row.
    GeoContext context(load_location_settings(conn), metros);
    std::string page_sql = std::string(RowColumns) + " WHERE geo_status IS NULL AND id > ? ORDER BY id LIMIT " +
                           std::to_string(ReclassifyPageSize);
    // Rows are taken in id order after the last one seen, so a row this pass cannot write (a
    // concurrent scan classified it first) never stalls the loop; a final look for null rows
    // decides whether the pass was clean.
    std::int64_t last_id = std::numeric_limits<std::int64_t>::min();
    // At most three passes. Each later pass starts again from the lowest id, so null rows behind
    // last_id are picked up. If no check comes out clean, the marker stays unset and the next
    // start retries.
    for (int pass = 0; pass < 3; ++pass) {
        while (true) {
            if (stop.stop_requested()) {
                return summary;
            }
            // One transaction per page, and stop is checked only between pages, so a stopped run
            // has committed every page it finished.
            db::Transaction tx(conn);
            db::Rows rows = db::query(page_sql, {last_id}, conn);
            if (rows.empty()) {
                break;
            }
            for (const db::Row& row : rows) {
                summary.classified += classify_stored_row(row, context, conn, true) ? 1 : 0;
                // last_id advances even for a row that was not written, so that row is not fetched
                // again in this pass.
                last_id = row["id"].as_int();
            }
            tx.commit();
        }
        if (!db::query_one("SELECT 1 FROM job_matches WHERE geo_status IS NULL LIMIT 1", {}, conn)) {
            // The marker and the pruning commit together, so scoping is never armed with stale
            // links left in place.
            db::Transaction tx(conn);
            db::set_setting(BackfillMarkerKey, "1", conn);
            summary.pruned = prune_incompatible_review_links(conn, heal);
            tx.commit();
            summary.armed = true;
            log::info(
                Logger,
                "geo backfill complete: {} rows classified, {} stale session links pruned",
                summary.classified,
                summary.pruned);
            return summary;
        }
        last_id = std::numeric_limits<std::int64_t>::min();
    }
    log::warning(Logger, "geo backfill left unclassified rows; it runs again at the next start");
    return summary;
}

BackfillRunner::BackfillRunner(ConnectionFactory factory, ReviewSessionHealer heal, const MetroTable& metros)
    : factory_(std::move(factory))
    , heal_(std::move(heal))
    , metros_(&metros)
{}

bool BackfillRunner::schedule()
{
    // exchange returns the old value. True means a run is active somewhere in the process, so this
    // refuses without touching thread_.
    if (backfill_running().exchange(true)) {
        return false;
    }
    // A previous run from this runner has already cleared the flag; joining here only waits for
    // its thread to finish exiting.
    if (thread_.joinable()) {
        thread_.join();
    }
    thread_ = std::jthread([this](const std::stop_token& stop) {
        platform::name_this_thread("geo-backfill");
        try {
            db::Connection conn = factory_();
            // The summary is stored on any normal return, including an early return on stop. An
            // exception leaves the previous summary in place.
            BackfillSummary summary = run_backfill(conn, heal_, *metros_, stop);
            std::lock_guard lock(mutex_);
            summary_ = summary;
        } catch (const std::exception& error) {
            log::error(Logger, "geo backfill failed: {}", error.what());
        } catch (...) {
            log::error(Logger, "geo backfill failed: unknown error");
        }
        // The flag is cleared on every path, including after an exception, so a later schedule can
        // start.
        backfill_running().store(false);
    });
    return true;
}

void BackfillRunner::wait()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<BackfillSummary> BackfillRunner::last_summary() const
{
    std::lock_guard lock(mutex_);
    return summary_;
}

std::int64_t prune_incompatible_review_links(db::Connection& conn, const ReviewSessionHealer& heal)
{
    // Only undecided rows (track_status NULL) with known, non-eligible geography lose their links.
    // Rows with null geo_status keep theirs.
    std::int64_t removed = db::execute(
        "DELETE FROM review_session_items WHERE job_match_id IN ("
        " SELECT id FROM job_matches"
        " WHERE track_status IS NULL AND geo_status IS NOT NULL AND geo_status <> 'eligible')",
        {},
        conn);
    // heal runs on the same connection after the delete, so it sees the sessions that the delete
    // emptied.
    if (heal) {
        heal(conn);
    }
    return removed;
}

ReconcileResult save_location_and_reconcile(
    const nlohmann::json& profile, const ReviewSessionHealer& heal, db::Connection& conn, const MetroTable& metros)
{
    // Everything here runs in one db::transaction: the settings write, every row update and the
    // prune take effect or roll back together.
    auto body = [&](db::Connection& c) {
        ReconcileResult result;
        LocationSettings settings = normalize_location_settings(profile);
        db::set_setting(LocationSettingKey, to_json(settings), c);
        GeoContext context(std::move(settings), metros);
        // No geo_status filter here, and only_unclassified is false, so every row is re-evaluated
        // against the new settings.
        std::string first_page = std::string(RowColumns) + " ORDER BY id LIMIT " + std::to_string(ReclassifyPageSize);
        std::string next_page =
            std::string(RowColumns) + " WHERE id > ? ORDER BY id LIMIT " + std::to_string(ReclassifyPageSize);
        std::optional<std::int64_t> last_id;
        while (true) {
            db::Rows rows = last_id ? db::query(next_page, {*last_id}, c) : db::query(first_page, {}, c);
            if (rows.empty()) {
                break;
            }
            for (const db::Row& row : rows) {
                // Counts only rows whose update statement changed at least one row.
                result.reclassified += classify_stored_row(row, context, c, false) ? 1 : 0;
                last_id = row["id"].as_int();
            }
        }
        result.session_items_removed = prune_incompatible_review_links(c, heal);
        return result;
    };
    return db::transaction(conn, [&] { return body(conn); });
}

} // namespace huntloom::location
