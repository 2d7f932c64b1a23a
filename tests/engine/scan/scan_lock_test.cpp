/*
 * Checks the scan lock that keeps two scans of one database apart: where its file lives, that an
 * in-memory database cannot have one, and how run_scan behaves around it. try_lock_scan is read as
 * a two-level result: the outer one fails for an in-memory path, and the inner one holds the lock
 * only when it could be taken. A refused run must leave no trace, and a run that goes ahead must
 * keep the lock until it returns.
 */
#include "db/database.h"
#include "engine/scan/scan_lock.h"
#include "scan_rig.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace huntloom::scan {
namespace {

using test::job_url;
using test::ScanRig;

TEST(ScanLock, IsAFileBesideTheDatabaseAndAnInMemoryDatabaseHasNone)
{
    // The lock file is the database path with ".scan-lock" appended, so it sits in the same
    // directory as the database.
    EXPECT_EQ(scan_lock_file("/data/Huntloom/app.db"), std::filesystem::path("/data/Huntloom/app.db.scan-lock"));
    // The in-memory path has no file beside which a lock could live, so the outer result is an
    // error of kind failed.
    auto memory = try_lock_scan(std::filesystem::path(db::MemoryPath));
    ASSERT_FALSE(memory.has_value());
    EXPECT_EQ(memory.error().kind, ErrorKind::failed);
    EXPECT_EQ(memory.error().message, "an in-memory database has no scan lock");
}

TEST(RunScan, IsRefusedWhileAnotherScanHoldsTheLockAndThenTouchesNothing)
{
    ScanRig rig;
    rig.add_board_company("Acme", "acme");
    rig.board("acme", {{"Software Engineer", "Denver, CO", job_url("acme", "1")}});
    int locked_calls = 0;
    ScanOptions options;
    // on_locked is expected to fire only once run_scan holds the lock, so it must stay at zero
    // through the refusal below.
    options.on_locked = [&] { ++locked_calls; };

    {
        // What a headless `--scan` process or the window's own scan looks like from here.
        auto other = try_lock_scan(rig.db_path);
        ASSERT_TRUE(other && other->has_value());
        auto refused = run_scan(rig.env(), rig.progress, options);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, ErrorKind::conflict);
        EXPECT_EQ(refused.error().reason, "another_scan_running");
    }
    // After the refusal, on_locked never ran, progress stayed idle, no run row or scan_state
    // checkpoint was written and no board was requested.
    EXPECT_EQ(locked_calls, 0);
    EXPECT_EQ(rig.progress.snapshot().status, scan::ScanStatus::idle);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM runs"), 0);
    EXPECT_EQ(rig.number("SELECT COUNT(*) FROM settings WHERE key = 'scan_state'"), 0);
    EXPECT_TRUE(rig.script->requests().empty());

    // Once the other scan has let go, the run goes ahead and holds the lock until it returns.
    std::optional<bool> free_while_running;
    // Probing from inside the hook shows whether the run itself holds the lock; a false probe
    // proves it does.
    options.on_locked = [&] {
        ++locked_calls;
        auto probe = try_lock_scan(rig.db_path);
        free_while_running = probe && probe->has_value();
    };
    auto ran = run_scan(rig.env(), rig.progress, options);
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->status, ScanStatus::done);
    EXPECT_EQ(locked_calls, 1);
    EXPECT_EQ(free_while_running, false);
    // With the run returned, a fresh try takes the lock, so the run released it.
    auto after = try_lock_scan(rig.db_path);
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->has_value()) << "the run lets go of the lock when it returns";
}

TEST(RunScan, ALockThatCannotBeTakenFailsTheRunInsteadOfScanningUnguarded)
{
    ScanRig rig;
    scan::ScanEnvironment env = rig.env();
    // The in-memory path makes the lock impossible to take; run_scan throws instead of scanning
    // without it, and progress never leaves idle.
    env.db_path = std::filesystem::path(db::MemoryPath);
    EXPECT_THROW((void)run_scan(env, rig.progress, {}), std::runtime_error);
    EXPECT_EQ(rig.progress.snapshot().status, scan::ScanStatus::idle);
}

} // namespace
} // namespace huntloom::scan
