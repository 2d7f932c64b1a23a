#pragma once

// The start / status / stop pattern of work that outlives a request (scans, rechecks, discovery
// runs, AI generations, auto-apply). A router owns one LongJob per kind of job:
//
//   auto job = std::make_shared<http::LongJob>("huntloom.scan");
//   router.post("/api/scan", [job, &app](const http::Request&) {
//       if (!job->start([&app](http::JobControl& control) { run(app, control); })) {
//           return http::not_started("scan_running");
//       }
//       return http::json_response({{"started", true}});
//   });
//   router.get("/api/scan/status", [job](const http::Request&) { return http::json_response(job->status()); });
//   router.post("/api/scan/stop", [job](const http::Request&) { job->request_stop(); ... });
//
// The work runs on a thread the LongJob owns, reads `stop_requested()` between units of work and
// publishes its progress record with `publish`; status readers get a copy under the job's lock.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace huntloom::http {

class JobControl
{
public:
    JobControl(std::stop_token stop, std::function<void(const nlohmann::ordered_json&)> publish)
        : stop_(std::move(stop))
        , publish_(std::move(publish))
    {}
    [[nodiscard]] bool stop_requested() const { return stop_.stop_requested(); }
    // Replaces the progress record that the status route returns.
    void publish(const nlohmann::ordered_json& progress) { publish_(progress); }

private:
    std::stop_token stop_;
    std::function<void(const nlohmann::ordered_json&)> publish_;
};

class LongJob
{
public:
    using Work = std::function<void(JobControl& control)>;

    // `logger` names the log the job's unexpected failures go to.
    explicit LongJob(std::string logger);
    ~LongJob(); // asks a running job to stop and waits for it
    LongJob(const LongJob&) = delete;
    LongJob& operator=(const LongJob&) = delete;

    // Starts `work` on the job's thread; false (nothing started) while a previous run is going.
    [[nodiscard]] bool start(Work work);
    [[nodiscard]] bool running() const;
    // Sets the flag the work reads between units; false when nothing runs.
    bool request_stop();
    // The last published progress record with `running` set from the job's state (an empty
    // object before the first run).
    [[nodiscard]] nlohmann::ordered_json status() const;
    // Waits for the current run to end (tests, shutdown).
    void wait();

private:
    std::string logger_;
    mutable std::mutex mutex_; // guards everything below
    std::unique_ptr<nlohmann::ordered_json> progress_;
    bool running_ = false;
    std::jthread thread_;
};

} // namespace huntloom::http
