// The writing half of review batches and sessions: creating batches, starting, resizing, resuming
// and dismissing sessions, and keeping sessions and batches complete as decisions change.

#include "engine/review/review_sessions.h"

#include "engine/review/detail/review_internal.h"
#include "util/log.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace huntloom::review {

namespace {

using detail::in_write;

tl::unexpected<Error> not_found()
{
    return fail(ErrorKind::not_found, "not_found");
}

// The reason is one of the short codes the header documents, such as "batch_complete",
// "not_active" or "not_paused".
tl::unexpected<Error> conflict(std::string reason)
{
    return fail(ErrorKind::conflict, std::move(reason));
}

// The session as it now reads; it was found or written inside the same transaction.
Result<SessionRecord> answer(db::Connection& conn, std::int64_t session_id, bool armed)
{
    auto session = detail::load_session(conn, session_id, armed);
    if (!session) {
        return not_found();
    }
    return std::move(*session);
}

// already_active is true only when freeze_new_session finds that the batch's own session was
// already active, and nothing was written.
Result<StartedSession> started(db::Connection& conn, std::int64_t session_id, bool armed, bool already_active)
{
    return answer(conn, session_id, armed).map([&](SessionRecord session) {
        return StartedSession{std::move(session), already_active};
    });
}

// "30" and "60" limit the working set; "all" (nullopt) does not.
std::optional<std::int64_t> limit_of(SessionSize size)
{
    switch (size) {
    case SessionSize::thirty:
        return 30;
    case SessionSize::sixty:
        return 60;
    case SessionSize::all:
        break;
    }
    // Reached for SessionSize::all, which has no cap, and for any value outside the enum.
    return std::nullopt;
}

// SQL "IS NOT" is a null-safe comparison, so passing nullopt pauses every active session, while
// passing an id spares that one session.
void pause_active_except(db::Connection& conn, std::optional<std::int64_t> keep)
{
    db::execute(
        "UPDATE review_sessions SET status = 'paused', paused_at = datetime('now')"
        " WHERE status = 'active' AND id IS NOT ?",
        {keep},
        conn);
}

// Reactivates the session only if it is still paused. It is used to undo the pause that a start
// made when the session it started turns out to be finished at once.
void restore_active(db::Connection& conn, std::int64_t session_id)
{
    db::execute(
        "UPDATE review_sessions SET status = 'active', paused_at = NULL WHERE id = ? AND status = 'paused'",
        {session_id},
        conn);
}

// Activates a paused session after pausing any other; false when it was no longer paused.
bool activate_paused(db::Connection& conn, std::int64_t session_id)
{
    // Other sessions are paused first so that the activating UPDATE never meets a second active
    // row.
    pause_active_except(conn, session_id);
    // Succeeds only when a row changed. completed_at is cleared as well, so a reactivated session
    // carries no completion time.
    return db::execute(
               "UPDATE review_sessions SET status = 'active', paused_at = NULL, completed_at = NULL"
               " WHERE id = ? AND status = 'paused'",
               {session_id},
               conn) > 0;
}

// Positions run on from first_position. For example, ids {7, 9} with first_position 5 are stored
// at positions 5 and 6. resize_in passes highest_position + 1 so that new items follow the held
// ones.
void insert_items(
    db::Connection& conn, std::int64_t session_id, const std::vector<std::int64_t>& ids, std::int64_t first_position)
{
    std::vector<db::Params> rows;
    rows.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        rows.push_back({session_id, ids[i], first_position + static_cast<std::int64_t>(i)});
    }
    db::executemany(
        "INSERT INTO review_session_items (session_id, job_match_id, initial_position) VALUES (?, ?, ?)", rows, conn);
}

