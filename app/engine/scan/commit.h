#pragma once

// Committing one fetched company on the scan thread: its verdict, its postings and the checkpoint
// entry land in one transaction, and the run's counters and live progress follow.

#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/scan/planning.h"
#include "engine/scan/store.h"
#include "engine/scan/workers.h"

#include <cstdint>
#include <vector>

namespace huntloom::db {
class Connection;
}

namespace huntloom::scan {

class ProgressRecord;
struct ScanProgress;

struct RunCounters
{
    std::int64_t jobs_found = 0;
    std::int64_t needs_review = 0;
    std::int64_t sources_successful = 0;
    std::int64_t sources_temporary = 0;
    std::int64_t live_new = 0;
    std::int64_t live_strong = 0;
};

// The state of a run that committing reads and changes; owned by the scan thread.
struct RunState
{
    db::Connection& conn;
    PostingStore& store;
    ProgressRecord& progress;
    Checkpoint checkpoint;
    RunCounters counters{};
    bool collect_signals = false;
    std::vector<PostingSignal> signals{};
    bool search_unavailable_logged = false;
};

// Whether an outcome counts as a temporary failure of its source (judged by what the check itself
// found, also where a pinned address is kept).
[[nodiscard]] bool is_temporary(const Task& task, const FetchOutcome& outcome);
// Whether the company's postings could not be read this time: a temporary failure, or a check that
// came back without a confident verdict and without postings (a board that answered with an empty
// list was read). A company whose postings could not be stored counts too; commit_result adds it.
[[nodiscard]] bool is_unread(const Task& task, const FetchOutcome& outcome);

// Copies the run's tallies kept in the checkpoint (postings, title matches by geography, unread
// sources) into the progress record.
void set_run_tallies(ScanProgress& progress, const Checkpoint& checkpoint);

// Applies the outcome, adds the company to the done set and writes the checkpoint, all in one
// transaction; then updates the counters and the progress record. True when the company left a
// message of its own on the record (skipped, or a search source without its credentials).
bool commit_result(RunState& run, const Task& task, const FetchOutcome& outcome);

} // namespace huntloom::scan
