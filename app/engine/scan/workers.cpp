/*
 * Runs company fetches on a fixed pool of threads. submit() pushes a task index onto a
 * mutex-guarded queue; each worker pops one, makes its own session on first use, calls the
 * injected fetch function and appends the outcome to done_, which completed() drains in one batch.
 * fetch_company holds the host's slot ticket while it searches or discovers, and turns any
 * exception into an error kind.
 */
#include "engine/scan/workers.h"

#include "engine/discovery/discover.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/session.h"
#include "engine/scan/host_slots.h"
#include "platform/system.h"
#include "util/log.h"

#include <cxxabi.h>
#ifdef __linux__
#endif

#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

namespace huntloom::scan {

namespace {

constexpr std::string_view Logger = "huntloom.scan";

// Only a usajobs task can yield anything. Even with both credentials it returns no postings,
// flagged search_unavailable so the caller can tell it apart from an empty result.
FetchOutcome search(const Task& task, const SearchInputs& inputs)
{
    FetchOutcome out;
    if (task.ats != "usajobs") {
        return out; // no other search source exists: no postings
    }
    if (inputs.usajobs_email.empty() || inputs.usajobs_key.empty()) {
        out.no_creds = true;
        out.message = std::string(UsajobsNoCredsMessage);
        return out;
    }
    // The federal search client is not part of this build; say so rather than report an empty
    // search as a successful one.
    out.search_unavailable = true;
    return out;
}

} // namespace

// Uses the demangled dynamic type name when demangling succeeds, else the raw name, then drops
// everything up to the last "::", so std::bad_alloc gives bad_alloc. The demangler's buffer is
// malloc-allocated, hence std::free.
std::string error_kind(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string kind = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    if (auto colon = kind.rfind("::"); colon != std::string::npos) {
        kind.erase(0, colon + 2);
    }
    return kind;
}

FetchOutcome fetch_company(
    fetch::Session& session,
    const Task& task,
    const SearchInputs& search_inputs,
    const discovery::PageReader* page_reader,
    HostSlotTable& host_slots)
{
    try {
        // The ticket is made inside the try, so a failure to take the slot also comes back as an
        // error outcome; it lives until the try block is left.
        HostSlotTicket slot(host_slots, task.host);
        if (task.kind == TaskKind::search) {
            return search(task, search_inputs);
        }
        discovery::DiscoverOptions options;
        options.career_url = task.career_url;
        options.ats_source = task.ats;
        options.confirmed = task.confirmed;
        options.capture_name = task.unlocked;
        options.prior = task.prior;
        options.page_reader = page_reader;
        FetchOutcome out;
        out.result = discovery::discover(session, task.company.name, options);
        return out;
    } catch (const std::exception& error) {
        FetchOutcome out;
        out.error = error_kind(error);
        return out;
    } catch (...) {
        FetchOutcome out;
        out.error = "unknown";
        return out;
    }
}

WorkerPool::WorkerPool(int workers, SessionFactory make_session, FetchFn fetch)
    : make_session_(std::move(make_session))
    , fetch_(std::move(fetch))
{
    threads_.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        // With the queue emptied first, a woken worker finds nothing to pop and its wait ends on
        // the stop request instead of starting another fetch.
        queue_.clear();
    }
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    queued_.notify_all();
    threads_.clear();
}

void WorkerPool::submit(std::size_t task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(task);
    }
    queued_.notify_one();
}

std::vector<FetchOutcome> WorkerPool::completed()
{
    std::unique_lock lock(mutex_);
    // Blocks until some outcome exists, so the caller should only call this while submitted tasks
    // are still uncollected.
    finished_.wait(lock, [this] { return !done_.empty(); });
    return std::exchange(done_, {});
}

void WorkerPool::work(const std::stop_token& stop)
{
#ifdef __linux__
    platform::name_this_thread("hl-scan-fetch");
#endif
    std::unique_ptr<fetch::Session> session; // made on this thread's first task, reused after
    for (;;) {
        std::size_t task = 0;
        {
            std::unique_lock lock(mutex_);
            // Returns false only once stop is requested and the queue is empty, which ends the
            // thread.
            if (!queued_.wait(lock, stop, [this] { return !queue_.empty(); })) {
                return;
            }
            task = queue_.front();
            queue_.pop_front();
        }
        FetchOutcome outcome;
        try {
            // A null session is asked for again on the next task; this task comes back with error
            // "runtime_error".
            if (!session) {
                session = make_session_();
            }
            if (!session) {
                throw std::runtime_error("no fetching session");
            }
            outcome = fetch_(*session, task);
        } catch (const std::exception& error) {
            outcome.error = error_kind(error);
            log::warning(Logger, "scan worker failed before fetching: {}", outcome.error);
        } catch (...) {
            outcome.error = "unknown";
        }
        // Set after the fetch so the index is right whatever the fetch function or a catch block
        // left in the outcome.
        outcome.task = task;
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(outcome));
        }
        finished_.notify_one();
    }
}

} // namespace huntloom::scan
