/*
 * Keeps one connection and the last light-row snapshot for the ranked list, and rebuilds the
 * snapshot only when the stamp differs from the stored one. The stamp is read inside the request's
 * read scope. ranked_list serialises callers on the mutex, opens the connection on first use and
 * compares stamps. It then hands the snapshot to the free ranked_list and commits the scope.
 */
#include "engine/results/list_cache.h"

#include "db/statement.h"
#include "engine/results/light_rows.h"

#include <optional>

namespace huntloom::results {
namespace {

// What the snapshot was read at: commits of others and writes through this connection both move it.
struct Stamp
{
    std::int64_t data_version = 0;
    std::int64_t own_changes = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp_of(db::Connection& conn)
{
    Stamp stamp;
    stamp.data_version = db::query_one("PRAGMA data_version", {}, conn)->at(0).as_int();
    stamp.own_changes = db::total_changes(conn);
    return stamp;
}

} // namespace

struct ListCache::State
{
    std::optional<db::Connection> conn;
    std::optional<Stamp> stamp;
    std::shared_ptr<const LightSnapshot> snapshot;
    std::int64_t reads = 0;
};

ListCache::ListCache(std::filesystem::path path)
    : path_(std::move(path))
    , state_(std::make_unique<State>())
{}

ListCache::~ListCache() = default;

Result<ListPage>
ListCache::ranked_list(const ListFilters& filters, const PageRequest& page, std::chrono::system_clock::time_point now)
{
    std::lock_guard lock(mutex_);
    State& state = *state_;
    if (!state.conn) {
        state.conn.emplace(db::connect(path_));
    }
    db::Connection& conn = *state.conn;
    // One read transaction: the version checked, the snapshot used and the page read agree.
    db::ReadScope scope(conn);
    const Stamp stamp = stamp_of(conn);
    // A missing snapshot forces the first read. After that, only a changed stamp triggers a read,
    // so repeated requests on an unchanged file reuse the snapshot and reads() stays the same.
    if (!state.snapshot || state.stamp != stamp) {
        const std::size_t size_hint = state.snapshot ? state.snapshot->rows.size() : 0;
        // Dropping the cache's reference before building lets the old snapshot be freed first,
        // unless another shared_ptr holder still keeps it. Its row count was taken just above as
        // the size hint.
        state.snapshot.reset();
        state.snapshot = std::make_shared<const LightSnapshot>(read_light_snapshot(conn, size_hint));
        state.stamp = stamp;
        ++state.reads;
    }
    Result<ListPage> outcome = results::ranked_list(conn, *state.snapshot, filters, page, now);
    scope.commit();
    return outcome;
}

std::int64_t ListCache::reads() const
{
    std::lock_guard lock(mutex_);
    return state_->reads;
}

} // namespace huntloom::results
