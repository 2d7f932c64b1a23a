#pragma once

// Review batches and sessions. Every finished scan run becomes a batch of the matches it found
// (matches from before runs were recorded form the one "legacy" batch); a session freezes 30, 60
// or all of a batch's undecided matches as a working set with a fixed total. Decisions are never
// copied: job_matches.track_status is the one truth and every count is a live join back to it.
// Only the frozen items (with their order) and a session's total are stored.
//
// Every operation takes the connection last. A write runs in a transaction on it (a savepoint when
// the caller has one open, so nothing commits on its own). Refusals are Error values, never thrown.

#include "db/database.h"
#include "engine/priorities/ordering.h"
#include "util/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::review {

inline constexpr std::string_view LegacyBatchLabel = "Earlier matches";
inline constexpr std::string_view ScanBatchLabelPrefix = "Dig #";

// ---- The eligibility gate ----------------------------------------------------------------------

// The gate every ordinary read of matches applies. Once location scoping is armed a match is
// visible only when its geo_status is "eligible" or it carries a decision; before arming the gate
// adds nothing. The answer is "" or a fragment that begins with " AND (", to be appended to a WHERE
// clause that already holds a condition (use "WHERE 1=1" + fragment when there is none). `alias`
// qualifies the columns ("m" gives m.geo_status, m.track_status); empty leaves them bare. The
// fragment binds no parameters.
//
//   auto sql = "SELECT COUNT(*) FROM job_matches m WHERE m.company_id = ?" + eligibility_filter("m", conn);
[[nodiscard]] std::string eligibility_filter(std::string_view alias, db::Connection& conn);

// The same fragment for a known armed state (no database read).
[[nodiscard]] std::string eligibility_fragment(bool armed, std::string_view alias = "");

// ---- Closed sets -----------------------------------------------------------------------------------

// Where a batch's members come from: one finished scan run, or the matches from before runs were
// recorded. Stored in review_batches.source_kind by these names.
enum class BatchSource
{
    scan,
    legacy
};

// Derived on every read, never stored.
enum class BatchStatus
{
    active,
    waiting,
    completed
};

// Stored in review_sessions.status by these names.
enum class SessionStatus
{
    active,
    paused,
    completed
};

// How much of a batch a session freezes; stored in review_sessions.size_mode as "30", "60", "all".
enum class SessionSize
{
    thirty,
    sixty,
    all
};

[[nodiscard]] std::string_view name(BatchSource source);
[[nodiscard]] std::string_view name(BatchStatus status);
[[nodiscard]] std::string_view name(SessionStatus status);
[[nodiscard]] std::string_view name(SessionSize size);

// "30", "60" or "all"; anything else is an `invalid` error with reason "invalid_size".
[[nodiscard]] Result<SessionSize> parse_session_size(std::string_view text);

// ---- Batch membership ----------------------------------------------------------------------------

// What membership depends on: a scan batch owns the matches whose discovered_run_id is its run_id;
// the legacy batch owns those whose discovered_run_id is NULL.
struct BatchKey
{
    BatchSource source = BatchSource::scan;
    std::optional<std::int64_t> run_id;
};

struct SqlFilter
{
    std::string sql; // a condition without a leading AND, e.g. "m.discovered_run_id = ?"
    db::Params params;
};

// The one place membership is written.
[[nodiscard]] SqlFilter batch_member_filter(const BatchKey& batch, std::string_view alias = "");

// ---- Records -------------------------------------------------------------------------------------

struct BatchRecord
{
    std::int64_t id = 0;
    std::optional<std::int64_t> run_id;
    std::string label;
    BatchSource source_kind = BatchSource::scan;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::int64_t discovered_count = 0; // live: members passing the gate
    std::int64_t undecided_count = 0;  // live: of those, track_status NULL
    std::int64_t decided_count = 0;
    BatchStatus status = BatchStatus::waiting;
    std::optional<std::int64_t> paused_session_id;

    [[nodiscard]] BatchKey key() const { return {source_kind, run_id}; }
};

struct DecisionCounts
{
    std::int64_t saved = 0;    // track_status "interested"
    std::int64_t applied = 0;  // "applied"
    std::int64_t rejected = 0; // "rejected"
};

