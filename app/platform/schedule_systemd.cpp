/*
 * Installs and removes scheduled jobs as systemd user units: it writes a service file and a timer
 * file into one unit folder and drives `systemctl --user` through the injected process runner.
 * register_job builds the service text first, creates the folder, writes the service and then the
 * timer, reloads the manager and enables the timer, and each step runs only when the one before it
 * succeeded. unregister_job runs the other way: it disables the timer, deletes both files and
 * reloads. A systemctl failure that points at a missing session bus is reworded so the user learns
 * that no user session is running.
 */
#include "platform/schedule_systemd.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <system_error>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

// Plain case-sensitive substring search; the first needle found anywhere in the text decides, and
// an empty needle list gives false.
bool mentions_any(std::string_view text, std::initializer_list<std::string_view> needles)
{
    for (std::string_view needle : needles) {
        if (text.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// systemctl's words for a unit it does not know: removing such a unit has nothing left to do.
bool no_such_unit(std::string_view message)
{
    return mentions_any(message, {"does not exist", "not loaded", "No such file", "not found"});
}

// Replaces any earlier contents. Checking the stream after close catches a file that would not
// open as well as a write that failed.
Status write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        return tl::unexpected(fmt::format("Could not write {}.", path.string()));
    }
    return {};
}

} // namespace

// For example "/home/a/cfg" gives "/home/a/cfg/systemd/user", while "cfg", an empty value or no
// value gives home/.config/systemd/user.
fs::path systemd_user_unit_dir(const std::optional<std::string>& xdg_config_home, const fs::path& home)
{
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
    if (xdg_config_home && !xdg_config_home->empty() && fs::path(*xdg_config_home).is_absolute()) {
        return fs::path(*xdg_config_home) / "systemd" / "user";
    }
    return home / ".config" / "systemd" / "user";
}

SystemdScheduler::SystemdScheduler(ProcessRunner& runner, fs::path unit_dir, fs::path executable)
    : runner_(runner)
    , unit_dir_(std::move(unit_dir))
    , executable_(std::move(executable))
{}

fs::path SystemdScheduler::unit_path(ScheduledJob job, std::string_view suffix) const
{
    return unit_dir_ / (std::string(systemd_unit_name(job)) + std::string(suffix));
}

// After the two words are prepended, arguments[2] is the subcommand ("daemon-reload", "enable",
// "disable"), which names the failed step in the error text; every caller passes at least one
// argument.
Status SystemdScheduler::systemctl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"systemctl", "--user"});
    Status status = succeeded(runner_.run(arguments), "systemctl --user " + arguments[2]);
    if (!status && mentions_any(status.error(), {"Failed to connect to bus", "No medium found", "DBUS_SESSION_BUS"})) {
        return tl::unexpected(
            "No systemd user session is running for this login, so automatic scans cannot be scheduled. " +
            status.error());
    }
    return status;
}

Status SystemdScheduler::register_job(ScheduledJob job, std::string_view on_calendar)
{
    // The service text is built before anything touches the disk, so an executable path that
    // systemd cannot hold fails without leaving partial files behind.
    auto service = systemd_service_unit(job, executable_);
    if (!service) {
        return tl::unexpected(service.error());
    }
    std::error_code error;
    fs::create_directories(unit_dir_, error);
    if (error) {
        return tl::unexpected(fmt::format("Could not create {}: {}", unit_dir_.string(), error.message()));
    }
    // systemctl enable takes a unit name, not a path, so the timer is named by its file name
    // alone.
    const std::string timer = std::string(systemd_unit_name(job)) + ".timer";
    return write_file(unit_path(job, ".service"), *service)
        .and_then([&] { return write_file(unit_path(job, ".timer"), systemd_timer_unit(job, on_calendar)); })
        // The reload also moves an already running timer to a changed time.
        .and_then([&] { return systemctl({"daemon-reload"}); })
        .and_then([&] {
            return systemctl({"enable", "--now", timer});
        });
}

Status SystemdScheduler::unregister_job(ScheduledJob job)
{
    const fs::path service = unit_path(job, ".service");
    const fs::path timer = unit_path(job, ".timer");
    std::error_code error;
    // When neither file exists the job counts as never registered, and success comes back without
    // calling systemctl.
    if (!fs::exists(service, error) && !fs::exists(timer, error)) {
        return {};
    }
    Status result = systemctl({"disable", "--now", timer.filename().string()});
    // A unit the manager does not know has nothing left to disable, so that reply counts as
    // success.
    if (!result && no_such_unit(result.error())) {
        result = {};
    }
    // The files go even when the manager could not be reached, so nothing starts the job later.
    for (const fs::path& path : {timer, service}) {
        fs::remove(path, error);
        // Only the first failure is kept; later delete errors do not replace it.
        if (error && result) {
            result = tl::unexpected(fmt::format("Could not delete {}: {}", path.string(), error.message()));
        }
    }
    // The reload runs even after a failure so the manager drops units whose files are gone. An
    // earlier failure is returned in place of the reload's result.
    Status reload = systemctl({"daemon-reload"});
    return result ? reload : result;
}

} // namespace huntloom::platform
