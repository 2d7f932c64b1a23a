#pragma once

// One scan run: visit every company in scope, fetch its postings on a worker pool, keep the ones
// that match, and store them from the single scan thread, one company per transaction together
// with the checkpoint, so a stopped, crashed or killed run resumes where it left off.

#include "util/clock.h"
#include "util/error.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::fetch {
class Session;
}
namespace huntloom::discovery {
class PageReader;
}
namespace huntloom::location {
class MetroTable;
}

namespace huntloom::scan {

class HostSlotTable;

enum class ScanStatus
{
    idle,
    running,
    done,
    stopped,
    failed
};

// The status's name ("idle", "stopped"), as logs and answers show it.
[[nodiscard]] std::string_view status_name(ScanStatus status);

// The live state of a run (also used by the source-health jobs).
struct ScanProgress
{
    ScanStatus status = ScanStatus::idle;
    std::int64_t total = 0;
    std::int64_t checked = 0;
    std::int64_t jobs_found = 0;
    std::int64_t new_count = 0;
    std::int64_t needs_review_count = 0;
    std::optional<std::int64_t> run_id;
    std::optional<std::string> token;
    std::string current_company;
    std::string message;
    std::string error;
    std::int64_t fixed = 0;
    // What the twelve fields above leave untold. The counts cover the whole run, also the part done
    // before a resume.
    std::vector<std::string> reading;  // companies being fetched now, in the order they started
    std::int64_t postings_read = 0;    // postings the sources returned
    std::int64_t title_matches = 0;    // of those, kept by title (a title match, or a search source's)
    std::int64_t outside_places = 0;   // title matches outside the user's places: never stored
    std::int64_t location_unclear = 0; // title matches without a usable location: stored undecided
    std::int64_t sources_unread = 0;   // companies whose postings could not be read
};

// Companies checked out of the total, in whole percent (0 before the total is known).
[[nodiscard]] std::int64_t percent(const ScanProgress& progress);

// A progress record shared between the thread that runs a scan and the threads that report on it.
// Every read and write goes through the lock, so a reader never sees a half-updated record.
class ProgressRecord
{
public:
    [[nodiscard]] ScanProgress snapshot() const;
    void replace(ScanProgress progress);
    void update(const std::function<void(ScanProgress&)>& change);

private:
    mutable std::mutex mutex_; // guards value_
    ScanProgress value_;
};

// Asked to stop: read between completed companies.
using StopEvent = std::atomic<bool>;

struct ScanOptions
{
    std::string trigger = "manual";      // "manual" or "scheduled", stored in runs
    bool resume = true;                  // continue a checkpointed run
    std::optional<std::int64_t> limit{}; // only the first N companies of the scope
    bool force = false;                  // discard the checkpoint and ignore snoozes
    const StopEvent* stop = nullptr;
    // Called on the scanning thread once the scan lock is held, before anything is read or written:
    // a caller that answers for the start (the scan routes) learns here that the run goes ahead.
    std::function<void()> on_locked{};
};

// What the scan needs from outside; tests pass a fake clock, fake sessions and a temporary database.
struct ScanEnvironment
{
    std::filesystem::path db_path; // the database file
    util::Clock* clock = nullptr;  // the real clock when null
    // Makes one fetching session per worker thread (fetch::create_session when empty).
    std::function<std::unique_ptr<fetch::Session>()> make_session;
    // How custom careers pages are read (the default reader when null).
    const discovery::PageReader* page_reader = nullptr;
    // Worker threads (the concurrency tunable when 0).
    int workers = 0;
    // The per-host company slots, shared with whatever else fetches in this process (a table of the
    // run's own when null).
    HostSlotTable* host_slots = nullptr;
    // The metro areas a place may widen to (the server's and the headless scan's are the shipped
    // table); with none, places match without metro widening.
    const location::MetroTable* metros = nullptr;
};

// Runs one scan and returns the progress record as it ended. The run holds the database's scan lock
// (engine/scan/scan_lock.h) from start to end; when another scan (in this process or another)
// holds it, nothing is read or written and a `conflict` error with the reason
// "another_scan_running" is returned. Errors outside the per-company steps (a database failure,
// for one, or a lock file that cannot be opened) propagate; the checkpoint of the last committed
// company stays.
[[nodiscard]] Result<ScanProgress>
run_scan(const ScanEnvironment& env, ProgressRecord& progress, const ScanOptions& options = {});

} // namespace huntloom::scan
