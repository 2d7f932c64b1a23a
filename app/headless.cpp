#include "headless.h"

#include "db/migrations.h"
#include "engine/location/metros.h"
#include "engine/scan/blockers.h"
#include "engine/scan/scan_notice.h"
#include "logging_setup.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "util/log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace huntloom::app {

namespace {

constexpr const char* Logger = "huntloom.main";

void print_line(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The database is prepared as the finished modes will need it; the work itself is not built yet.
int not_available(const char* what, const char* message, const std::filesystem::path& db_file)
{
    setup_logging();
    log::info(Logger, "headless {} starting", what);
    db::init_db(db_file, db::schema_script_in(platform::get_platform().resource_root()));
    log::warning(Logger, "{}", message);
    print_line(message);
    return ExitNotAvailable;
}

// The schedule's notification rule after a scan; a notice that cannot be shown is ignored.
void announce(const scan::ScanProgress& result, const HeadlessScanSetup& setup, const std::filesystem::path& db_file)
{
    db::Connection conn = db::connect(db_file);
    platform::Platform& system = setup.notifier != nullptr ? *setup.notifier : platform::get_platform();
    scan::announce_new_matches(result.new_count, system, conn);
}

// What keeps a scan from starting, joined for a log line ("titles,scope") or for the user.
std::string blocker_list(const std::vector<scan::ScanBlocker>& blockers, bool messages)
{
    std::string text;
    for (const scan::ScanBlocker& blocker : blockers) {
        if (!text.empty()) {
            text += messages ? " " : ",";
        }
        text += messages ? blocker.message : scan::blocker_name(blocker.id);
    }
    return text;
}

} // namespace

int run_headless_scan(const HeadlessScanSetup& setup)
{
    setup_logging();
    log::info(Logger, "headless scan starting");
    const std::filesystem::path& db_file = setup.db_path;
    db::init_db(db_file, db::schema_script_in(platform::get_platform().resource_root()));
    // Without titles, companies or (for an on-site search) a place there is nothing to scan: no run
    // is recorded and nothing claims the user is caught up.
    const std::vector<scan::ScanBlocker> blockers = [&] {
        db::Connection conn = db::connect(db_file);
        return scan::scan_blockers(conn);
    }();
    if (!blockers.empty()) {
        log::info(Logger, "headless scan skipped: nothing to scan yet ({})", blocker_list(blockers, false));
        print_line(std::string(NothingToScan) + " " + blocker_list(blockers, true));
        return 0;
    }
    const location::MetroTable metros = location::shipped_metros(platform::get_platform().resources_dir());
    scan::ScanEnvironment env;
    env.db_path = db_file;
    env.metros = &metros;
    scan::ScanOptions options;
    options.trigger = "scheduled";
    options.resume = true;
    options.stop = setup.stop;
    scan::ProgressRecord progress;
    const auto outcome = scan::run_scan(env, progress, options);
    if (!outcome) {
        // Another process (or the window's own scan) is working through the checkpoint.
        log::info(Logger, "headless scan skipped: another scan holds the scan lock");
        print_line(ScanAlreadyRunning);
        return 0;
    }
    const scan::ScanProgress& result = *outcome;
    log::info(Logger, "headless scan ended: status={} message={}", scan::status_name(result.status), result.message);
    print_line(result.message);
    announce(result, setup, db_file);
    return 0;
}

int run_headless_health_check(const std::filesystem::path& db_file)
{
    return not_available("health check", "Source checking is not available in this build yet.", db_file);
}

int run_tool_server(const std::filesystem::path&, bool)
{
    // Nothing may reach standard output in this mode except the protocol.
    std::fputs("The tool server is not available in this build yet.\n", stderr);
    return ExitNotAvailable;
}

ScanOnOpen::~ScanOnOpen()
{
    stop_.store(true);
}

bool ScanOnOpen::start_if_scheduled(const std::filesystem::path& db_file)
{
    if (thread_.joinable()) {
        return false;
    }
    try {
        db::Connection conn = db::connect(db_file);
        const platform::ScheduleRecord record = scan::load_schedule(conn);
        if (!record.enabled || !record.scan_on_open) {
            return false;
        }
        // A scan the user did not ask for says nothing until there is something to scan.
        if (const auto blockers = scan::scan_blockers(conn); !blockers.empty()) {
            log::info(Logger, "scan on open skipped: nothing to scan yet ({})", blocker_list(blockers, false));
            return false;
        }
    } catch (const std::exception&) {
        return false; // the schedule cannot be read: no scan on open
    }
    thread_ = std::jthread([this, db_file] {
        platform::name_this_thread("hl-scan-on-open");
        try {
            HeadlessScanSetup setup;
            setup.db_path = db_file;
            setup.stop = &stop_;
            run_headless_scan(setup);
        } catch (const std::exception& error) {
            log::error(Logger, "scan on open failed: {}", error.what());
        }
    });
    return true;
}

} // namespace huntloom::app
