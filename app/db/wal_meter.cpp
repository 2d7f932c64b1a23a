/*
 * Counts the WAL frames each commit appends by installing a WAL hook. The hook also runs the
 * passive checkpoint at the configured frame threshold. The destructor removes the hook and
 * restores the automatic checkpoint.
 */
#include "db/wal_meter.h"

#include <sqlite3.h>

namespace huntloom::db {

WalMeter::WalMeter(Connection& conn)
    : conn_(conn)
{
    page_size_ = query_one("PRAGMA page_size", {}, conn)->at(0).as_int();
    checkpoint_at_ = query_one("PRAGMA wal_autocheckpoint", {}, conn)->at(0).as_int();
    // Installing a WAL hook replaces SQLite's automatic checkpoint, which is itself a WAL hook, so
    // on_commit checkpoints in its place.
    sqlite3_wal_hook(conn.handle(), &WalMeter::on_commit, this);
}

WalMeter::~WalMeter()
{
    sqlite3_wal_hook(conn_.handle(), nullptr, nullptr);
    // A threshold of 0 or less leaves automatic checkpointing off.
    if (checkpoint_at_ > 0) {
        sqlite3_wal_autocheckpoint(conn_.handle(), static_cast<int>(checkpoint_at_));
    }
}

int WalMeter::on_commit(void* self, sqlite3* handle, const char* database, int frames_in_log)
{
    auto& meter = *static_cast<WalMeter*>(self);
    // A log that holds fewer frames than after the last commit was restarted by a checkpoint.
    const std::int64_t now = frames_in_log;
    // With last_ 30 and now 50, 20 frames are added. With last_ 900 and now 30 after a reset, all
    // 30 frames are new.
    meter.frames_ += now >= meter.last_ ? now - meter.last_ : now;
    meter.last_ = now;
    if (meter.checkpoint_at_ > 0 && now >= meter.checkpoint_at_) {
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

} // namespace huntloom::db
