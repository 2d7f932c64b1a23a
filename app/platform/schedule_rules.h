#pragma once

// How each system's scheduler is told to start this program: the systemd user units, the launchd
// property lists and the schtasks command lines. Pure text, built the same on every system so all
// three forms are checked wherever the tests run.

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::platform {

// The two jobs the scheduler starts: the scan (--scan) and the monthly source check (--verify-sources).
enum class ScheduledJob
{
    scan,
    healthcheck
};

[[nodiscard]] std::string_view job_flag(ScheduledJob job);

// The given days upper-cased, valid codes only, in their order without repeats; `fallback` when
// none is left.
[[nodiscard]] std::vector<std::string>
scheduled_days(const std::optional<std::vector<std::string>>& days, const std::vector<std::string>& fallback);

// ---- systemd (Linux) ----

// "huntloom-scan" or "huntloom-healthcheck"; the units are <name>.service and <name>.timer.
[[nodiscard]] std::string_view systemd_unit_name(ScheduledJob job);
// The timer's OnCalendar value: "*-*-* 09:00:00", "Wed *-*-* 09:00:00", "Mon,Fri *-*-* 09:00:00".
// An error for a time that is not "HH:MM".
[[nodiscard]] tl::expected<std::string, std::string> systemd_on_calendar(
    std::string_view cadence, std::string_view time_of_day, const std::optional<std::vector<std::string>>& weekdays);
// The second day of every month at 08:00.
[[nodiscard]] std::string systemd_healthcheck_calendar();
// The one-shot service that runs the program with the job's flag. An error for a path systemd
// cannot hold (a line break in it).
[[nodiscard]] tl::expected<std::string, std::string>
systemd_service_unit(ScheduledJob job, const std::filesystem::path& executable);
[[nodiscard]] std::string systemd_timer_unit(ScheduledJob job, std::string_view on_calendar);

// ---- launchd (macOS) ----

struct CalendarInterval
{
    std::optional<int> day;
    int hour = 0;
    int minute = 0;
    std::optional<int> weekday; // Sunday 0 … Saturday 6
};

[[nodiscard]] std::string_view launchd_label(ScheduledJob job); // com.huntloom.scan, com.huntloom.healthcheck
[[nodiscard]] tl::expected<std::vector<CalendarInterval>, std::string> launchd_scan_intervals(
    std::string_view cadence, std::string_view time_of_day, const std::optional<std::vector<std::string>>& weekdays);
[[nodiscard]] std::vector<CalendarInterval> launchd_healthcheck_intervals();
// The launch agent's property list. `working_directory` is set for a development run only.
[[nodiscard]] std::string launchd_plist(
    ScheduledJob job,
    const std::vector<std::string>& program_arguments,
    const std::vector<CalendarInterval>& intervals,
    const std::optional<std::string>& working_directory = std::nullopt);

// ---- Task Scheduler (Windows) ----

[[nodiscard]] std::string_view schtasks_task_name(ScheduledJob job); // Huntloom\Huntloom Scan, …
// The task's command: the quoted executable path, a space and the job's flag.
[[nodiscard]] std::string schtasks_task_command(std::string_view executable, ScheduledJob job);
// Full argument vectors, "schtasks" first.
[[nodiscard]] tl::expected<std::vector<std::string>, std::string> schtasks_create_scan(
    std::string_view task_command,
    std::string_view cadence,
    std::string_view time_of_day,
    const std::optional<std::vector<std::string>>& weekdays);
[[nodiscard]] std::vector<std::string> schtasks_create_healthcheck(std::string_view task_command);
[[nodiscard]] std::vector<std::string> schtasks_delete(ScheduledJob job);
// One Windows command line that CommandLineToArgvW splits back into exactly these arguments.
[[nodiscard]] std::string windows_command_line(const std::vector<std::string>& arguments);

} // namespace huntloom::platform
