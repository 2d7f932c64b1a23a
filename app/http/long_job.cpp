/*
 * Runs one piece of work at a time on a thread the LongJob owns, with `mutex_` guarding the
 * progress record, the `running_` flag and the thread handle. `start` hands the work a JobControl
 * whose publish callback replaces `progress_` under that mutex, and the worker clears `running_`
 * itself as its last step. `status` reads both fields together under the same lock, and the
 * destructor asks any run to stop before joining it.
 */
#include "http/long_job.h"

#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::http {

LongJob::LongJob(std::string logger)
    : logger_(std::move(logger))
    , progress_(std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::object()))
{}

LongJob::~LongJob()
{
    request_stop();
    wait();
}

bool LongJob::start(Work work)
{
    // Declared before the lock so it is destroyed after the lock is released: the previous thread
    // is joined without holding `mutex_`.
    std::jthread finished;
    std::lock_guard lock(mutex_);
    if (running_) {
        return false;
    }
    running_ = true;
    // The previous run's thread has ended; join it outside the lock.
    finished = std::move(thread_);
    // The jthread passes its own stop token as the first argument, so `request_stop` on `thread_`
    // reaches the work through `control.stop_requested()`.
    thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        JobControl control(std::move(stop), [this](const nlohmann::ordered_json& progress) {
            std::lock_guard inner(mutex_);
            *progress_ = progress;
        });
        try {
            work(control);
        } catch (const std::exception& error) {
            log::error(logger_, "background job failed: {}", error.what());
        } catch (...) {
            log::error(logger_, "background job failed with an unknown error");
        }
        // `running_` is cleared only after the work has returned or its exception has been logged,
        // so a new `start` cannot overlap that run.
        std::lock_guard inner(mutex_);
        running_ = false;
    });
    return true;
}

bool LongJob::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

bool LongJob::request_stop()
{
    std::lock_guard lock(mutex_);
    if (!running_) {
        return false;
    }
    thread_.request_stop();
    return true;
}

nlohmann::ordered_json LongJob::status() const
{
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json status = *progress_;
    status["running"] = running_;
    return status;
}

void LongJob::wait()
{
    std::jthread finished;
    {
        std::lock_guard lock(mutex_);
        // The handle is moved out under the lock and joined outside it, because the worker must
        // take `mutex_` to clear `running_` before it can end.
        finished = std::move(thread_);
    }
    if (finished.joinable()) {
        finished.join();
    }
}

} // namespace huntloom::http
