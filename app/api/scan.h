#pragma once

// Routes under /api/scan: start a scan (after its preview), follow it, stop it, read a run's
// report and ask the scan doctor. The scan runs on one worker thread owned by the ScanRunner; the
// run holds the database's scan lock (run_scan takes it), so a scan in another process (a
// scheduled `--scan`) and this one never share the checkpoint.

#include "api/app_context.h"
#include "engine/scan/scan.h"
#include "http/router.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace huntloom::api {

// Whether a source recheck or auto-fix job runs now; false until source-health jobs exist.
[[nodiscard]] bool source_recheck_running(AppContext& app);

// A fresh scan token: 128 random bits as 32 lowercase hexadecimal digits.
[[nodiscard]] std::string new_scan_token();

struct ScanRouteOptions
{
    // Replaces source_recheck_running (tests).
    std::function<bool()> recheck_running;
    // How the scan reaches the network and how many workers it uses (the engine's defaults when
    // empty or 0); tests point these at fakes.
    std::function<std::unique_ptr<fetch::Session>()> make_session;
    int workers = 0;
};

// What a start asks of the run beyond the router's own defaults.
struct StartRequest
{
    std::string trigger = "manual"; // stored in runs: "manual" or "scheduled"
    // Runs on the worker once the scan has returned (done or stopped, not failed), e.g. the
    // schedule's new-match notice. What it throws is logged and does not change the record.
    std::function<void(const scan::ScanProgress&)> after_run;
};

// The answer of a start request.
struct StartOutcome
{
    bool started = false;
    std::string reason; // "already_running" or "recheck_running" when not started
    std::string token;  // the started run's scan token
};

// The router's process-wide state: a lock guarding starts, the worker thread, the stop event and
// the progress record, replaced at every start and otherwise written only by the worker.
class ScanRunner
{
public:
    ScanRunner(AppContext& app, ScanRouteOptions options);
    ~ScanRunner(); // asks a running scan to stop after its in-flight companies and waits for it
    ScanRunner(const ScanRunner&) = delete;
    ScanRunner& operator=(const ScanRunner&) = delete;

    // Starts the worker unless a scan runs (here or in another process) or a recheck runs.
    StartOutcome start(StartRequest request = {});
    // Sets the stop event, whether or not a scan runs; the next start clears it.
    void request_stop();
    // The progress record with `percent`, read under the record's lock.
    [[nodiscard]] nlohmann::ordered_json status() const;
    [[nodiscard]] scan::ScanProgress snapshot() const { return progress_.snapshot(); }
    [[nodiscard]] bool worker_alive() const { return running_.load(); }
    // The start lock, for the health routes: they take their own job lock first, then this one.
    [[nodiscard]] std::unique_lock<std::mutex> lock_starts() { return std::unique_lock(start_mutex_); }
    // Waits until the current worker has ended (tests and shutdown).
    void wait();

private:
    void work(const std::string& token, std::promise<bool>& went_ahead, const StartRequest& request);

    AppContext& app_;
    std::filesystem::path db_path_;
    ScanRouteOptions options_;
    std::mutex start_mutex_; // makes the alive test and the start of the worker one step
    std::atomic<bool> running_{false};
    scan::StopEvent stop_{false};
    scan::ProgressRecord progress_;
    std::jthread worker_; // joined before a new start and on destruction
};

// The progress record in its answer form: the twelve documented fields, `percent`, then the
// fields added after them.
[[nodiscard]] nlohmann::ordered_json to_json(const scan::ScanProgress& progress);

void add_scan_routes(http::Router& router, AppContext& app, ScanRouteOptions options = {});

} // namespace huntloom::api
