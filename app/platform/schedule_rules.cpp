/*
 * Turns a schedule's cadence, time and days into what each system's scheduler takes: an OnCalendar
 * line and unit text for systemd, calendar intervals and a plist for launchd, and argument vectors
 * for schtasks. All three share cadence_days and scheduled_days for the day list, and checked_time
 * for the time and its error text. The health check is fixed to the second day of each month at
 * 08:00 on every system.
 */
#include "platform/schedule_rules.h"

#include "platform/schedule_record.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace huntloom::platform {

namespace {

// The fallback for a custom cadence when no valid day is given.
const std::vector<std::string> MondayToFriday = {"MON", "TUE", "WED", "THU", "FRI"};

std::string upper_ascii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

tl::expected<std::pair<int, int>, std::string> checked_time(std::string_view time_of_day)
{
    if (auto time = parse_time_of_day(time_of_day)) {
        return *time;
    }
    // Each builder that takes a time returns this text before producing any output.
    return tl::unexpected(fmt::format("The time of day \"{}\" is not a 24-hour HH:MM time.", time_of_day));
}

// The days a cadence runs on: none for daily, the first valid day for weekly, the valid list for custom.
std::optional<std::vector<std::string>>
cadence_days(std::string_view cadence, const std::optional<std::vector<std::string>>& weekdays)
{
    if (cadence == "weekly") {
        // scheduled_days never returns empty with the {"MON"} fallback, so front() exists. Weekly
        // with ["fri", "tue"] runs on FRI only.
        return std::vector<std::string>{scheduled_days(weekdays, {"MON"}).front()};
    }
    if (cadence == "custom") {
        return scheduled_days(weekdays, MondayToFriday);
    }
    return std::nullopt;
}

// For example, {"MON", "WED"} with "," gives "MON,WED", and an empty list gives "".
std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : std::string(separator)) + part;
    }
    return joined;
}

// A systemd command-line word: quoted, with C escapes, and "%" and "$" doubled so that neither a
// specifier nor a variable is expanded inside the path.
std::string systemd_word(std::string_view text)
{
    // Wrapping the whole path in quotes keeps a path with spaces as one argument. For example,
    // /opt/a b/100%/hl becomes "/opt/a b/100%%/hl".
    std::string word = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            word += "\\\"";
            break;
        case '\\':
            word += "\\\\";
            break;
        case '%':
            word += "%%";
            break;
        case '$':
            word += "$$";
            break;
        default:
            word += c;
        }
    }
    return word + "\"";
}

