/*
 * Exercises LongJob, which runs one job function at a time on another thread while the test keeps
 * calling it. A Gate holds the worker at a known point. The tests check that a second start is
 * refused while a run is under way, and that the values the job publishes appear in status()
 * beside the running flag. They also check that a stop request and a thrown exception each end the
 * run so the job can be started again.
 */
#include "http/long_job.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace huntloom::http {
namespace {

// A latch the test opens, so the job's thread is held at a known point without sleeping.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups, and it also covers release() having run before
        // pass() began to wait.
        cv.wait(lock, [this] { return open; });
    }
};

TEST(LongJob, RefusesASecondStartAndReportsProgress)
{
    LongJob job("huntloom.test");
    EXPECT_EQ(job.status().dump(), R"({"running":false})");
    Gate gate;
    ASSERT_TRUE(job.start([&gate](JobControl& control) {
        control.publish({{"done", 1}});
        gate.pass();
        control.publish({{"done", 2}});
    }));
    EXPECT_FALSE(job.start([](JobControl&) {}));
    EXPECT_TRUE(job.running());
    gate.release();
    job.wait();
    EXPECT_FALSE(job.running());
    // Only the second publish's value survives, and once wait() returns, running reads false.
    EXPECT_EQ(job.status().dump(), R"({"done":2,"running":false})");
    EXPECT_TRUE(job.start([](JobControl& control) { control.publish({{"again", true}}); })) << "free after a run";
    job.wait();
    EXPECT_EQ(job.status()["again"], true);
}

TEST(LongJob, StopFlagIsReadBetweenUnitsAndFailuresEndTheRun)
{
    LongJob job("huntloom.test");
    Gate started;
    int units = 0;
    ASSERT_TRUE(job.start([&](JobControl& control) {
        started.release();
        while (!control.stop_requested()) {
            ++units;
            std::this_thread::yield();
        }
        control.publish({{"stopped", true}});
    }));
    started.pass();
    EXPECT_TRUE(job.request_stop());
    job.wait();
    EXPECT_EQ(job.status()["stopped"], true);
    EXPECT_FALSE(job.request_stop()) << "nothing runs any more";

    ASSERT_TRUE(job.start([](JobControl&) { throw std::runtime_error("kind"); }));
    job.wait();
    EXPECT_FALSE(job.running());
}

} // namespace
} // namespace huntloom::http
