/*
 * Applies one company's fetch outcome to the database on the scan thread and folds it into the
 * run's checkpoint, counters and progress. commit_result first classifies the outcome as temporary
 * or unread and opens a transaction. It then hands off to apply_search or apply_board, or marks an
 * error when the fetch failed, and finally marks the company done and rewrites the checkpoint
 * before committing. Source health is written in a nested savepoint so its failures can be
 * absorbed. A failure that drops the outer transaction is rethrown, so a company is never marked
 * done without its postings.
 */
#include "engine/scan/commit.h"

#include "db/database.h"
#include "engine/discovery/confirmed_cache.h"
#include "engine/scan/scan.h"
#include "util/log.h"
#include "util/unicode.h"

#include <fmt/format.h>

namespace huntloom::scan {

namespace {

constexpr std::string_view Logger = "huntloom.scan";

bool is_failure_status(std::string_view status)
{
    // These url_status values mean the check failed: is_temporary treats them as temporary for
    // boards, and record_health forgets an auto-confirmed address when the failure is not
    // transient.
    return status == "error" || status == "blocked" || status == "not_found" || status == "unreadable";
}

void mark_error(db::Connection& conn, std::int64_t company_id)
{
    db::execute(
        "UPDATE companies SET url_status = 'error', last_checked = datetime('now') WHERE id = ?", {company_id}, conn);
}

std::string skipped_message(const Task& task, std::string_view kind)
{
    return fmt::format("Skipped {}: {}", task.company.name, kind);
}

// Remembers where a confident source was found so later scans go straight there; never over an
// address the user confirmed.
void auto_warm(db::Connection& conn, const Task& task, const discovery::DiscoveryResult& result)
{
    // Skips when the result, the task or the company already marks the address as user-confirmed,
    // or when there is no normalized name to key the cache by.
    if (util::casefold(result.verification_code) == "user_confirmed" || task.confirmed || task.company.url_confirmed ||
        task.company.normalized_name.empty()) {
        return;
    }
    // Prefers what this fetch found and falls back to the company's stored address and source.
    const std::string& url = !result.career_url.empty() ? result.career_url : task.company.career_url;
    if (url.empty()) {
        return;
    }
    const std::string& source = !result.ats_source.empty() ? result.ats_source : task.company.ats_source;
    discovery::cache_confirmed(task.company.normalized_name, url, source, discovery::OriginAuto, conn);
}

// Best-effort: a failure here is logged and the company's other writes stand.
void record_health(RunState& run, const Task& task, const discovery::DiscoveryResult& result)
{
    try {
        // The savepoint lets a health failure roll back only its own writes while the company's
        // outer transaction goes on.
        db::Transaction savepoint(run.conn);
        record_source_health(run.conn, task.company.id, result);
        if (result.confident()) {
            db::execute(
                "UPDATE company_source_health SET etag = NULLIF(?, ''), last_modified = NULLIF(?, ''),"
                " content_hash = NULLIF(?, '') WHERE company_id = ?",
                {result.etag, result.last_modified, result.content_hash, task.company.id},
                run.conn);
            auto_warm(run.conn, task, result);
        } else if (is_failure_status(result.url_status) && !result.is_transient()) {
            discovery::forget_auto_confirmed(task.company.normalized_name, run.conn);
        }
        savepoint.commit();
    } catch (const std::exception& error) {
        if (!run.conn.in_transaction()) {
            throw; // SQLite dropped the company's transaction: nothing after this may commit
        }
        log::warning(Logger, "source health of company {} not recorded: {}", task.company.id, error_kind(error));
    }
}

void apply_search(
    RunState& run, const Task& task, const FetchOutcome& outcome, StoreCounts& counts, std::string& message)
{
    const std::int64_t id = task.company.id;
    // A search source without credentials is marked needs_review and shows its message; no
    // postings are stored.
    if (outcome.no_creds) {
        db::execute(
            "UPDATE companies SET url_status = 'needs_review', last_checked = datetime('now') WHERE id = ?",
            {id},
            run.conn);
        ++run.counters.needs_review;
        message = outcome.message;
        return;
    }
    // Only last_checked changes, the status is left as it was, and the warning is logged once per
    // run.
    if (outcome.search_unavailable) {
        db::execute("UPDATE companies SET last_checked = datetime('now') WHERE id = ?", {id}, run.conn);
        if (!run.search_unavailable_logged) {
            run.search_unavailable_logged = true;
            log::warning(
                Logger,
                "the federal job search source is not available in this build; company {} gave no postings",
                id);
        }
        return;
    }
    db::execute(
        "UPDATE companies SET url_status = 'confident', last_checked = datetime('now') WHERE id = ?", {id}, run.conn);
    // The third field is true here and false in apply_board, telling search results apart from
    // board postings.
    StoreTarget target{id, task.company.ats_source, true};
    // The checkpoint's geo and title-match tallies are passed in for storing to update, so they
    // are written with this company's checkpoint in the same transaction.
    run.store.store(
        target,
        outcome.result.postings,
        run.checkpoint.geo,
        run.checkpoint.title_matches,
        run.collect_signals ? &run.signals : nullptr,
        counts);
}

void apply_board(RunState& run, const Task& task, const FetchOutcome& outcome, StoreCounts& counts)
{
    const discovery::DiscoveryResult& result = outcome.result;
    const std::int64_t id = task.company.id;
    // The company is labelled by what this fetch found: a pinned address stays the company's
    // address over a failed check, but the failure is not shown as found jobs.
    const std::string& status = result.checked_status();
    // An empty ats_source or career_url keeps the stored value through NULLIF and COALESCE, so a
    // fetch that found no address does not blank one.
    db::execute(
        "UPDATE companies SET url_status = ?, ats_source = COALESCE(NULLIF(?, ''), ats_source),"
        " career_url = COALESCE(NULLIF(?, ''), career_url), last_checked = datetime('now') WHERE id = ?",
        {status, result.ats_source, result.career_url, id},
        run.conn);
    if (!result.display_name.empty()) {
        // A display name replaces the company's name only when name_locked is 0.
        db::execute(
            "UPDATE companies SET name = ? WHERE id = ? AND name_locked = 0", {result.display_name, id}, run.conn);
    }
    if (status == "needs_review") {
        ++run.counters.needs_review;
    }
    // Health is recorded before the postings are stored; its own savepoint keeps an error there
    // from stopping the store.
    record_health(run, task, result);
    StoreTarget target{id, task.company.ats_source, false};
    run.store.store(
        target,
        result.postings,
        run.checkpoint.geo,
        run.checkpoint.title_matches,
        run.collect_signals ? &run.signals : nullptr,
        counts);
}

} // namespace

void set_run_tallies(ScanProgress& progress, const Checkpoint& checkpoint)
{
    const GeoTally& geo = checkpoint.geo;
    // Every posting the geo tally saw counts as read, with or without a title match; for example,
    // 5 eligible, 3 ineligible and 2 unresolved give 10.
    progress.postings_read = geo.eligible + geo.ineligible + geo.unresolved;
    progress.title_matches = checkpoint.title_matches.total();
    progress.outside_places = checkpoint.title_matches.ineligible;
    progress.location_unclear = checkpoint.title_matches.unresolved;
    progress.sources_unread = static_cast<std::int64_t>(checkpoint.unread.size());
}

bool is_temporary(const Task& task, const FetchOutcome& outcome)
{
    // Fetch errors, missing credentials and an unavailable search source are temporary for any
    // task kind; a failure status counts only for board tasks.
    if (!outcome.error.empty() || outcome.no_creds || outcome.search_unavailable) {
        return true;
    }
    return task.kind == TaskKind::board && is_failure_status(outcome.result.checked_status());
}

bool is_unread(const Task& task, const FetchOutcome& outcome)
{
    if (is_temporary(task, outcome)) {
        return true;
    }
    if (task.kind != TaskKind::board) {
        return false;
    }
    const discovery::DiscoveryResult& result = outcome.result;
    // A board that answered with an empty list was read; it just had nothing on it.
    const bool answered_empty = result.api_postings_found == 0;
    // A non-confident board is unread only when it has no postings and its API reported some; for
    // example, needs_review with no postings and api_postings_found 3 is unread, but
    // api_postings_found 0 is not.
    return result.checked_status() != "confident" && result.postings.empty() && !answered_empty;
}

bool commit_result(RunState& run, const Task& task, const FetchOutcome& outcome)
{
    // These two counters are bumped before the transaction opens, so they count the attempt even
    // if the commit later throws.
    ++(is_temporary(task, outcome) ? run.counters.sources_temporary : run.counters.sources_successful);
    if (is_unread(task, outcome)) {
        run.checkpoint.unread.insert(task.company.id);
    }

    StoreCounts counts;
    std::string message;
    // The verdict, the postings and the checkpoint entry are committed together, so on resume a
    // company is either recorded as done with its writes or not done at all.
    db::Transaction tx(run.conn);
    // A fetch error writes only the error status; no postings are touched.
    if (!outcome.error.empty()) {
        mark_error(run.conn, task.company.id);
        message = skipped_message(task, outcome.error);
    } else {
        try {
            if (task.kind == TaskKind::search) {
                apply_search(run, task, outcome, counts, message);
            } else {
                apply_board(run, task, outcome, counts);
            }
        } catch (const std::exception& error) {
            // When SQLite has rolled the company's transaction back by itself, marking it done
            // would lose its postings for good: the run fails instead and resumes from here.
            if (!run.conn.in_transaction()) {
                throw;
            }
            // What the company wrote before the failure stays; the run goes on.
            mark_error(run.conn, task.company.id);
            run.checkpoint.unread.insert(task.company.id);
            message = skipped_message(task, error_kind(error));
            log::warning(Logger, "company {} not stored: {}", task.company.id, error_kind(error));
        }
    }
    // Marking the company done even after a caught storage error keeps the run from fetching it
    // again on resume.
    run.checkpoint.done.insert(task.company.id);
    write_checkpoint(run.conn, run.checkpoint);
    tx.commit();

    // Store counts are added only after the commit returns.
    run.counters.jobs_found += counts.jobs;
    run.counters.live_new += counts.new_count;
    run.counters.live_strong += counts.strong_count;
    run.progress.update([&](ScanProgress& p) {
        p.current_company = task.company.name;
        p.checked = static_cast<std::int64_t>(run.checkpoint.done.size());
        p.jobs_found = run.counters.jobs_found;
        p.new_count = run.counters.live_new;
        p.needs_review_count = run.counters.needs_review;
        // An empty message leaves the previous company's message on the record.
        if (!message.empty()) {
            p.message = message;
        }
        set_run_tallies(p, run.checkpoint);
    });
    // True for a fetch error, a caught storage error or a search source without credentials; a
    // board that stores normally sets no message.
    return !message.empty();
}

} // namespace huntloom::scan