// Escapes only &, < and >, which is enough for plist element text.
std::string xml_text(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A missing Day or Weekday key is left out, and launchd treats an absent key as matching any
// value.
std::string plist_interval(const CalendarInterval& interval, std::string_view indent)
{
    std::string text = fmt::format("{}<dict>\n", indent);
    auto entry = [&](std::string_view key, int value) {
        text += fmt::format("{}\t<key>{}</key>\n{}\t<integer>{}</integer>\n", indent, key, indent, value);
    };
    if (interval.day) {
        entry("Day", *interval.day);
    }
    entry("Hour", interval.hour);
    entry("Minute", interval.minute);
    if (interval.weekday) {
        entry("Weekday", *interval.weekday);
    }
    return text + fmt::format("{}</dict>\n", indent);
}

std::string windows_quote(std::string_view argument)
{
    // An argument with no blank or quote is returned as it is. An empty argument becomes "".
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless they precede a quote, where each must be doubled.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

} // namespace

std::string_view job_flag(ScheduledJob job)
{
    // ScheduledJob::scan maps to --scan, and any other job to --verify-sources.
    return job == ScheduledJob::scan ? "--scan" : "--verify-sources";
}

std::vector<std::string>
scheduled_days(const std::optional<std::vector<std::string>>& days, const std::vector<std::string>& fallback)
{
    std::vector<std::string> kept;
    // nullopt counts as no days, so the fallback is returned. Codes are kept once each, in
    // first-seen order after upper-casing.
    for (const std::string& day : days.value_or(std::vector<std::string>{})) {
        std::string code = upper_ascii(day);
        if (weekday_index(code) && std::find(kept.begin(), kept.end(), code) == kept.end()) {
            kept.push_back(std::move(code));
        }
    }
    return kept.empty() ? fallback : kept;
}

// ---- systemd ----

std::string_view systemd_unit_name(ScheduledJob job)
{
    return job == ScheduledJob::scan ? "huntloom-scan" : "huntloom-healthcheck";
}

tl::expected<std::string, std::string> systemd_on_calendar(
    std::string_view cadence, std::string_view time_of_day, const std::optional<std::vector<std::string>>& weekdays)
{
    auto time = checked_time(time_of_day);
    if (!time) {
        return tl::unexpected(time.error());
    }
    std::string prefix;
    if (auto days = cadence_days(cadence, weekdays)) {
        std::vector<std::string> names;
        for (const std::string& code : *days) {
            // systemd spells days "Mon", "Tue", …
            names.push_back(
                code.substr(0, 1) + std::string(1, static_cast<char>(code[1] - 'A' + 'a')) +
                std::string(1, static_cast<char>(code[2] - 'A' + 'a')));
        }
        prefix = join(names, ",") + " ";
    }
    return fmt::format("{}*-*-* {:02}:{:02}:00", prefix, time->first, time->second);
}

std::string systemd_healthcheck_calendar()
{
    // The second day of every month at 08:00, matching launchd_healthcheck_intervals and
    // schtasks_create_healthcheck.
    return "*-*-02 08:00:00";
}

tl::expected<std::string, std::string> systemd_service_unit(ScheduledJob job, const std::filesystem::path& executable)
{
    const std::string path = executable.string();
    // A unit file is read line by line, so a line break would end ExecStart early.
    if (path.find_first_of("\r\n") != std::string::npos) {
        return tl::unexpected(std::string("The program's path holds a line break, which a systemd unit cannot hold."));
    }
    const std::string_view what = job == ScheduledJob::scan ? "scheduled scan" : "monthly source check";
    return fmt::format(
        "[Unit]\nDescription=Huntloom {}\n\n[Service]\nType=oneshot\nExecStart={} {}\n",
        what,
        systemd_word(path),
        job_flag(job));
}

std::string systemd_timer_unit(ScheduledJob job, std::string_view on_calendar)
{
    const std::string_view what = job == ScheduledJob::scan ? "scheduled scan" : "monthly source check";
    // Unit= names the service with the same base name as systemd_unit_name, so the service file
    // must be written under that name.
    return fmt::format(
        "[Unit]\nDescription=Huntloom {} timer\n\n[Timer]\nOnCalendar={}\nUnit={}.service\n\n"
        "[Install]\nWantedBy=timers.target\n",
        what,
        on_calendar,
        systemd_unit_name(job));
}

// ---- launchd ----

std::string_view launchd_label(ScheduledJob job)
{
    return job == ScheduledJob::scan ? "com.huntloom.scan" : "com.huntloom.healthcheck";
}

tl::expected<std::vector<CalendarInterval>, std::string> launchd_scan_intervals(
    std::string_view cadence, std::string_view time_of_day, const std::optional<std::vector<std::string>>& weekdays)
{
    auto time = checked_time(time_of_day);
    if (!time) {
        return tl::unexpected(time.error());
    }
    const CalendarInterval at{std::nullopt, time->first, time->second, std::nullopt};
    auto days = cadence_days(cadence, weekdays);
    if (!days) {
        // For daily, one interval with neither day nor weekday makes launchd fire every day at
        // that time.
        return std::vector<CalendarInterval>{at};
    }
    std::vector<CalendarInterval> intervals;
    for (const std::string& code : *days) {
        CalendarInterval interval = at;
        // launchd counts from Sunday = 0; our index counts from Monday = 0.
        interval.weekday = (*weekday_index(code) + 1) % 7;
        intervals.push_back(interval);
    }
    return intervals;
}

std::vector<CalendarInterval> launchd_healthcheck_intervals()
{
    // Day 2 at 08:00, with any weekday.
    return {CalendarInterval{2, 8, 0, std::nullopt}};
}

std::string launchd_plist(
    ScheduledJob job,
    const std::vector<std::string>& program_arguments,
    const std::vector<CalendarInterval>& intervals,
    const std::optional<std::string>& working_directory)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    text += fmt::format("\t<key>Label</key>\n\t<string>{}</string>\n", launchd_label(job));
    text += "\t<key>ProgramArguments</key>\n\t<array>\n";
    for (const std::string& argument : program_arguments) {
        text += fmt::format("\t\t<string>{}</string>\n", xml_text(argument));
    }
    // RunAtLoad is false, so loading the job does not run a scan at once.
    text += "\t</array>\n\t<key>RunAtLoad</key>\n\t<false/>\n\t<key>StartCalendarInterval</key>\n";
    // A single interval is written as one dict; several are written as an array of dicts.
    if (intervals.size() == 1) {
        text += plist_interval(intervals.front(), "\t");
    } else {
        text += "\t<array>\n";
        for (const CalendarInterval& interval : intervals) {
            text += plist_interval(interval, "\t\t");
        }
        text += "\t</array>\n";
    }
    if (working_directory) {
        text += fmt::format("\t<key>WorkingDirectory</key>\n\t<string>{}</string>\n", xml_text(*working_directory));
    }
    return text + "</dict>\n</plist>\n";
}

