#pragma once

// Shared by the review sources only.

#include "engine/review/review_sessions.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace huntloom::review::detail {

// Runs fn(conn) inside a transaction on the connection (a savepoint when the caller has one open).
template <class Fn> decltype(auto) in_write(db::Connection& conn, Fn&& fn)
{
    return db::transaction(conn, [&]() -> decltype(auto) { return fn(conn); });
}

// Runs fn(conn) on the connection, without a transaction.
template <class Fn> decltype(auto) in_read(db::Connection& conn, Fn&& fn)
{
    return fn(conn);
}

[[nodiscard]] bool scoping_armed(db::Connection& conn);

// A stored session's status or size, and a stored batch's source; unknown text is a broken row.
[[nodiscard]] SessionStatus stored_session_status(const db::Value& stored);
[[nodiscard]] SessionSize stored_session_size(const db::Value& stored);
[[nodiscard]] BatchSource stored_batch_source(const db::Value& stored);

[[nodiscard]] std::optional<BatchRecord> load_batch(db::Connection& conn, std::int64_t batch_id, bool armed);
[[nodiscard]] std::optional<SessionRecord> load_session(db::Connection& conn, std::int64_t session_id, bool armed);
[[nodiscard]] std::optional<std::int64_t> active_session_id(db::Connection& conn);

// The batch owning the match by its discovered_run_id, without the gate; nullopt when the match or
// its batch is gone.
[[nodiscard]] std::optional<std::int64_t> batch_id_of_match(db::Connection& conn, std::int64_t match_id);

// Undecided members (gate applied, company joined) in the user's priority order.
[[nodiscard]] std::vector<RankedMember> ranked_members(db::Connection& conn, const BatchKey& batch, bool armed);
[[nodiscard]] std::vector<std::int64_t>
ordered_undecided_members(db::Connection& conn, const BatchKey& batch, bool armed);

// Items of the session whose match is live, undecided and visible.
[[nodiscard]] std::int64_t live_undecided_items(db::Connection& conn, std::int64_t session_id, bool armed);

// Completes the session when nothing undecided is left live; true when it is (now) completed.
bool complete_if_finished(db::Connection& conn, std::int64_t session_id, bool armed);

// Sets completed_at when the batch has nothing undecided left, clears it otherwise.
void refresh_batch_completion(db::Connection& conn, std::int64_t batch_id, bool armed);
void refresh_all(db::Connection& conn, bool armed);
void heal(db::Connection& conn, bool armed);

} // namespace huntloom::review::detail