// Steps that may run twice when another writer activates a session between our pause and insert.
Result<StartedSession> freeze_new_session(db::Connection& conn, const BatchRecord& batch, SessionSize size, bool armed)
{
    std::optional<std::int64_t> limit = limit_of(size);
    // A constraint error on attempt 0 leads to one retry, which rereads the active session. Any
    // error on attempt 1 is rethrown.
    for (int attempt = 0;; ++attempt) {
        auto active = detail::active_session_id(conn);
        // If the active session already belongs to this batch, it is returned as is instead of
        // freezing a second session for the same batch.
        if (active) {
            auto session = detail::load_session(conn, *active, armed);
            if (session && session->batch_id == batch.id) {
                return started(conn, *active, armed, true);
            }
        }
        std::vector<std::int64_t> members = detail::ordered_undecided_members(conn, batch.key(), armed);
        if (members.empty()) {
            return conflict("batch_complete");
        }
        // Keeps the leading members in priority order. For example, 45 undecided members at size
        // thirty freeze the first 30.
        if (limit && static_cast<std::int64_t>(members.size()) > *limit) {
            members.resize(static_cast<std::size_t>(*limit));
        }
        std::int64_t session_id = 0;
        try {
            // Nothing in this attempt sticks unless commit() is reached after the pause, the
            // session insert and the item inserts.
            db::Transaction attempt_tx(conn);
            // Pauses every active session, including those of other batches. `active` was read
            // before this, so it can be restored below.
            pause_active_except(conn, std::nullopt);
            // Here the result of execute is taken as the new session's id. total_count freezes the
            // member count, for example 30, as the session's denominator.
            session_id = db::execute(
                "INSERT INTO review_sessions (batch_id, size_mode, total_count, status) VALUES (?, ?, ?, 'active')",
                {batch.id, std::string(name(size)), static_cast<std::int64_t>(members.size())},
                conn);
            insert_items(conn, session_id, members, 0);
            attempt_tx.commit();
        } catch (const db::Error& error) {
            if (!error.is_constraint() || attempt > 0) {
                throw;
            }
            log::warning("huntloom.review", "another session became active while batch {} was starting", batch.id);
            continue;
        }
        // If the fresh session has no live undecided item, it is left completed, the session
        // paused above is reactivated, and the start is refused.
        if (detail::complete_if_finished(conn, session_id, armed)) {
            if (active) {
                restore_active(conn, *active);
            }
            return conflict("batch_complete");
        }
        detail::refresh_batch_completion(conn, batch.id, armed);
        return started(conn, session_id, armed, false);
    }
}

// Step 3 of a start: the batch's own paused session is resumed while it has work left.
std::optional<Result<StartedSession>> resume_paused_of_batch(db::Connection& conn, std::int64_t batch_id, bool armed)
{
    auto paused = db::query_one(
        "SELECT id FROM review_sessions WHERE batch_id = ? AND status = 'paused'"
        " ORDER BY created_at DESC, id DESC LIMIT 1",
        {batch_id},
        conn);
    if (!paused) {
        return std::nullopt;
    }
    std::int64_t paused_id = (*paused)["id"].as_int();
    // A paused session with no live work left is completed, and the start then falls through to
    // freezing whatever the batch still has undecided.
    if (detail::live_undecided_items(conn, paused_id, armed) == 0) {
        detail::complete_if_finished(conn, paused_id, armed);
        return std::nullopt;
    }
    // Read before activation, because activate_paused pauses the incumbent and may need to undo
    // that.
    auto incumbent = detail::active_session_id(conn);
    if (!activate_paused(conn, paused_id)) {
        return std::nullopt;
    }
    // A conflict is returned only when an incumbent existed. Without one, a session completed here
    // is still answered as started.
    if (detail::complete_if_finished(conn, paused_id, armed) && incumbent) {
        restore_active(conn, *incumbent);
        return conflict("batch_complete");
    }
    detail::refresh_all(conn, armed);
    return started(conn, paused_id, armed, false);
}

// Snapshot of a session's items. `all` covers decided and undecided ids so resize never adds a
// duplicate. highest_position stays -1 for an empty session, so appended items then start at
// position 0.
struct HeldItems
{
    std::int64_t decided = 0;
    std::vector<std::int64_t> undecided; // in position order
    std::unordered_set<std::int64_t> all;
    std::int64_t highest_position = -1;
};

// The gate is not applied here, so items hidden by scoping still count as decided or undecided by
// their track_status alone.
HeldItems held_items(db::Connection& conn, std::int64_t session_id)
{
    HeldItems held;
    for (const db::Row& row : db::query(
             "SELECT i.job_match_id, i.initial_position, m.track_status FROM review_session_items i"
             " JOIN job_matches m ON m.id = i.job_match_id WHERE i.session_id = ? ORDER BY i.initial_position",
             {session_id},
             conn)) {
        std::int64_t id = row["job_match_id"].as_int();
        held.all.insert(id);
        held.highest_position = std::max(held.highest_position, row["initial_position"].as_int());
        if (row["track_status"].is_null()) {
            held.undecided.push_back(id);
        } else {
            ++held.decided;
        }
    }
    return held;
}