// ---- Task Scheduler ----

std::string_view schtasks_task_name(ScheduledJob job)
{
    return job == ScheduledJob::scan ? "Huntloom\\Huntloom Scan" : "Huntloom\\Huntloom Health Check";
}

std::string schtasks_task_command(std::string_view executable, ScheduledJob job)
{
    // The quotes keep an executable path with spaces as one token inside the /TR command, for
    // example "C:\Program Files\hl.exe" --scan.
    return fmt::format("\"{}\" {}", executable, job_flag(job));
}

tl::expected<std::vector<std::string>, std::string> schtasks_create_scan(
    std::string_view task_command,
    std::string_view cadence,
    std::string_view time_of_day,
    const std::optional<std::vector<std::string>>& weekdays)
{
    auto time = checked_time(time_of_day);
    if (!time) {
        return tl::unexpected(time.error());
    }
    std::vector<std::string> arguments = {
        "schtasks",
        "/Create",
        "/TN",
        std::string(schtasks_task_name(ScheduledJob::scan)),
        "/TR",
        std::string(task_command)};
    if (auto days = cadence_days(cadence, weekdays)) {
        // Weekly passes one day and custom passes the list, for example /D MON,FRI.
        arguments.insert(arguments.end(), {"/SC", "WEEKLY", "/D", join(*days, ",")});
    } else {
        arguments.insert(arguments.end(), {"/SC", "DAILY"});
    }
    // /F replaces any existing task of the same name without asking.
    arguments.insert(arguments.end(), {"/ST", fmt::format("{:02}:{:02}", time->first, time->second), "/F"});
    return arguments;
}

std::vector<std::string> schtasks_create_healthcheck(std::string_view task_command)
{
    return {
        "schtasks",
        "/Create",
        "/TN",
        std::string(schtasks_task_name(ScheduledJob::healthcheck)),
        "/TR",
        std::string(task_command),
        "/SC",
        "MONTHLY",
        "/D",
        "2",
        "/ST",
        "08:00",
        "/F"};
}

std::vector<std::string> schtasks_delete(ScheduledJob job)
{
    return {"schtasks", "/Delete", "/TN", std::string(schtasks_task_name(job)), "/F"};
}

std::string windows_command_line(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        // Quotes each argument as needed and joins them with single spaces, so a receiver that
        // splits the line by the same rules gets the vector back.
        line += (line.empty() ? "" : " ") + windows_quote(argument);
    }
    return line;
}

} // namespace huntloom::platform
