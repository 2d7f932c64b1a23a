#pragma once

// Backup archives of the user's data: a ZIP holding a consistent snapshot of the database, the
// user's file folders and a small description, and the restore of such an archive.

#include "util/error.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::appdata {

// What an archive says about itself (its backup.json).
struct BackupMetadata
{
    std::string created_at; // local time, ISO form to the second
    std::string app_version;
    std::vector<std::string> contains; // the database and folders the archive is made of
};

struct BackupResult
{
    std::filesystem::path path;
    BackupMetadata metadata;
};

// Writes `backups/huntloom-backup-YYYYMMDD-HHMMSS.zip` (local time of `now`) below `appdata`. The
// database is copied through SQLite's online backup, so the archive holds only committed data even
// while other connections write. The archive is readable by its owner only, in a folder private to
// its owner. Throws on failure (and leaves no partial archive).
BackupResult make_backup(
    const std::filesystem::path& db_path,
    const std::filesystem::path& appdata,
    std::chrono::system_clock::time_point now);

struct RestoreOutcome
{
    // The live database as it was just before, `backups/pre-restore-YYYYMMDD-HHMMSS.db`; none when
    // the archive held no database or there was none to keep.
    std::optional<std::filesystem::path> safety_copy;
};

// Restores an archive made by make_backup. The whole archive is checked before anything changes:
// entry names that could land outside their folder and link entries are refused, and so is a
// database that is not a sound Huntloom database or was written by a newer schema. The archive's
// database is brought to the current schema on the side, the live one is copied to a safety file,
// and the restored content is copied into the live file through SQLite's online backup (no file is
// swapped under open connections). Each of the user's file folders with entries in the archive is
// extracted beside the live folder and then renamed into its place, so a failure leaves each folder
// either as it was or fully restored. Throws for failures of the machine (a full disk, a folder that
// resolves outside `appdata`). A refusal is a `refused` error whose reason is "invalid_backup",
// "newer_version" or "unsafe_path", with a message for the user; a refused restore has changed nothing.
[[nodiscard]] Result<RestoreOutcome> restore_backup(
    const std::filesystem::path& archive,
    const std::filesystem::path& db_path,
    const std::filesystem::path& appdata,
    std::chrono::system_clock::time_point now);

// The archive path a restore request names, with a leading "~" expanded, when it exists and ends
// in ".zip" in any letter case; nothing otherwise.
[[nodiscard]] std::optional<std::filesystem::path> resolve_archive_path(std::string_view text);

} // namespace huntloom::appdata