struct SessionRecord
{
    std::int64_t id = 0;
    std::int64_t batch_id = 0;
    SessionSize size_mode = SessionSize::thirty;
    SessionStatus status = SessionStatus::active;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::int64_t total_count = 0; // the frozen denominator
    std::int64_t decided_count = 0;
    std::int64_t remaining_count = 0;
    std::int64_t progress_percent = 0;
    DecisionCounts decision_counts;
    std::vector<std::int64_t> match_ids; // live items in initial_position order
};

// An undecided member of a batch at its place in the user's priority order.
struct RankedMember
{
    std::int64_t id = 0;
    int priority_rank = 0;
    std::vector<priorities::Reason> reasons;
};

// ---- Reads (never heal, never write) -------------------------------------------------------------

[[nodiscard]] std::optional<BatchRecord> get_batch(std::int64_t batch_id, db::Connection& conn);

// Every batch, newest first (created_at descending, then id descending).
[[nodiscard]] std::vector<BatchRecord> list_batches(db::Connection& conn);

// The batch a match belongs to: the legacy batch for a NULL discovered_run_id, else the batch of
// that run. Nothing when the match is gone, hidden by the eligibility gate, or its batch does not
// exist.
[[nodiscard]] std::optional<BatchRecord> batch_for_match(std::int64_t match_id, db::Connection& conn);

[[nodiscard]] std::optional<SessionRecord> get_session(std::int64_t session_id, db::Connection& conn);
[[nodiscard]] std::optional<SessionRecord> get_active_session(db::Connection& conn);

// The active session's item match ids in initial_position order (the retention exemption); empty
// when nothing is active.
[[nodiscard]] std::vector<std::int64_t> active_session_match_ids(db::Connection& conn);

// The ids a new session of this batch could freeze: members with track_status NULL, passing the
// gate, whose company exists. No order.
[[nodiscard]] std::vector<std::int64_t> undecided_member_ids(const BatchKey& batch, db::Connection& conn);

// The same members in the user's priority order, each with its rank and reasons.
[[nodiscard]] std::vector<RankedMember> ranked_undecided_members(const BatchKey& batch, db::Connection& conn);

// ---- Writes ----------------------------------------------------------------------------------------

// Creates (once) the batch of a finished run and refreshes its stored count. Nothing, and no batch,
// when the run discovered no match that passes the gate. Call it inside the transaction that marks
// the run done; calling it twice is harmless.
std::optional<BatchRecord> ensure_batch_for_run(std::int64_t run_id, db::Connection& conn);

// A session a start left active: a new or resumed one, or the batch's own already under review.
struct StartedSession
{
    SessionRecord session;
    bool already_active = false;
};

// Refusals: not_found (no such batch), conflict "batch_complete" (nothing undecided to freeze).
[[nodiscard]] Result<StartedSession> start_session(std::int64_t batch_id, SessionSize size, db::Connection& conn);
// Refusals: not_found, conflict "not_active".
[[nodiscard]] Result<SessionRecord> resize_session(std::int64_t session_id, SessionSize size, db::Connection& conn);
// An active session answers as it is. Refusals: not_found, conflict "not_paused".
[[nodiscard]] Result<SessionRecord> resume_session(std::int64_t session_id, db::Connection& conn);

struct Dismissed
{
    SessionRecord session;
    std::optional<BatchRecord> batch;
    std::int64_t dismissed_count = 0;
};

// Rejects every undecided, visible match of the active session, then completes it. Refusals:
// not_found, conflict "not_active".
[[nodiscard]] Result<Dismissed> dismiss_remaining(std::int64_t session_id, db::Connection& conn);

// Call after every write of track_status, on the writer's connection and inside its transaction:
// completes the active session holding the match when nothing undecided is left, reopens the
// newest completed session holding it when a decision was cleared and nothing is active, and
// refreshes the completion time of the match's batch. Nothing when the match is gone.
void reconcile_batch_for_match(std::int64_t match_id, db::Connection& conn);

// Deletes a match (its session items go by cascade), completes the active session that held it
// when nothing undecided is left, and refreshes its batch. false when the match does not exist.
// Totals never shrink.
bool delete_match_and_reconcile(std::int64_t match_id, db::Connection& conn);

// The heal step, for writers that remove matches or session items in bulk (company deletes, the
// retention purge, location pruning, the end of a scan, finished or stopped): completes the active
// session when nothing undecided is left live, then refreshes every batch's completion.
void heal_emptied_active_session(db::Connection& conn);

// Sets or clears each batch's cached completed_at from its live undecided count.
void refresh_all_batch_completion(db::Connection& conn);

} // namespace huntloom::review
