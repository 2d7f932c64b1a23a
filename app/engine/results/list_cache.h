#pragma once

// The ranked list over one database file with the snapshot of light rows kept between requests.
//
// The cache reads through a connection of its own and re-reads the snapshot whenever the database
// changed since: `PRAGMA data_version` on that connection moves with every commit of any other
// connection or process, and its own change count moves with any write made through it. Each
// request runs in one read transaction, so the version it checks, the snapshot it uses and the
// page's full rows all describe the same state of the database; nothing stale is ever served.

#include "engine/results/ranked_list.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

namespace huntloom::results {

struct LightSnapshot;

class ListCache
{
public:
    // Reads the database file at `path` through a connection of its own, opened at the first request.
    explicit ListCache(std::filesystem::path path);
    ~ListCache();
    ListCache(const ListCache&) = delete;
    ListCache& operator=(const ListCache&) = delete;

    // The same answer as ranked_list(conn, ...) on a fresh connection. Requests take turns.
    [[nodiscard]] Result<ListPage>
    ranked_list(const ListFilters& filters, const PageRequest& page, std::chrono::system_clock::time_point now);

    // How many times the snapshot was read from the database.
    [[nodiscard]] std::int64_t reads() const;

private:
    struct State;
    mutable std::mutex mutex_;
    std::filesystem::path path_;
    std::unique_ptr<State> state_;
};

} // namespace huntloom::results