// Example: at sixty with 10 decided and 40 undecided, resizing to thirty gives wanted = 20 and
// drops the last 20 undecided. With 10 decided and 20 undecided, resizing to sixty gives wanted =
// 50 and appends up to 30 fresh members. When decided already reaches the limit, wanted is 0.
Result<SessionRecord> resize_in(db::Connection& conn, std::int64_t session_id, SessionSize size)
{
    std::optional<std::int64_t> limit = limit_of(size);
    bool armed = detail::scoping_armed(conn);
    auto stored = db::query_one("SELECT batch_id, status FROM review_sessions WHERE id = ?", {session_id}, conn);
    if (!stored) {
        return not_found();
    }
    // Either the stored status is not active or the conditional UPDATE changed no row. In both
    // cases size_mode stays as it was and the resize is refused.
    if (detail::stored_session_status((*stored)["status"]) != SessionStatus::active ||
        db::execute(
            "UPDATE review_sessions SET size_mode = ? WHERE id = ? AND status = 'active'",
            {std::string(name(size)), session_id},
            conn) == 0) {
        return conflict("not_active");
    }
    HeldItems held = held_items(conn, session_id);
    auto held_undecided = static_cast<std::int64_t>(held.undecided.size());
    std::int64_t wanted =
        limit ? std::max<std::int64_t>(0, *limit - held.decided) : std::numeric_limits<std::int64_t>::max();

    std::int64_t added = 0;
    std::int64_t removed = 0;
    // The "all" size always looks for fresh members. A capped size looks only when it needs more
    // than it holds. Equal counts change no items.
    if (!limit || wanted > held_undecided) {
        auto batch = detail::load_batch(conn, (*stored)["batch_id"].as_int(), armed);
        std::vector<std::int64_t> fresh;
        // Fresh members are taken in priority order. Held ids are skipped, and a capped size stops
        // at wanted - held_undecided new ids.
        for (std::int64_t id : detail::ordered_undecided_members(conn, batch->key(), armed)) {
            if (!held.all.contains(id) &&
                (!limit || static_cast<std::int64_t>(fresh.size()) < wanted - held_undecided)) {
                fresh.push_back(id);
            }
        }
        insert_items(conn, session_id, fresh, held.highest_position + 1);
        added = static_cast<std::int64_t>(fresh.size());
    } else if (wanted < held_undecided) {
        std::vector<db::Params> drop;
        // Drops the undecided items from index wanted onward, which are the last ones in position
        // order. Decided items are never removed.
        for (auto i = static_cast<std::size_t>(wanted); i < held.undecided.size(); ++i) {
            drop.push_back({session_id, held.undecided[i]});
        }
        removed =
            db::executemany("DELETE FROM review_session_items WHERE session_id = ? AND job_match_id = ?", drop, conn);
    }

    // Example: 10 decided + 40 undecided - 20 removed + 0 added gives a total of 30.
    std::int64_t total = held.decided + held_undecided - removed + added;
    // An empty session, for example "all" with nothing held or left to add, keeps its stored
    // total. heal then completes it if it is the active session.
    if (total < 1) {
        detail::heal(conn, armed);
        return answer(conn, session_id, armed);
    }
    db::execute("UPDATE review_sessions SET total_count = ? WHERE id = ?", {total, session_id}, conn);
    // A resize that drops every undecided item, for instance when wanted is 0, completes the
    // session here.
    detail::complete_if_finished(conn, session_id, armed);
    detail::refresh_all(conn, armed);
    return answer(conn, session_id, armed);
}

} // namespace

