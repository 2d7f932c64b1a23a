// macOS: folders under ~/Library, scheduled runs as launch agents in ~/Library/LaunchAgents,
// notifications through osascript and addresses opened with `open` (the default browser otherwise).

// Keeps AssertMacros.h from defining the bare names check/verify/require, which clash with C++ code.
#define __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES 0
#include "platform/detail/native.h"
#include "platform/folders.h"
#include "platform/notify_rules.h"
#include "platform/process.h"
#include "platform/schedule_rules.h"

#include <CoreServices/CoreServices.h>
#include <mach-o/dyld.h>

#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    if (auto home = env_var("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    return fs::current_path();
}

fs::path agent_file(ScheduledJob job)
{
    return home_dir() / "Library" / "LaunchAgents" / (std::string(launchd_label(job)) + ".plist");
}

Status install_agent(
    ProcessRunner& runner, ScheduledJob job, const std::vector<CalendarInterval>& intervals, const fs::path& program)
{
    const fs::path file = agent_file(job);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return tl::unexpected("Could not create " + file.parent_path().string() + ": " + error.message());
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << launchd_plist(job, {program.string(), std::string(job_flag(job))}, intervals);
        out.close();
        if (!out) {
            return tl::unexpected("Could not write " + file.string() + ".");
        }
    }
    // An older copy may still be loaded; unloading what is not loaded fails harmlessly.
    (void)runner.run({"launchctl", "unload", file.string()});
    return succeeded(runner.run({"launchctl", "load", file.string()}), "launchctl load");
}

Status remove_agent(ProcessRunner& runner, ScheduledJob job)
{
    const fs::path file = agent_file(job);
    std::error_code error;
    if (!fs::exists(file, error)) {
        return {};
    }
    (void)runner.run({"launchctl", "unload", file.string()});
    fs::remove(file, error);
    if (error) {
        return tl::unexpected("Could not delete " + file.string() + ": " + error.message());
    }
    return {};
}

// Launch Services opens a web address in the user's default browser.
bool open_in_default_browser(std::string_view address)
{
    CFURLRef url = CFURLCreateWithBytes(
        nullptr,
        reinterpret_cast<const UInt8*>(address.data()),
        static_cast<CFIndex>(address.size()),
        kCFStringEncodingUTF8,
        nullptr);
    if (url == nullptr) {
        return false;
    }
    const OSStatus status = LSOpenCFURLRef(url, nullptr);
    CFRelease(url);
    return status == noErr;
}

class DarwinPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(macos_appdata_dir(home_dir()), /*private_to_user=*/true);
    }

    PathResult logs_dir() const override { return ensure_dir(macos_logs_dir(home_dir()), true); }

    Status register_schedule(
        std::string_view cadence,
        std::string_view time_of_day,
        std::optional<std::vector<std::string>> weekdays) override
    {
        auto intervals = launchd_scan_intervals(cadence, time_of_day, weekdays);
        if (!intervals) {
            return tl::unexpected(intervals.error());
        }
        return install_agent(runner_, ScheduledJob::scan, *intervals, executable_path());
    }
    Status unregister_schedule() override { return remove_agent(runner_, ScheduledJob::scan); }
    Status register_healthcheck() override
    {
        return install_agent(runner_, ScheduledJob::healthcheck, launchd_healthcheck_intervals(), executable_path());
    }
    Status unregister_healthcheck() override { return remove_agent(runner_, ScheduledJob::healthcheck); }
    Status show_toast(std::string_view title, std::string_view message) override
    {
        return succeeded(runner_.run(osascript_notification_arguments(title, message)), "osascript");
    }
    Status open_url(std::string_view address) override
    {
        if (succeeded(runner_.run(macos_open_arguments(address)), "open")) {
            return {};
        }
        if (open_in_default_browser(address)) {
            return {};
        }
        return tl::unexpected(std::string("The address could not be opened."));
    }

protected:
    fs::path executable_path() const override
    {
        uint32_t size = 0;
        _NSGetExecutablePath(nullptr, &size);
        std::string buffer(size, '\0');
        if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
            return fs::current_path() / "huntloom";
        }
        return fs::weakly_canonical(fs::path(buffer.c_str()));
    }

private:
    ProcessRunner& runner_ = system_process_runner();
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<DarwinPlatform>();
}

} // namespace huntloom::platform
