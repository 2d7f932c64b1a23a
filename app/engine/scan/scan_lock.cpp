/*
 * Places the lock file beside the database by appending ".scan-lock" to its path. It tries to take
 * that lock and turns an in-memory database, or a failed acquire, into a `failed` error with the
 * reason scan_lock_unavailable.
 */
#include "engine/scan/scan_lock.h"

#include "db/database.h"

namespace huntloom::scan {

std::filesystem::path scan_lock_file(const std::filesystem::path& database)
{
    std::filesystem::path file = database;
    // += appends to the file name itself, so jobs.db becomes jobs.db.scan-lock rather than gaining
    // a path component.
    file += ".scan-lock";
    return file;
}

Result<std::optional<platform::FileLock>> try_lock_scan(const std::filesystem::path& database)
{
    constexpr std::string_view Reason = "scan_lock_unavailable";
    if (database == db::MemoryPath) {
        return fail(ErrorKind::failed, std::string(Reason), "an in-memory database has no scan lock");
    }
    auto lock = platform::FileLock::try_acquire(scan_lock_file(database));
    if (!lock) {
        return fail(ErrorKind::failed, std::string(Reason), lock.error());
    }
    return std::move(*lock);
}

} // namespace huntloom::scan
