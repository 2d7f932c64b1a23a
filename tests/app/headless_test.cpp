#include "api/scan_lock.h"
#include "db/migrations.h"
#include "headless.h"

#include <gtest/gtest.h>

namespace huntloom::app {
namespace {

// The test executable's main points the app-data folder at a temporary one, so app.db is fresh.
TEST(RunScanInProcess, ASkippedScanIsReportedAsNotRunNotAsSuccess)
{
    db::init_db();
    auto held = api::try_lock_scan(std::nullopt);
    ASSERT_TRUE(held && held->has_value());

    const auto outcome = run_scan_in_process();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ScanAlreadyRunning);

    held->reset();
    EXPECT_TRUE(run_scan_in_process().has_value()) << "with the lock free the scan runs (an empty scope)";
}

} // namespace
} // namespace huntloom::app