namespace detail {

// Returns true whenever no live undecided item is left, even when the session was already
// completed or is paused. A paused session that completes loses its paused_at.
bool complete_if_finished(db::Connection& conn, std::int64_t session_id, bool armed)
{
    if (live_undecided_items(conn, session_id, armed) > 0) {
        return false;
    }
    // An already completed session keeps its first completion time.
    db::execute(
        "UPDATE review_sessions SET status = 'completed', completed_at = datetime('now'), paused_at = NULL"
        " WHERE id = ? AND status <> 'completed'",
        {session_id},
        conn);
    return true;
}

// A batch that no longer exists is ignored. Only members that pass the eligibility gate count as
// undecided work.
void refresh_batch_completion(db::Connection& conn, std::int64_t batch_id, bool armed)
{
    auto batch = db::query_one("SELECT source_kind, run_id FROM review_batches WHERE id = ?", {batch_id}, conn);
    if (!batch) {
        return;
    }
    SqlFilter members =
        batch_member_filter({stored_batch_source((*batch)["source_kind"]), (*batch)["run_id"].int_or_null()}, "m");
    auto undecided = db::query_one(
        "SELECT COUNT(*) FROM job_matches m WHERE " + members.sql + " AND m.track_status IS NULL" +
            eligibility_fragment(armed, "m"),
        members.params,
        conn);
    // COUNT(*) always yields a row, so the dereference has one to read. Each branch's WHERE
    // condition keeps the first completion time and skips writes that would change nothing.
    if (undecided->at(0).as_int() == 0) {
        db::execute(
            "UPDATE review_batches SET completed_at = datetime('now') WHERE id = ? AND completed_at IS NULL",
            {batch_id},
            conn);
    } else {
        db::execute(
            "UPDATE review_batches SET completed_at = NULL WHERE id = ? AND completed_at IS NOT NULL",
            {batch_id},
            conn);
    }
}

// Runs one membership count per batch.
void refresh_all(db::Connection& conn, bool armed)
{
    for (const db::Row& row : db::query("SELECT id FROM review_batches", {}, conn)) {
        refresh_batch_completion(conn, row["id"].as_int(), armed);
    }
}

// Only the active session is checked. Paused sessions are completed only when
// resume_paused_of_batch reaches them.
void heal(db::Connection& conn, bool armed)
{
    if (auto active = active_session_id(conn)) {
        complete_if_finished(conn, *active, armed);
    }
    refresh_all(conn, armed);
}

} // namespace detail

// A run whose members all fail the gate, or that has no members, yields nothing and creates no
// batch.
std::optional<BatchRecord> ensure_batch_for_run(std::int64_t run_id, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) -> std::optional<BatchRecord> {
        bool armed = detail::scoping_armed(c);
        SqlFilter members = batch_member_filter({BatchSource::scan, run_id}, "m");
        auto counted = db::query_one(
            "SELECT COUNT(*) FROM job_matches m WHERE " + members.sql + eligibility_fragment(armed, "m"),
            members.params,
            c);
        std::int64_t count = counted->at(0).as_int();
        if (count == 0) {
            return std::nullopt;
        }
        // On a repeat call the OR IGNORE insert may add nothing, but the UPDATE below rewrites the
        // count either way. For example, run 12 gets the scan prefix followed by "12" as its
        // label.
        db::execute(
            "INSERT OR IGNORE INTO review_batches (run_id, label, source_kind, discovered_count)"
            " VALUES (?, ?, 'scan', ?)",
            {run_id, std::string(ScanBatchLabelPrefix) + std::to_string(run_id), count},
            c);
        db::execute("UPDATE review_batches SET discovered_count = ? WHERE run_id = ?", {count, run_id}, c);
        auto id = db::query_one("SELECT id FROM review_batches WHERE run_id = ?", {run_id}, c);
        return detail::load_batch(c, (*id)["id"].as_int(), armed);
    });
}

// Steps run in this order: check the batch exists, heal, resume the batch's paused session, then
// freeze a new session.
Result<StartedSession> start_session(std::int64_t batch_id, SessionSize size, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) -> Result<StartedSession> {
        bool armed = detail::scoping_armed(c);
        if (!db::query_one("SELECT id FROM review_batches WHERE id = ?", {batch_id}, c)) {
            return not_found();
        }
        // Healing first completes an emptied active session, so freeze_new_session cannot hand it
        // back as already active.
        detail::heal(c, armed);
        if (auto resumed = resume_paused_of_batch(c, batch_id, armed)) {
            return *resumed;
        }
        auto batch = detail::load_batch(c, batch_id, armed);
        return freeze_new_session(c, *batch, size, armed);
    });
}

Result<SessionRecord> resize_session(std::int64_t session_id, SessionSize size, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) { return resize_in(c, session_id, size); });
}

Result<SessionRecord> resume_session(std::int64_t session_id, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) -> Result<SessionRecord> {
        bool armed = detail::scoping_armed(c);
        auto stored = db::query_one("SELECT status FROM review_sessions WHERE id = ?", {session_id}, c);
        if (!stored) {
            return not_found();
        }
        SessionStatus status = detail::stored_session_status((*stored)["status"]);
        // An active session is answered without any writes. A completed session is refused as not
        // paused.
        if (status == SessionStatus::active) {
            return answer(c, session_id, armed);
        }
        if (status != SessionStatus::paused || !activate_paused(c, session_id)) {
            return conflict("not_paused");
        }
        // A session whose items were all decided while it was paused completes right after
        // activation.
        detail::complete_if_finished(c, session_id, armed);
        detail::refresh_all(c, armed);
        return answer(c, session_id, armed);
    });
}

