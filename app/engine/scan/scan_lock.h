#pragma once

// One scan at a time per database, whichever process runs it: the scan router's worker (which also
// runs the schedule's run-now), scan-on-open and a headless `--scan` process share the database's
// single scan checkpoint. run_scan takes this lock itself and holds it for the whole run; other
// writers that must not overlap a scan (restoring a backup) take it too.

#include "platform/file_lock.h"
#include "util/error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace huntloom::scan {

// The lock file beside the database file.
[[nodiscard]] std::filesystem::path scan_lock_file(const std::filesystem::path& database);

// The scan lock of the database file: the held lock, nullopt when another scan holds it, or a
// `failed` error saying why it cannot be taken (an in-memory database has no file to lock).
[[nodiscard]] Result<std::optional<platform::FileLock>> try_lock_scan(const std::filesystem::path& database);

} // namespace huntloom::scan
