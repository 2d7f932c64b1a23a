#include "headless.h"

#include "api/scan_lock.h"
#include "api/scan_notice.h"
#include "api/schedule.h"
#include "db/migrations.h"
#include "logging_setup.h"
#include "platform/platform.h"
#include "util/log.h"

#include <pthread.h>

#include <cstdio>
#include <stdexcept>

namespace huntloom::app {

namespace {

constexpr const char* Logger = "huntloom.main";
constexpr const char* NoticeTitle = "Huntloom";

void print_line(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The database is prepared as the finished modes will need it; the work itself is not built yet.
int not_available(const char* what, const char* message)
{
    setup_logging();
    log::info(Logger, "headless {} starting", what);
    db::init_db();
    log::warning(Logger, "{}", message);
    print_line(message);
    return ExitNotAvailable;
}

// The schedule's notification rule after a scan; a notice that cannot be shown is ignored.
void announce(const scan::ScanProgress& result, const HeadlessScanSetup& setup)
{
    db::Connection conn = db::connect(setup.db_path);
    const platform::ScheduleRecord record = api::schedule::load_settings(conn);
    if (!record.toast) {
        return;
    }
    const auto notice = api::new_matches_notice(record, api::matches_to_announce(record, result.new_count, conn));
    if (!notice) {
        return;
    }
    try {
        platform::Platform& system = setup.notifier != nullptr ? *setup.notifier : platform::get_platform();
        if (auto shown = system.show_toast(NoticeTitle, *notice); !shown) {
            log::info(Logger, "new-match notification not shown");
        }
    } catch (const std::exception&) {
        log::info(Logger, "new-match notification not shown");
    }
}

} // namespace

namespace {

enum class ScanOutcome
{
    ran,
    skipped // another scan held the lock
};

ScanOutcome scan_once(const HeadlessScanSetup& setup)
{
    setup_logging();
    log::info(Logger, "headless scan starting");
    db::init_db(setup.db_path);
    auto lock = api::try_lock_scan(setup.db_path);
    if (!lock) {
        throw std::runtime_error("the scan lock cannot be taken: " + lock.error());
    }
    if (!lock->has_value()) {
        // Another process (or the window's own scan) is working through the checkpoint.
        log::info(Logger, "headless scan skipped: another scan holds the scan lock");
        print_line(ScanAlreadyRunning);
        return ScanOutcome::skipped;
    }
    scan::ScanEnvironment env;
    env.db_path = setup.db_path;
    scan::ScanOptions options;
    options.trigger = "scheduled";
    options.resume = true;
    options.stop = setup.stop;
    scan::ProgressRecord progress;
    const scan::ScanProgress result = scan::run_scan(env, progress, options);
    lock->reset();
    log::info(Logger, "headless scan ended: status={} message={}", result.status, result.message);
    print_line(result.message);
    announce(result, setup);
    return ScanOutcome::ran;
}

} // namespace

int run_headless_scan(const HeadlessScanSetup& setup)
{
    scan_once(setup);
    return 0;
}

tl::expected<void, std::string> run_scan_in_process()
{
    // Run-now waits for its scan: one skipped because another holds the lock did not run, and the
    // answer says so instead of reporting success.
    try {
        if (scan_once({}) == ScanOutcome::skipped) {
            return tl::unexpected(std::string(ScanAlreadyRunning));
        }
    } catch (const std::exception& error) {
        return tl::unexpected(std::string(error.what()));
    }
    return {};
}

int run_headless_health_check()
{
    return not_available("health check", "Source checking is not available in this build yet.");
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

bool ScanOnOpen::start_if_scheduled()
{
    if (thread_.joinable()) {
        return false;
    }
    try {
        const platform::ScheduleRecord record = api::schedule::load_settings();
        if (!record.enabled || !record.scan_on_open) {
            return false;
        }
    } catch (const std::exception&) {
        return false; // the schedule cannot be read: no scan on open
    }
    thread_ = std::jthread([this] {
        pthread_setname_np(pthread_self(), "hl-scan-on-open");
        try {
            HeadlessScanSetup setup;
            setup.stop = &stop_;
            run_headless_scan(setup);
        } catch (const std::exception& error) {
            log::error(Logger, "scan on open failed: {}", error.what());
        }
    });
    return true;
}

} // namespace huntloom::app
