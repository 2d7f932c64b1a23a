/*
 * Copies one SQLite database over another through the online backup API, retrying while either
 * side is busy or locked, and turns a failed start or copy into db::Error.
 */
#include "db/online_backup.h"

#include "db/detail/guard.h"

#include <sqlite3.h>

#include <memory>

namespace huntloom::db {

namespace {

struct BackupFinisher
{
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};
using BackupHandle = std::unique_ptr<sqlite3_backup, BackupFinisher>;

constexpr int LockedWaitMs = 50;

} // namespace

void copy_database(Connection& from, Connection& to)
{
    StatementRunner::refuse_if_lost(from);
    StatementRunner::refuse_if_lost(to);
    // When init fails, SQLite records the error on the destination connection, so the code and
    // message are read from `to`.
    BackupHandle backup(sqlite3_backup_init(to.handle(), "main", from.handle(), "main"));
    if (backup == nullptr) {
        throw Error(
            sqlite3_errcode(to.handle()),
            std::string("could not start the database copy: ") + sqlite3_errmsg(to.handle()));
    }
    int step = SQLITE_OK;
    do {
        // -1 asks for all remaining pages in one step; a busy or locked result sleeps 50 ms and
        // tries again.
        step = sqlite3_backup_step(backup.get(), -1);
        if (step == SQLITE_BUSY || step == SQLITE_LOCKED) {
            sqlite3_sleep(LockedWaitMs);
        }
    } while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED);
    // Released so the deleter does not finish the handle a second time.
    const int finished = sqlite3_backup_finish(backup.release());
    if (step != SQLITE_DONE || finished != SQLITE_OK) {
        // The step's error wins over the finish result; & 0xff reduces an extended code to its
        // primary one.
        const int rc = step != SQLITE_DONE ? step : finished;
        throw Error(rc & 0xff, std::string("could not copy the database: ") + sqlite3_errstr(rc));
    }
}

} // namespace huntloom::db
