#pragma once

// Keeps stored matches consistent with the user's places: the one-time first-start classification
// of old rows (the backfill, which arms location scoping), the full re-classification on every
// location save, and the pruning of review links that scoping made stale.

#include "db/database.h"
#include "engine/location/geo.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace huntloom::location {

inline constexpr const char* BackfillMarkerKey = "geo_backfill_done";
inline constexpr int ReclassifyPageSize = 500;

// Whether the backfill has completed (the marker is "1").
[[nodiscard]] bool is_armed(db::Connection& conn);

// How the review side completes an active session that pruning left without live members. The
// caller passes it in, so a server and a headless scan prune the same way.
using ReviewSessionHealer = std::function<void(db::Connection&)>;

struct BackfillSummary
{
    std::int64_t classified = 0;
    std::int64_t pruned = 0;
    bool armed = false;
    bool already = false;
};

// Re-evaluates one stored row (columns id, company_id, job_title, url, location, location_source,
// location_confidence) and writes its title, location evidence and geography by id; with
// `only_unclassified`, only while its geo_status is still null. Returns whether the row was written.
bool classify_stored_row(const db::Row& row, const GeoContext& context, db::Connection& conn, bool only_unclassified);

// Classifies every unclassified match in pages of 500 (one commit per page), then arms and prunes
// (healing through `heal`). A stop request ends it between pages without arming; the next run
// continues from the first null row.
BackfillSummary run_backfill(
    db::Connection& conn, const ReviewSessionHealer& heal, const MetroTable& metros, const std::stop_token& stop = {});

// Owns the "geo-backfill" thread. At most one backfill runs in the process at a time; destroying
// the runner asks a running backfill to stop and waits for it.
class BackfillRunner
{
public:
    using ConnectionFactory = std::function<db::Connection()>;

    // `metros` must outlive the runner.
    BackfillRunner(ConnectionFactory factory, ReviewSessionHealer heal, const MetroTable& metros);
    BackfillRunner(const BackfillRunner&) = delete;
    BackfillRunner& operator=(const BackfillRunner&) = delete;
    ~BackfillRunner() = default;

    // Starts the backfill unless one is already running in the process; false when refused.
    bool schedule();
    // Blocks until the scheduled run has ended.
    void wait();
    // The summary of the last run that finished cleanly.
    [[nodiscard]] std::optional<BackfillSummary> last_summary() const;

private:
    ConnectionFactory factory_;
    ReviewSessionHealer heal_;
    const MetroTable* metros_;
    mutable std::mutex mutex_;
    std::optional<BackfillSummary> summary_; // guarded by mutex_
    std::jthread thread_;                    // last: stops and joins before the rest goes
};

struct ReconcileResult
{
    std::int64_t reclassified = 0;
    std::int64_t session_items_removed = 0;
};

// Normalizes and stores the location settings and re-classifies every stored match against them,
// inside a transaction on the connection (a savepoint inside the caller's), then prunes. Never
// deletes a match and never writes a decision.
ReconcileResult save_location_and_reconcile(
    const nlohmann::json& profile, const ReviewSessionHealer& heal, db::Connection& conn, const MetroTable& metros);

// Deletes the review-session links of undecided matches whose geography is known and not eligible,
// then calls `heal` (when set) to complete an active session left without live members. Returns the
// number of links removed. Every caller (backfill, location save, the end of a scan) goes through here.
std::int64_t prune_incompatible_review_links(db::Connection& conn, const ReviewSessionHealer& heal);

} // namespace huntloom::location
