// Linux: XDG folders, scheduled runs as systemd user timers, notifications through notify-send and
// addresses opened with xdg-open.

#include "platform/detail/native.h"
#include "platform/folders.h"
#include "platform/notify_rules.h"
#include "platform/process.h"
#include "platform/schedule_rules.h"
#include "platform/schedule_systemd.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <system_error>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    // Order: a non-empty HOME, then the password entry of the real user id, then the working
    // folder as a last resort.
    if (auto home = env_var("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return fs::current_path();
}

class LinuxPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(xdg_appdata_dir(env_var("XDG_DATA_HOME"), home_dir()), /*private_to_user=*/true);
    }

    PathResult logs_dir() const override
    {
        // logs lives inside the data folder, so the data folder is created and made private first.
        // A failure there is passed through unchanged.
        return appdata_dir().and_then([](const fs::path& appdata) { return ensure_dir(appdata / "logs", true); });
    }

    Status register_schedule(
        std::string_view cadence,
        std::string_view time_of_day,
        std::optional<std::vector<std::string>> weekdays) override
    {
        // The cadence, time and weekdays are first turned into a systemd calendar expression. When
        // that fails, its error is returned and the scheduler is never called.
        auto on_calendar = systemd_on_calendar(cadence, time_of_day, weekdays);
        if (!on_calendar) {
            return tl::unexpected(on_calendar.error());
        }
        return scheduler().register_job(ScheduledJob::scan, *on_calendar);
    }
    Status unregister_schedule() override { return scheduler().unregister_job(ScheduledJob::scan); }
    Status register_healthcheck() override
    {
        return scheduler().register_job(ScheduledJob::healthcheck, systemd_healthcheck_calendar());
    }
    Status unregister_healthcheck() override { return scheduler().unregister_job(ScheduledJob::healthcheck); }
    Status show_toast(std::string_view title, std::string_view message) override
    {
        // Unlike open_url, this goes through run, and its result is checked under the name
        // notify-send.
        return succeeded(runner_.run(notify_send_arguments(title, message)), "notify-send");
    }
    // Not waited for: xdg-open may stay until the browser it started is closed.
    Status open_url(std::string_view address) override { return runner_.start(xdg_open_arguments(address)); }

protected:
    // A new scheduler is built on each call, so XDG_CONFIG_HOME and HOME are read when
    // registering. It shares runner_ with the other methods.
    SystemdScheduler scheduler() const
    {
        return SystemdScheduler(
            runner_, systemd_user_unit_dir(env_var("XDG_CONFIG_HOME"), home_dir()), executable_path());
    }

    fs::path executable_path() const override
    {
        std::error_code ec;
        // /proc/self/exe links to the running binary. When it cannot be read, a huntloom path in
        // the working folder is used instead.
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::current_path() / "huntloom" : exe;
    }

private:
    // The runner from system_process_runner, bound once when the platform is constructed.
    ProcessRunner& runner_ = system_process_runner();
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<LinuxPlatform>();
}

} // namespace huntloom::platform
