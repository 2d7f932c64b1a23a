#include "headless.h"

#include "db/migrations.h"
#include "logging_setup.h"
#include "util/log.h"

#include <cstdio>

namespace huntloom::app {

namespace {

constexpr const char* ScanNotAvailable = "Scanning is not available in this build yet.";

// The database is prepared as the finished modes will need it; the work itself is not built yet.
int not_available(const char* what, const char* message)
{
    setup_logging();
    log::info("huntloom.main", "headless {} starting", what);
    db::init_db();
    log::warning("huntloom.main", "{}", message);
    std::printf("%s\n", message);
    std::fflush(stdout);
    return ExitNotAvailable;
}

} // namespace

int run_headless_scan()
{
    return not_available("scan", ScanNotAvailable);
}

tl::expected<void, std::string> run_scan_in_process()
{
    const int code = run_headless_scan();
    if (code == 0) {
        return {};
    }
    if (code == ExitNotAvailable) {
        return tl::unexpected(std::string(ScanNotAvailable));
    }
    return tl::unexpected("The scan ended with exit code " + std::to_string(code) + ".");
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

} // namespace huntloom::app
