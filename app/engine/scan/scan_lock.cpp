#include "engine/scan/scan_lock.h"

#include "db/database.h"

namespace huntloom::scan {

std::filesystem::path scan_lock_file(const std::filesystem::path& database)
{
    std::filesystem::path file = database;
    file += ".scan-lock";
    return file;
}

tl::expected<std::optional<platform::FileLock>, std::string>
try_lock_scan(const std::optional<std::filesystem::path>& database)
{
    if (database && *database == db::MemoryPath) {
        return tl::unexpected(std::string("an in-memory database has no scan lock"));
    }
    std::filesystem::path file;
    try {
        file = scan_lock_file(database ? *database : db::default_db_path());
    } catch (const std::exception& error) {
        return tl::unexpected(std::string(error.what()));
    }
    return platform::FileLock::try_acquire(file);
}

} // namespace huntloom::scan
