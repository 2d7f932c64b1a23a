#pragma once

// Backup archives of the user's data: a ZIP holding a consistent snapshot of the database, the
// user's file folders and a small description, and the restore of such an archive.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::appdata {

struct BackupResult
{
    std::filesystem::path path;
    nlohmann::ordered_json metadata() const;

    std::string created_at; // local time, ISO form to the second
    std::string app_version;
};

// Writes `backups/huntloom-backup-YYYYMMDD-HHMMSS.zip` (local time of `now`) below `appdata`. The
// database is copied through SQLite's online backup, so the archive holds only committed data even
// while other connections write. Throws on failure.
BackupResult make_backup(
    const std::filesystem::path& db_path,
    const std::filesystem::path& appdata,
    std::chrono::system_clock::time_point now);

// Restores an archive made by make_backup. The database content is copied into the live file
// through SQLite's online backup (no file is swapped under open connections) and migrated to the
// current schema. Each of the user's file folders with entries in the archive is replaced. Throws
// std::runtime_error("Unsafe backup path.") for an entry that would land outside its folder, and
// another error for an archive that cannot be read.
void restore_backup(
    const std::filesystem::path& archive, const std::filesystem::path& db_path, const std::filesystem::path& appdata);

// The archive path a restore request names, with a leading "~" expanded, when it exists and ends
// in ".zip" in any letter case; nothing otherwise.
[[nodiscard]] std::optional<std::filesystem::path> resolve_archive_path(std::string_view text);

} // namespace huntloom::appdata
