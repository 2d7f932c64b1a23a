/*
 * Runs one scan. run_scan takes the database's scan lock. run_holding_lock then loads the
 * keywords, location settings and company scope, and either restores a checkpoint whose run row is
 * not done or opens a new run row. It plans the companies still due and hands them to fetch_all,
 * which keeps up to the worker count in flight on a pool and commits each completed outcome on
 * this thread through commit_result. If a stop is seen while tasks were never submitted, the run
 * ends as stopped and keeps its checkpoint. Otherwise finish_run stores the counts, report and run
 * row in one transaction and deletes the checkpoint. ProgressRecord is the locked state that every
 * step updates.
 */
#include "engine/scan/scan.h"

#include "companies/search_scope.h"
#include "db/database.h"
#include "db/purge.h"
#include "db/settings.h"
#include "engine/fetch/session.h"
#include "engine/fetch/tunables.h"
#include "engine/location/geo.h"
#include "engine/location/scope.h"
#include "engine/match/scan_keywords.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/commit.h"
#include "engine/scan/hooks.h"
#include "engine/scan/host_slots.h"
#include "engine/scan/planning.h"
#include "engine/scan/report.h"
#include "engine/scan/scan_lock.h"
#include "engine/scan/store.h"
#include "engine/scan/task_order.h"
#include "engine/scan/workers.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace huntloom::scan {

