#pragma once

// The modes that run without a window: the headless scan, the monthly source check and the tool
// server for the AI command-line tools. Each is one function the dispatcher calls. The headless
// scan also runs inside the window's process as scan-on-open.

#include "engine/scan/scan.h"

#include <filesystem>
#include <string>
#include <thread>

namespace huntloom::platform {
class Platform;
}

namespace huntloom::app {

// Exit code of a mode this build cannot run yet: never reported as a success.
inline constexpr int ExitNotAvailable = 3;

// Printed and logged when another scan holds the database's scan lock.
inline constexpr const char* ScanAlreadyRunning = "Another scan is already running on this database; skipped.";
// Printed, followed by what is missing, when the set-up gives a scan nothing to do.
inline constexpr const char* NothingToScan = "Nothing to scan yet:";

struct HeadlessScanSetup
{
    std::filesystem::path db_path;          // the database file
    const scan::StopEvent* stop = nullptr;  // read between companies
    platform::Platform* notifier = nullptr; // the running system's when null
};

// `--scan`: a complete scan without a window ("scheduled", resuming a checkpointed run), then the
// schedule's notification rule. 0 also when another scan holds the database, and when the set-up
// has nothing to scan (no title, no company in scope, an on-site search without a place), which it
// prints instead of scanning; in both cases nothing is touched. Errors outside the per-company
// steps propagate.
int run_headless_scan(const HeadlessScanSetup& setup);
// `--verify-sources`: the monthly source verification without a window, on the database file.
int run_headless_health_check(const std::filesystem::path& db_file);
// `--mcp-server --workspace <path> [--read-only]`: standard output belongs to the protocol.
int run_tool_server(const std::filesystem::path& workspace, bool read_only);

// Scan-on-open: the headless scan on a background thread of the window's process. Destroying it asks
// the scan to stop after its in-flight companies (the run resumes next time) and waits for it.
class ScanOnOpen
{
public:
    ScanOnOpen() = default;
    ~ScanOnOpen();
    ScanOnOpen(const ScanOnOpen&) = delete;
    ScanOnOpen& operator=(const ScanOnOpen&) = delete;

    // Starts the scan when the schedule's `enabled` and `scan_on_open` are both on and the set-up has
    // something to scan; nothing (and nothing said) otherwise, when the schedule cannot be read or
    // when a scan on open was already started. True when it started. The scan runs on `db_file`.
    bool start_if_scheduled(const std::filesystem::path& db_file);

private:
    scan::StopEvent stop_{false};
    std::jthread thread_;
};

} // namespace huntloom::app