Result<Dismissed> dismiss_remaining(std::int64_t session_id, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) -> Result<Dismissed> {
        bool armed = detail::scoping_armed(c);
        auto stored = db::query_one("SELECT batch_id, status FROM review_sessions WHERE id = ?", {session_id}, c);
        if (!stored) {
            return not_found();
        }
        if (detail::stored_session_status((*stored)["status"]) != SessionStatus::active) {
            return conflict("not_active");
        }
        // Only undecided items that pass the gate are rejected. dismissed_count is the number of
        // matches this UPDATE changed.
        std::int64_t dismissed = db::execute(
            "UPDATE job_matches SET track_status = 'rejected', pipeline_status = 'Rejected'"
            " WHERE id IN (SELECT job_match_id FROM review_session_items WHERE session_id = ?)"
            " AND track_status IS NULL" +
                eligibility_fragment(armed, ""),
            {session_id},
            c);
        std::int64_t batch_id = (*stored)["batch_id"].as_int();
        // The batch id was read before the update so that the batch's completion can be refreshed
        // and reloaded into the answer.
        detail::complete_if_finished(c, session_id, armed);
        detail::refresh_batch_completion(c, batch_id, armed);
        return answer(c, session_id, armed).map([&](SessionRecord session) {
            return Dismissed{std::move(session), detail::load_batch(c, batch_id, armed), dismissed};
        });
    });
}

void reconcile_batch_for_match(std::int64_t match_id, db::Connection& conn)
{
    in_write(conn, [&](db::Connection& c) {
        bool armed = detail::scoping_armed(c);
        auto match = db::query_one("SELECT track_status, geo_status FROM job_matches WHERE id = ?", {match_id}, c);
        if (!match) {
            return;
        }
        // A decision was written: the active session holding the match may now be finished.
        if (!(*match)["track_status"].is_null()) {
            auto holder = db::query_one(
                "SELECT s.id FROM review_sessions s JOIN review_session_items i ON i.session_id = s.id"
                " WHERE s.status = 'active' AND i.job_match_id = ?",
                {match_id},
                c);
            if (holder) {
                detail::complete_if_finished(c, (*holder)["id"].as_int(), armed);
            }
        } else if (!detail::active_session_id(c)) {
            auto visible = db::query_one(
                "SELECT id FROM job_matches WHERE id = ?" + eligibility_fragment(armed, ""), {match_id}, c);
            auto newest = db::query_one(
                "SELECT s.id FROM review_sessions s JOIN review_session_items i ON i.session_id = s.id"
                " WHERE s.status = 'completed' AND i.job_match_id = ? ORDER BY s.created_at DESC, s.id DESC LIMIT 1",
                {match_id},
                c);
            if (visible && newest) {
                db::execute(
                    "UPDATE review_sessions SET status = 'active', completed_at = NULL WHERE id = ?"
                    " AND status = 'completed'",
                    {(*newest)["id"]},
                    c);
            }
        }
        if (auto batch_id = detail::batch_id_of_match(c, match_id)) {
            detail::refresh_batch_completion(c, *batch_id, armed);
        }
    });
}

bool delete_match_and_reconcile(std::int64_t match_id, db::Connection& conn)
{
    return in_write(conn, [&](db::Connection& c) {
        bool armed = detail::scoping_armed(c);
        // The batch and the holding session are read before the delete, because the delete also
        // removes the match row and its session items.
        auto batch_id = detail::batch_id_of_match(c, match_id);
        auto holder = db::query_one(
            "SELECT s.id FROM review_sessions s JOIN review_session_items i ON i.session_id = s.id"
            " WHERE s.status = 'active' AND i.job_match_id = ?",
            {match_id},
            c);
        // When no row was deleted, no session or batch is touched.
        if (db::execute("DELETE FROM job_matches WHERE id = ?", {match_id}, c) == 0) {
            return false;
        }
        if (holder) {
            detail::complete_if_finished(c, (*holder)["id"].as_int(), armed);
        }
        if (batch_id) {
            detail::refresh_batch_completion(c, *batch_id, armed);
        }
        return true;
    });
}

void heal_emptied_active_session(db::Connection& conn)
{
    // The armed state is read inside the write, on the same connection that the heal uses.
    in_write(conn, [&](db::Connection& c) { detail::heal(c, detail::scoping_armed(c)); });
}

void refresh_all_batch_completion(db::Connection& conn)
{
    // Same pattern as the heal above: the armed state is read inside the write before every batch
    // is refreshed.
    in_write(conn, [&](db::Connection& c) { detail::refresh_all(c, detail::scoping_armed(c)); });
}

} // namespace huntloom::review
