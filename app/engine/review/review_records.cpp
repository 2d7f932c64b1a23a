// The reading half of review batches and sessions: the eligibility gate, batch membership, live
// counts and the records.

#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"
#include "engine/review/detail/review_internal.h"
#include "engine/review/review_sessions.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <utility>

namespace huntloom::review {

namespace {

std::string column(std::string_view alias, std::string_view name)
{
    // With an alias the column is qualified, otherwise it stays bare: ("m", "geo_status") gives
    // "m.geo_status", and ("", "geo_status") gives "geo_status".
    return alias.empty() ? std::string(name) : std::string(alias) + "." + std::string(name);
}

// The stored keyword list as the results list decodes it: anything but an array of strings
// degrades to what can be read (non-strings dropped, unreadable text gives an empty list).
std::vector<std::string> decode_keywords(const db::Value& stored)
{
    std::vector<std::string> out;
    // A non-text value such as null or a number gives an empty list without any parsing.
    if (!stored.is_text()) {
        return out;
    }
    auto parsed = util::parse_json(stored.as_text());
    if (!parsed || !parsed->is_array()) {
        return out;
    }
    for (const auto& item : *parsed) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

// A stored number of either type; text and null read as none.
std::optional<double> number_of(const db::Value& value)
{
    // Integer columns are widened to double, so a salary stored as 50000 reads as 50000.0.
    if (value.is_int() || value.is_real()) {
        return value.as_real();
    }
    return std::nullopt;
}

template <class Enum, std::size_t N>
Enum parse_stored(const std::array<std::pair<Enum, std::string_view>, N>& names, const db::Value& stored)
{
    // Matching is exact and case-sensitive, so "Active" throws like any other unknown text.
    std::string text = stored.to_text();
    for (const auto& [value, spelled] : names) {
        if (spelled == text) {
            return value;
        }
    }
    // The schema's CHECK constraints allow only the listed names.
    throw std::logic_error("review: unexpected stored value");
}

template <class Enum, std::size_t N>
std::string_view name_in(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value)
{
    for (const auto& [candidate, spelled] : names) {
        if (candidate == value) {
            return spelled;
        }
    }
    // An enum value that is not in the table gives an empty view.
    return {};
}

// Each table holds both the spelling that name() returns and the only texts parse_stored accepts,
// so an enum value without an entry reads as a broken row.
constexpr std::array<std::pair<BatchSource, std::string_view>, 2> SourceNames{{
    {BatchSource::scan, "scan"},
    {BatchSource::legacy, "legacy"},
}};
constexpr std::array<std::pair<BatchStatus, std::string_view>, 3> BatchStatusNames{{
    {BatchStatus::active, "active"},
    {BatchStatus::waiting, "waiting"},
    {BatchStatus::completed, "completed"},
}};
constexpr std::array<std::pair<SessionStatus, std::string_view>, 3> SessionStatusNames{{
    {SessionStatus::active, "active"},
    {SessionStatus::paused, "paused"},
    {SessionStatus::completed, "completed"},
}};
// The sizes are spelled as the text "30" and "60", so parse_session_size("30") gives thirty, and
// "thirty" is invalid.
constexpr std::array<std::pair<SessionSize, std::string_view>, 3> SizeNames{{
    {SessionSize::thirty, "30"},
    {SessionSize::sixty, "60"},
    {SessionSize::all, "all"},
}};

BatchRecord build_batch(const db::Row& row, db::Connection& conn, bool armed, std::optional<std::int64_t> active_batch)
{
    BatchRecord batch;
    batch.id = row["id"].as_int();
    batch.run_id = row["run_id"].int_or_null();
    batch.label = row["label"].to_text();
    batch.source_kind = detail::stored_batch_source(row["source_kind"]);
    batch.created_at = row["created_at"].to_text();
    batch.completed_at = row["completed_at"].text_or_null();

    // Counts come live from job_matches, not from stored columns. Members are found by the batch's
    // run filter and then narrowed by the eligibility gate, so an armed scope keeps ineligible
    // undecided matches out of both totals.
    SqlFilter members = batch_member_filter(batch.key(), "m");
    // SUM over the boolean IS NULL counts undecided rows, and COALESCE turns the NULL sum of a
    // batch with no members into 0.
    auto counts = db::query_one(
        "SELECT COUNT(*) AS total, COALESCE(SUM(m.track_status IS NULL), 0) AS undecided FROM job_matches m WHERE " +
            members.sql + eligibility_fragment(armed, "m"),
        members.params,
        conn);
    batch.discovered_count = (*counts)["total"].as_int();
    batch.undecided_count = (*counts)["undecided"].as_int();
    // Derived from the two counts: 12 members with 5 undecided give 7 decided.
    batch.decided_count = batch.discovered_count - batch.undecided_count;

    // Of several paused sessions, only the newest by created_at, then id, is reported.
    auto paused = db::query_one(
        "SELECT id FROM review_sessions WHERE batch_id = ? AND status = 'paused'"
        " ORDER BY created_at DESC, id DESC LIMIT 1",
        {batch.id},
        conn);
    batch.paused_session_id = paused ? std::optional<std::int64_t>((*paused)["id"].as_int()) : std::nullopt;

    // Status is derived, not read. The batch of the active session is active even with nothing
    // undecided; otherwise zero undecided means completed, and anything more means waiting. The
    // stored completed_at is reported as is and is not used here.
    if (active_batch && *active_batch == batch.id) {
        batch.status = BatchStatus::active;
    } else if (batch.undecided_count == 0) {
        batch.status = BatchStatus::completed;
    } else {
        batch.status = BatchStatus::waiting;
    }
    return batch;
}

std::optional<std::int64_t> active_batch_id(db::Connection& conn)
{
    // nullopt when no session has status 'active'.
    auto row = db::query_one("SELECT batch_id FROM review_sessions WHERE status = 'active' LIMIT 1", {}, conn);
    return row ? std::optional<std::int64_t>((*row)["batch_id"].as_int()) : std::nullopt;
}

// Shared head of the batch queries, so load_batch and list_batches select the columns build_batch
// reads.
constexpr const char* BatchColumns =
    "SELECT id, run_id, label, source_kind, created_at, completed_at FROM review_batches";

} // namespace

std::string_view name(BatchSource source)
{
    // Each name() returns the stored spelling, or an empty view for a value missing from its
    // table.
    return name_in(SourceNames, source);
}

std::string_view name(BatchStatus status)
{
    return name_in(BatchStatusNames, status);
}

std::string_view name(SessionStatus status)
{
    return name_in(SessionStatusNames, status);
}

std::string_view name(SessionSize size)
{
    return name_in(SizeNames, size);
}

// Unlike a stored value, unknown text from a caller is an invalid error, not a thrown logic_error.
Result<SessionSize> parse_session_size(std::string_view text)
{
    for (const auto& [size, spelled] : SizeNames) {
        if (spelled == text) {
            return size;
        }
    }
    return fail(ErrorKind::invalid, "invalid_size");
}

// Unarmed, there is no restriction. Armed, a match stays visible when geo_status is 'eligible' or
// when it already has a track_status, so a decided match is still counted after leaving the scope.
// The fragment begins with " AND", so it must follow a WHERE condition; armed with alias m it
// reads " AND (m.geo_status = 'eligible' OR m.track_status IS NOT NULL)".
std::string eligibility_fragment(bool armed, std::string_view alias)
{
    if (!armed) {
        return "";
    }
    return " AND (" + column(alias, "geo_status") + " = 'eligible' OR " + column(alias, "track_status") +
           " IS NOT NULL)";
}

std::string eligibility_filter(std::string_view alias, db::Connection& conn)
{
    // The armed state is read from the connection on each call.
    return eligibility_fragment(location::is_armed(conn), alias);
}

SqlFilter batch_member_filter(const BatchKey& batch, std::string_view alias)
{
    // A legacy batch, or any batch without a run id, takes the matches that have no discovered
    // run. A scan batch takes the matches discovered by its run, with the id bound as a parameter.
    if (batch.source == BatchSource::legacy || !batch.run_id) {
        return {column(alias, "discovered_run_id") + " IS NULL", {}};
    }
    return {column(alias, "discovered_run_id") + " = ?", {*batch.run_id}};
}

namespace detail {

bool scoping_armed(db::Connection& conn)
{
    return location::is_armed(conn);
}

SessionStatus stored_session_status(const db::Value& stored)
{
    return parse_stored(SessionStatusNames, stored);
}

SessionSize stored_session_size(const db::Value& stored)
{
    return parse_stored(SizeNames, stored);
}

BatchSource stored_batch_source(const db::Value& stored)
{
    return parse_stored(SourceNames, stored);
}

std::optional<BatchRecord> load_batch(db::Connection& conn, std::int64_t batch_id, bool armed)
{
    auto row = db::query_one(std::string(BatchColumns) + " WHERE id = ?", {batch_id}, conn);
    if (!row) {
        return std::nullopt;
    }
    // The active batch is looked up on each call, so the derived status follows the current active
    // session.
    return build_batch(*row, conn, armed, active_batch_id(conn));
}

std::optional<std::int64_t> active_session_id(db::Connection& conn)
{
    auto row = db::query_one("SELECT id FROM review_sessions WHERE status = 'active' LIMIT 1", {}, conn);
    return row ? std::optional<std::int64_t>((*row)["id"].as_int()) : std::nullopt;
}

std::optional<SessionRecord> load_session(db::Connection& conn, std::int64_t session_id, bool armed)
{
    auto row = db::query_one(
        "SELECT id, batch_id, size_mode, status, created_at, completed_at, total_count FROM review_sessions"
        " WHERE id = ?",
        {session_id},
        conn);
    if (!row) {
        return std::nullopt;
    }
    SessionRecord session;
    session.id = (*row)["id"].as_int();
    session.batch_id = (*row)["batch_id"].as_int();
    session.size_mode = stored_session_size((*row)["size_mode"]);
    session.status = stored_session_status((*row)["status"]);
    session.created_at = (*row)["created_at"].to_text();
    session.completed_at = (*row)["completed_at"].text_or_null();
    session.total_count = (*row)["total_count"].as_int();

    // Items whose match fails the gate are left out of match_ids and of every count. Items whose
    // match row is gone drop out through the join.
    db::Rows items = db::query(
        "SELECT i.job_match_id, m.track_status FROM review_session_items i"
        " JOIN job_matches m ON m.id = i.job_match_id WHERE i.session_id = ?" +
            eligibility_fragment(armed, "m") + " ORDER BY i.initial_position",
        {session_id},
        conn);
    for (const db::Row& item : items) {
        session.match_ids.push_back(item["job_match_id"].as_int());
        auto status = item["track_status"].text_or_null();
        if (!status) {
            continue;
        }
        ++session.decided_count;
        // The stored 'interested' counts as saved. Any other non-null status counts as decided but
        // falls in none of the three buckets.
        if (*status == "interested") {
            ++session.decision_counts.saved;
        } else if (*status == "applied") {
            ++session.decision_counts.applied;
        } else if (*status == "rejected") {
            ++session.decision_counts.rejected;
        }
    }
    auto live = static_cast<std::int64_t>(session.match_ids.size());
    // Remaining is the live items minus the decided ones among them.
    session.remaining_count = live - session.decided_count;
    // A completed session shows 100 however many items were decided. Otherwise the decided live
    // items are divided by the total_count stored in the row, with integer division, so 7 of 30
    // gives 23. A zero total leaves progress_percent unset here.
    if (session.status == SessionStatus::completed) {
        session.progress_percent = 100;
    } else if (session.total_count > 0) {
        session.progress_percent = session.decided_count * 100 / session.total_count;
    }
    return session;
}

std::optional<std::int64_t> batch_id_of_match(db::Connection& conn, std::int64_t match_id)
{
    // A match with no discovered run joins the legacy batch; any other match joins the batch with
    // the same run id. No gate is applied, and only the first joined row is used.
    auto row = db::query_one(
        "SELECT b.id FROM job_matches m JOIN review_batches b"
        " ON (m.discovered_run_id IS NULL AND b.source_kind = 'legacy') OR b.run_id = m.discovered_run_id"
        " WHERE m.id = ?",
        {match_id},
        conn);
    return row ? std::optional<std::int64_t>((*row)["id"].as_int()) : std::nullopt;
}

std::vector<RankedMember> ranked_members(db::Connection& conn, const BatchKey& batch, bool armed)
{
    SqlFilter members = batch_member_filter(batch, "m");
    // The inner join with companies means a match whose company row is missing is not ranked.
    db::Rows rows = db::query(
        "SELECT m.id, m.job_title, m.score, m.first_seen, m.is_new, m.salary_min, m.company_id, c.name AS company,"
        " m.matched_keywords FROM job_matches m JOIN companies c ON c.id = m.company_id WHERE " +
            members.sql + " AND m.track_status IS NULL" + eligibility_fragment(armed, "m"),
        members.params,
        conn);
    std::vector<priorities::OrderItem> items;
    items.reserve(rows.size());
    for (const db::Row& row : rows) {
        priorities::OrderItem item;
        item.id = row["id"].as_int();
        item.facts.company_id = row["company_id"].as_int();
        item.facts.company = row["company"].to_text();
        item.facts.job_title = row["job_title"].to_text();
        // Facts are read leniently: a non-numeric score becomes 0, a non-text first_seen becomes
        // none, and is_new is true only for a nonzero integer.
        item.facts.matched_keywords = decode_keywords(row["matched_keywords"]);
        item.facts.salary_min = number_of(row["salary_min"]);
        item.score = number_of(row["score"]).value_or(0.0);
        item.first_seen = row["first_seen"].is_text() ? std::optional(row["first_seen"].as_text()) : std::nullopt;
        item.is_new = row["is_new"].is_int() && row["is_new"].as_int() != 0;
        items.push_back(std::move(item));
    }
    std::vector<RankedMember> ranked;
    ranked.reserve(items.size());
    // order_matches returns positions into items, and placed.index maps each one back to its match
    // id. The reasons are moved out because placed is not used again.
    for (auto& placed : priorities::order_matches(items, priorities::list_priorities(conn))) {
        ranked.push_back(RankedMember{items[placed.index].id, placed.priority_rank, std::move(placed.reasons)});
    }
    return ranked;
}

std::vector<std::int64_t> ordered_undecided_members(db::Connection& conn, const BatchKey& batch, bool armed)
{
    std::vector<std::int64_t> ids;
    for (const RankedMember& member : ranked_members(conn, batch, armed)) {
        ids.push_back(member.id);
    }
    return ids;
}

std::int64_t live_undecided_items(db::Connection& conn, std::int64_t session_id, bool armed)
{
    auto row = db::query_one(
        "SELECT COUNT(*) FROM review_session_items i JOIN job_matches m ON m.id = i.job_match_id"
        " WHERE i.session_id = ? AND m.track_status IS NULL" +
            eligibility_fragment(armed, "m"),
        {session_id},
        conn);
    // COUNT(*) always returns one row, so the result needs no check.
    return row->at(0).as_int();
}

} // namespace detail

std::optional<BatchRecord> get_batch(std::int64_t batch_id, db::Connection& conn)
{
    // in_read runs on the caller's connection without a transaction, and the armed state is read
    // on that same connection.
    return detail::in_read(
        conn, [&](db::Connection& c) { return detail::load_batch(c, batch_id, detail::scoping_armed(c)); });
}

std::vector<BatchRecord> list_batches(db::Connection& conn)
{
    return detail::in_read(conn, [&](db::Connection& c) {
        // The armed state and the active batch are read once and reused for every row; the newest
        // batches come first.
        bool armed = detail::scoping_armed(c);
        auto active = active_batch_id(c);
        std::vector<BatchRecord> out;
        for (const db::Row& row : db::query(std::string(BatchColumns) + " ORDER BY created_at DESC, id DESC", {}, c)) {
            out.push_back(build_batch(row, c, armed, active));
        }
        return out;
    });
}

std::optional<BatchRecord> batch_for_match(std::int64_t match_id, db::Connection& conn)
{
    return detail::in_read(conn, [&](db::Connection& c) -> std::optional<BatchRecord> {
        bool armed = detail::scoping_armed(c);
        // Visibility is checked first, with the gate on the bare table (empty alias). A match
        // hidden by an armed scope therefore gives nullopt, even though batch_id_of_match would
        // find its batch.
        auto visible =
            db::query_one("SELECT id FROM job_matches WHERE id = ?" + eligibility_fragment(armed, ""), {match_id}, c);
        if (!visible) {
            return std::nullopt;
        }
        auto batch_id = detail::batch_id_of_match(c, match_id);
        return batch_id ? detail::load_batch(c, *batch_id, armed) : std::nullopt;
    });
}

std::optional<SessionRecord> get_session(std::int64_t session_id, db::Connection& conn)
{
    return detail::in_read(
        conn, [&](db::Connection& c) { return detail::load_session(c, session_id, detail::scoping_armed(c)); });
}

std::optional<SessionRecord> get_active_session(db::Connection& conn)
{
    return detail::in_read(conn, [&](db::Connection& c) -> std::optional<SessionRecord> {
        // nullopt when no session is active; otherwise the session is loaded under the current
        // armed state.
        auto id = detail::active_session_id(c);
        return id ? detail::load_session(c, *id, detail::scoping_armed(c)) : std::nullopt;
    });
}

std::vector<std::int64_t> active_session_match_ids(db::Connection& conn)
{
    // Every item, visible or not: the exemption errs on the side of keeping rows.
    return detail::in_read(conn, [&](db::Connection& c) {
        std::vector<std::int64_t> ids;
        // No eligibility gate and no test of track_status apply here: this is every item of the
        // active session, in its initial order.
        for (const db::Row& row : db::query(
                 "SELECT i.job_match_id FROM review_session_items i JOIN review_sessions s ON s.id = i.session_id"
                 " WHERE s.status = 'active' ORDER BY i.initial_position",
                 {},
                 c)) {
            ids.push_back(row["job_match_id"].as_int());
        }
        return ids;
    });
}

std::vector<RankedMember> ranked_undecided_members(const BatchKey& batch, db::Connection& conn)
{
    // The same gate and membership as ranked_members, which reads the armed state itself.
    return detail::in_read(
        conn, [&](db::Connection& c) { return detail::ranked_members(c, batch, detail::scoping_armed(c)); });
}

std::vector<std::int64_t> undecided_member_ids(const BatchKey& batch, db::Connection& conn)
{
    return detail::in_read(conn, [&](db::Connection& c) {
        SqlFilter members = batch_member_filter(batch, "m");
        std::vector<std::int64_t> ids;
        // These are the same rows as ranked_undecided_members but unranked, in query order. The
        // companies join is kept so both functions see the same set.
        for (const db::Row& row : db::query(
                 "SELECT m.id FROM job_matches m JOIN companies c ON c.id = m.company_id WHERE " + members.sql +
                     " AND m.track_status IS NULL" + eligibility_fragment(detail::scoping_armed(c), "m"),
                 members.params,
                 c)) {
            ids.push_back(row["id"].as_int());
        }
        return ids;
    });
}

} // namespace huntloom::review
