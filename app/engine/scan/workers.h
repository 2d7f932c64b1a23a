#pragma once

// The network side of a run: fetching one company (never throws; every failure comes back in the
// outcome) and the pool of worker threads that does it, each with its own fetching session made
// on first use. Workers never touch the database.

#include "engine/ats/posting.h"
#include "engine/discovery/discovery_result.h"
#include "engine/scan/planning.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace huntloom::fetch {
class Session;
}
namespace huntloom::discovery {
class PageReader;
}

namespace huntloom::scan {

class HostSlotTable;

inline constexpr std::string_view UsajobsNoCredsMessage = "Add your USAJOBS key in Settings to include federal jobs.";

// What a search task needs from the settings.
struct SearchInputs
{
    std::vector<std::string> title_keywords;
    std::vector<std::string> cities;
    std::string mode;
    std::string usajobs_email;
    std::string usajobs_key;
};

struct FetchOutcome
{
    std::size_t task = 0;              // index into the run's task list
    discovery::DiscoveryResult result; // a board's verdict; a search fills only postings
    bool no_creds = false;             // a search source without its credentials
    bool search_unavailable = false;   // a search source this build cannot read
    std::string message;
    std::string error; // the kind of an error raised while fetching
};

// A short name for the kind of an error ("TransientFetchError", "bad_alloc"), for messages.
[[nodiscard]] std::string error_kind(const std::exception& error);

// Fetches one company's postings: takes the host's company slot, then searches or discovers.
[[nodiscard]] FetchOutcome fetch_company(
    fetch::Session& session,
    const Task& task,
    const SearchInputs& search,
    const discovery::PageReader* page_reader,
    HostSlotTable& host_slots);

// A fixed set of worker threads. submit() queues a task index; completed() waits until at least
// one outcome is ready and hands over all that are. Destroying the pool lets the tasks already
// being fetched finish, drops the queued ones and joins the threads.
class WorkerPool
{
public:
    using SessionFactory = std::function<std::unique_ptr<fetch::Session>()>;
    using FetchFn = std::function<FetchOutcome(fetch::Session&, std::size_t task)>;

    WorkerPool(int workers, SessionFactory make_session, FetchFn fetch);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::size_t task);
    [[nodiscard]] std::vector<FetchOutcome> completed();

private:
    void work(const std::stop_token& stop);

    SessionFactory make_session_;
    FetchFn fetch_;
    std::mutex mutex_; // guards queue_, done_
    std::condition_variable_any queued_;
    std::condition_variable finished_;
    std::deque<std::size_t> queue_;
    std::vector<FetchOutcome> done_;
    std::vector<std::jthread> threads_; // last: joined before the rest goes
};

} // namespace huntloom::scan