namespace {

constexpr std::string_view Logger = "huntloom.scan";
constexpr int DefaultRetentionDays = 30;

// A string setting comes back as its text and a null value as an empty string. Any other JSON
// value comes back as its dump, so a stored number 42 gives "42".
std::string setting_text(std::string_view key, db::Connection& conn)
{
    nlohmann::json value = db::get_setting(key, conn);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

int retention_days(db::Connection& conn)
{
    nlohmann::json value = db::get_setting("match_retention_days", conn);
    // Only an integer from 1 to 100000 is taken. Zero, a negative, a float or a string such as
    // "30" falls back to DefaultRetentionDays.
    if (value.is_number_integer() && value.get<std::int64_t>() > 0 && value.get<std::int64_t>() <= 100000) {
        return static_cast<int>(value.get<std::int64_t>());
    }
    return DefaultRetentionDays;
}

// Stops the rendering pool however the run ends.
struct RenderPoolScope
{
    RenderPoolScope() { start_rendered_page_pool(); }
    ~RenderPoolScope() { stop_rendered_page_pool(); }
    // Copying is deleted, so each start is paired with exactly one stop, even when an exception
    // leaves run_holding_lock.
    RenderPoolScope(const RenderPoolScope&) = delete;
    RenderPoolScope& operator=(const RenderPoolScope&) = delete;
};

// A checkpoint is only worth resuming while its run row is there to be finished.
std::optional<Checkpoint> resumable_checkpoint(db::Connection& conn)
{
    std::optional<Checkpoint> checkpoint = read_checkpoint(conn);
    // The query rejects a checkpoint whose run row is missing or already 'done'. The caller then
    // opens a new run instead.
    if (checkpoint &&
        !db::query_one("SELECT 1 FROM runs WHERE id = ? AND status <> 'done'", {checkpoint->run_id}, conn)) {
        log::warning(
            Logger, "scan checkpoint names run {} which cannot be resumed; starting a new run", checkpoint->run_id);
        return std::nullopt;
    }
    return checkpoint;
}

std::int64_t count_rows(db::Connection& conn, std::string_view sql)
{
    auto row = db::query_one(sql, {}, conn);
    // An absent row or a NULL first column counts as 0.
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

constexpr std::string_view NewCountSql = "SELECT COUNT(*) FROM job_matches WHERE is_new = 1";
// Strong means new with a score of 6 or more. This count is stored as strong_match_count.
constexpr std::string_view StrongCountSql = "SELECT COUNT(*) FROM job_matches WHERE is_new = 1 AND score >= 6";

// Undecided matches that are not eligible leave review once location scoping is armed; the heal
// step runs either way (pruning runs it itself).
void review_cleanup(db::Connection& conn)
{
    if (location::is_armed(conn)) {
        location::prune_incompatible_review_links(conn, heal_review_sessions);
    } else {
        heal_review_sessions(conn);
    }
}

std::int64_t new_run(db::Connection& conn, const std::string& trigger)
{
    // The run row is inserted in its own transaction, and the value db::execute returns for the
    // insert becomes the run id.
    std::int64_t run_id = db::transaction(
        conn, [&] { return db::execute("INSERT INTO runs (trigger, status) VALUES (?, 'running')", {trigger}, conn); });
    // Only a new run clears is_new. The new and strong counts therefore cover just this run's
    // matches. A resumed run keeps the marks made before the stop, which is why run_holding_lock
    // reseeds its live counters from the table.
    db::transaction(conn, [&] { db::execute("UPDATE job_matches SET is_new = 0 WHERE is_new <> 0", {}, conn); });
    return run_id;
}

struct Plan
{
    std::vector<Task> tasks;
    std::int64_t skipped = 0;
};

// Snoozed custom pages are skipped (and count as done); everything else not yet done is due.
Plan plan_run(
    db::Connection& conn, const std::vector<companies::ScopeCompany>& scope, Checkpoint& checkpoint, bool force)
{
    // force ignores snoozes by planning with an empty snoozed set.
    std::set<std::int64_t> snoozed = force ? std::set<std::int64_t>{} : snoozed_companies(conn);
    ConfirmedMap confirmed = read_confirmed_urls(conn);
    PriorMap priors = read_priors(conn);
    Plan plan;
    for (const companies::ScopeCompany& company : scope) {
        // Companies already done before a resume are left out and are not counted as skipped
        // again.
        if (checkpoint.done.contains(company.id)) {
            continue;
        }
        // A snoozed company that is_api_source reports as an API source is still fetched. Any
        // other snoozed company is marked done and counted, and the caller adds that count to
        // checkpoint.skipped.
        if (snoozed.contains(company.id) && !is_api_source(company, confirmed)) {
            checkpoint.done.insert(company.id);
            ++plan.skipped;
            continue;
        }
        plan.tasks.push_back(build_task(company, confirmed, priors));
    }
    return plan;
}

struct Fetched
{
    bool stopped = false;     // the stop event was seen
    bool unsubmitted = false; // and some task was never started
};

Fetched fetch_all(
    const ScanEnvironment& env,
    const ScanOptions& options,
    RunState& run,
    const std::vector<Task>& tasks,
    const SearchInputs& search)
{
    Fetched out;
    if (tasks.empty()) {
        return out;
    }
    // The worker count is env.workers if positive, otherwise fetch::Concurrency with a floor of 1.
    // It is then capped at the task count, so 3 tasks with 8 workers start 3.
    int workers = env.workers > 0 ? env.workers : std::max(1, fetch::Concurrency);
    workers = std::min<int>(workers, static_cast<int>(tasks.size()));
    auto make_session = env.make_session ? env.make_session : [] { return fetch::create_session(); };
    const discovery::PageReader* reader = env.page_reader;
    HostSlotTable own_slots;
    // Uses the borrowed table shared with other fetchers in this process, or a local one that
    // lives only for this call.
    HostSlotTable& slots = env.host_slots != nullptr ? *env.host_slots : own_slots;
    WorkerPool pool(
        workers, make_session, [&tasks, &search, reader, &slots](fetch::Session& session, std::size_t index) {
            return fetch_company(session, tasks[index], search, reader, slots);
        });

    // TaskOrder picks the next task with fetch::PerHostConcurrency in mind. Each completed task is
    // handed back through finished before another is taken.
    TaskOrder order(tasks, fetch::PerHostConcurrency);
    std::vector<std::size_t> in_flight; // in the order they were started
    auto submit = [&] {
        const std::size_t task = order.take();
        in_flight.push_back(task);
        pool.submit(task);
    };
    // The live line names the companies being read, unless a company just reported something.
    auto show_reading = [&](bool keep_message) {
        std::vector<std::string> names;
        names.reserve(in_flight.size());
        for (std::size_t task : in_flight) {
            names.push_back(tasks[task].company.name);
        }
        run.progress.update([&](ScanProgress& p) {
            if (!keep_message && !names.empty()) {
                p.message = reading_message(names);
            }
            p.reading = std::move(names);
        });
    };
    // Fill the pool up to the worker count before waiting for any result.
    while (!order.empty() && in_flight.size() < static_cast<std::size_t>(workers)) {
        submit();
    }
    show_reading(false);
    while (!in_flight.empty()) {
        bool reported = false;
        for (const FetchOutcome& outcome : pool.completed()) {
            std::erase(in_flight, outcome.task);
            order.finished(outcome.task);
            // commit_result is called before the `||`, so a committed outcome is never skipped by
            // short-circuiting. If any outcome in the batch reported, the live message is kept for
            // that round.
            reported = commit_result(run, tasks[outcome.task], outcome) || reported;
            // Once the stop is seen, out.stopped stays true. Outcomes already in flight are still
            // committed, but nothing new is submitted, and the loop drains the pool.
            if (out.stopped || (options.stop != nullptr && options.stop->load())) {
                out.stopped = true;
            } else if (!order.empty()) {
                submit();
            }
        }
        show_reading(reported);
    }
    // Only a stop that left tasks unsubmitted counts. A stop seen after the last submission lets
    // the run finish normally.
    out.unsubmitted = out.stopped && !order.empty();
    return out;
}

struct FinishInputs
{
    const std::vector<std::string>& active_titles;
    const location::LocationSettings& location;
    std::int64_t planned = 0;
};

// Steps after fetching: the authoritative counts, the report, the run row, the review batch,
// retention and the checkpoint's removal land in one transaction.
ScanProgress finish_run(db::Connection& conn, const ScanOptions& options, RunState& run, const FinishInputs& inputs)
{
    const std::int64_t run_id = run.checkpoint.run_id;
    // checked is the checkpoint's done set, so it includes snoozed companies and those done before
    // a resume.
    const std::int64_t checked = static_cast<std::int64_t>(run.checkpoint.done.size());
    const RunCounters& counters = run.counters;
    std::int64_t new_count = 0;
    UnreadSources unread;
    db::transaction(conn, [&] {
        new_count = count_rows(conn, NewCountSql);
        const std::int64_t strong = count_rows(conn, StrongCountSql);
        // The live counters only feed this log line; the stored and shown counts are the
        // authoritative ones from the table.
        if (new_count != counters.live_new || strong != counters.live_strong) {
            log::info(
                Logger,
                "scan tally reconciled: live=({},{}) authoritative=({},{})",
                counters.live_new,
                counters.live_strong,
                new_count,
                strong);
        }
        unread = unread_sources(conn, run.checkpoint.unread, checked);
        const std::string report = encode_report(
            {inputs.active_titles,
             inputs.location,
             inputs.planned,
             active_pack_names(conn),
             rendered_page_fallbacks(),
             run.checkpoint.geo,
             run.checkpoint.title_matches,
             unread});
        db::execute(
            "UPDATE runs SET status = 'done', finished_at = datetime('now'), companies_checked = ?, jobs_found = ?,"
            " new_count = ?, needs_review_count = ?, companies_planned = ?, sources_successful = ?,"
            " sources_temporary = ?, sources_skipped = ?, strong_match_count = ?, report_json = ? WHERE id = ?",
            {checked,
             counters.jobs_found,
             new_count,
             counters.needs_review,
             inputs.planned,
             counters.sources_successful,
             counters.sources_temporary,
             run.checkpoint.skipped,
             strong,
             report,
             run_id},
            conn);
        // A review batch is made only when the scope planned at least one company.
        if (inputs.planned > 0) {
            create_review_batch(conn, run_id);
        }
        db::execute(
            "INSERT INTO settings (key, value) VALUES ('last_run_at', datetime('now'))"
            " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            {},
            conn);
        db::purge_old_matches(retention_days(conn), conn);
        review_cleanup(conn);
        // The checkpoint is deleted in the same transaction that marks the row done, so a crash
        // leaves either a resumable run or a finished one.
        delete_checkpoint(conn);
    });

    // Posting signals are sent after the commit. Any std::exception is logged and dropped, so the
    // run still ends as done.
    if (!run.signals.empty()) {
        try {
            contribute_posting_signals(run.signals);
        } catch (const std::exception&) {
            log::info(Logger, "network ghost contribution skipped");
        }
    }
    const std::int64_t fallbacks = rendered_page_fallbacks();
    run.progress.update([&](ScanProgress& p) {
        p.status = ScanStatus::done;
        p.checked = checked;
        p.new_count = new_count;
        p.message = done_message(new_count, unread);
        p.reading.clear();
        set_run_tallies(p, run.checkpoint);
    });
    log::info(
        Logger,
        "scan done: trigger={} checked={} jobs={} new={} review={} pw_fallback={}",
        options.trigger,
        checked,
        counters.jobs_found,
        new_count,
        counters.needs_review,
        fallbacks);
    return run.progress.snapshot();
}

} // namespace

std::string_view status_name(ScanStatus status)
{
    switch (status) {
    case ScanStatus::idle:
        return "idle";
    case ScanStatus::running:
        return "running";
    case ScanStatus::done:
        return "done";
    case ScanStatus::stopped:
        return "stopped";
    case ScanStatus::failed:
        return "failed";
    }
    return "idle";
}

std::int64_t percent(const ScanProgress& progress)
{
    // Integer division rounds down: 7 checked of 9 gives 77. A zero total gives 0.
    return progress.total > 0 ? progress.checked * 100 / progress.total : 0;
}

ScanProgress ProgressRecord::snapshot() const
{
    std::lock_guard lock(mutex_);
    return value_;
}

void ProgressRecord::replace(ScanProgress progress)
{
    std::lock_guard lock(mutex_);
    value_ = std::move(progress);
}

// The change runs while the mutex is held. It must not call snapshot, replace or update on the
// same record, because std::mutex is not recursive.
void ProgressRecord::update(const std::function<void(ScanProgress&)>& change)
{
    std::lock_guard lock(mutex_);
    change(value_);
}

namespace {

// The run itself, once the scan lock is held.
ScanProgress run_holding_lock(const ScanEnvironment& env, ProgressRecord& progress, const ScanOptions& options)
{
    // Each run opens its own connection to the database file.
    db::Connection conn = db::connect(env.db_path);
    RenderPoolScope render_pool;

    const match::ScanKeywords keywords = match::load_scan_keywords(conn);
    const location::LocationSettings location_settings = location::load_location_settings(conn);
    std::vector<companies::ScopeCompany> scope = companies::effective_companies(conn);
    if (options.limit) {
        // A negative limit is clamped to 0 and empties the scope. A limit above the scope size
        // leaves the scope unchanged.
        scope.resize(std::min(scope.size(), static_cast<std::size_t>(std::max<std::int64_t>(*options.limit, 0))));
    }
    SearchInputs search{
        keywords.title_keywords,
        location_settings.cities,
        location_settings.mode,
        setting_text("usajobs_email", conn),
        setting_text("usajobs_api_key", conn)};
    prepare_for_storing(conn);

    if (options.force) {
        // force deletes the checkpoint first, so a forced run never resumes even when resume is
        // set.
        db::transaction(conn, [&] { delete_checkpoint(conn); });
    }
    std::optional<Checkpoint> restored = options.resume && !options.force ? resumable_checkpoint(conn) : std::nullopt;
    const bool resuming = restored.has_value();
    Checkpoint checkpoint = restored.value_or(Checkpoint{});
    if (!resuming) {
        checkpoint.run_id = new_run(conn, options.trigger);
    }

    const match::PostingMatcher matcher(match::scan_matcher_setup(keywords));
    const location::MetroTable no_metros;
    const location::GeoContext geo(location_settings, env.metros != nullptr ? *env.metros : no_metros);
    PostingStore store(conn, matcher, geo, checkpoint.run_id);
    // The checkpoint is moved into run. From here on, only run.checkpoint holds it.
    RunState run{conn, store, progress, std::move(checkpoint)};
    run.collect_signals = posting_signals_wanted(conn);
    reset_rendered_page_fallbacks();
    // A resumed run starts its live counters from the matches already marked new before the stop.
    if (resuming) {
        run.counters.live_new = count_rows(conn, NewCountSql);
        run.counters.live_strong = count_rows(conn, StrongCountSql);
    }
    progress.update([&](ScanProgress& p) {
        p.status = ScanStatus::running;
        p.run_id = run.checkpoint.run_id;
        p.total = static_cast<std::int64_t>(scope.size());
        p.checked = static_cast<std::int64_t>(run.checkpoint.done.size());
        p.jobs_found = 0;
        p.new_count = run.counters.live_new;
        p.needs_review_count = 0;
        p.error.clear();
        p.reading.clear();
        set_run_tallies(p, run.checkpoint);
    });

    // Planning can mark snoozed companies done. Writing the checkpoint now keeps those skips if
    // the run later crashes.
    Plan plan = plan_run(conn, scope, run.checkpoint, options.force);
    if (plan.skipped > 0) {
        run.checkpoint.skipped += plan.skipped;
        db::transaction(conn, [&] { write_checkpoint(conn, run.checkpoint); });
        progress.update([&](ScanProgress& p) { p.checked = static_cast<std::int64_t>(run.checkpoint.done.size()); });
    }

    Fetched fetched = fetch_all(env, options, run, plan.tasks, search);
    // A stopped run leaves its row 'running' and its checkpoint in place, so the next resuming run
    // picks up from there.
    if (fetched.unsubmitted) {
        db::transaction(conn, [&] { review_cleanup(conn); });
        log::info(Logger, "scan stopped: run={} checked={}", run.checkpoint.run_id, run.checkpoint.done.size());
        progress.update([](ScanProgress& p) {
            p.status = ScanStatus::stopped;
            p.message = "Scan stopped.";
            p.reading.clear();
        });
        return progress.snapshot();
    }

    // planned is the size of the scope after the limit, not the number of tasks still due.
    return finish_run(
        conn, options, run, {keywords.title_keywords, location_settings, static_cast<std::int64_t>(scope.size())});
}

} // namespace

Result<ScanProgress> run_scan(const ScanEnvironment& env, ProgressRecord& progress, const ScanOptions& options)
{
    // The lock is held in this frame while run_holding_lock runs.
    auto lock = try_lock_scan(env.db_path);
    if (!lock) {
        // Without the lock a scan in another process could share the checkpoint.
        throw std::runtime_error("the scan lock cannot be taken: " + lock.error().message);
    }
    // An empty optional means another scan holds the lock, so nothing is read or written.
    if (!lock->has_value()) {
        log::info(Logger, "scan not started: another scan holds this database's scan lock");
        return fail(ErrorKind::conflict, "another_scan_running", "Another scan is running on this database.");
    }
    // on_locked runs after the lock is taken and before the database is opened.
    if (options.on_locked) {
        options.on_locked();
    }
    return run_holding_lock(env, progress, options);
}

} // namespace huntloom::scan
