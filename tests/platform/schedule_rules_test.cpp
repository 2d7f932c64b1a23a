/*
 * Checks the pure builders behind each scheduler and notifier: systemd calendars and unit files,
 * launchd intervals and property lists, schtasks argument vectors with Windows command-line
 * quoting, and the notify-send, xdg-open, osascript and open arguments. None of them runs a
 * program; each returns text or an argument vector for a scheduler or runner to use. An empty
 * optional or failed result marks a rejected time or path.
 */
#include "platform/notify_rules.h"
#include "platform/schedule_rules.h"

#include <gtest/gtest.h>

namespace huntloom::platform {
namespace {

using Days = std::optional<std::vector<std::string>>;
using Args = std::vector<std::string>;

TEST(SystemdRules, CalendarFromCadenceTimeAndDays)
{
    struct Case
    {
        std::string cadence;
        std::string time;
        Days days;
        std::string expected;
    };
    // Daily ignores any days. Weekly takes the first valid day after upper-casing (xyz, thu, FRI
    // gives Thu), or Mon when there is none. Custom keeps the valid days in order without repeats,
    // falling back to Mon through Fri. Days are written as capitalised three-letter names.
    const Case cases[] = {
        {"daily", "09:00", std::nullopt, "*-*-* 09:00:00"},
        {"daily", "23:59", Args{"WED"}, "*-*-* 23:59:00"},
        {"weekly", "07:05", Args{"WED"}, "Wed *-*-* 07:05:00"},
        {"weekly", "07:05", Args{"xyz", "thu", "FRI"}, "Thu *-*-* 07:05:00"},
        {"weekly", "07:05", std::nullopt, "Mon *-*-* 07:05:00"},
        {"custom", "18:30", Args{"fri", "MON", "FRI"}, "Fri,Mon *-*-* 18:30:00"},
        {"custom", "18:30", Args{}, "Mon,Tue,Wed,Thu,Fri *-*-* 18:30:00"},
        {"custom", "00:00", Args{"SAT", "SUN"}, "Sat,Sun *-*-* 00:00:00"},
    };
    for (const Case& c : cases) {
        auto calendar = systemd_on_calendar(c.cadence, c.time, c.days);
        ASSERT_TRUE(calendar.has_value()) << c.cadence << " " << c.time;
        EXPECT_EQ(*calendar, c.expected);
    }
    // The hour must have two digits, so 9:00 yields no calendar.
    EXPECT_FALSE(systemd_on_calendar("daily", "9:00", std::nullopt).has_value());
    EXPECT_EQ(systemd_healthcheck_calendar(), "*-*-02 08:00:00");
}

TEST(SystemdRules, UnitFilesRunTheProgramWithItsFlag)
{
    // The executable path is quoted in ExecStart, and the job chooses the flag: scan gives --scan
    // and healthcheck gives --verify-sources.
    EXPECT_EQ(
        systemd_service_unit(ScheduledJob::scan, "/opt/Huntloom/huntloom").value(),
        "[Unit]\nDescription=Huntloom scheduled scan\n\n[Service]\nType=oneshot\n"
        "ExecStart=\"/opt/Huntloom/huntloom\" --scan\n");
    EXPECT_EQ(
        systemd_timer_unit(ScheduledJob::healthcheck, "*-*-02 08:00:00"),
        "[Unit]\nDescription=Huntloom monthly source check timer\n\n[Timer]\nOnCalendar=*-*-02 08:00:00\n"
        "Unit=huntloom-healthcheck.service\n\n[Install]\nWantedBy=timers.target\n");
    // Quotes, backslashes, specifiers and variables in the path stay literal.
    auto odd = systemd_service_unit(ScheduledJob::healthcheck, "/home/a b/100%\"$HOME\\x/huntloom");
    ASSERT_TRUE(odd.has_value());
    // % and $ are doubled so systemd reads them literally, and the quote and backslash are escaped
    // with a backslash inside the quoted path.
    EXPECT_NE(odd->find("ExecStart=\"/home/a b/100%%\\\"$$HOME\\\\x/huntloom\" --verify-sources\n"), std::string::npos)
        << *odd;
    // A newline in the path is refused, because it would begin a new line of the unit file.
    EXPECT_FALSE(systemd_service_unit(ScheduledJob::scan, "/tmp/a\nExecStartPre=/bin/evil").has_value());
}

TEST(LaunchdRules, IntervalsFromCadence)
{
    // launchd counts weekdays from Sunday as 0, so WED is 3. The day field stays empty for weekly
    // and daily intervals.
    auto weekly = launchd_scan_intervals("weekly", "09:30", Args{"WED"}).value();
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_EQ(weekly[0].weekday, 3);
    EXPECT_EQ(weekly[0].hour, 9);
    EXPECT_EQ(weekly[0].minute, 30);
    EXPECT_EQ(weekly[0].day, std::nullopt);

    EXPECT_EQ(launchd_scan_intervals("weekly", "09:30", std::nullopt).value()[0].weekday, 1);

    auto daily = launchd_scan_intervals("daily", "21:05", std::nullopt).value();
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].weekday, std::nullopt);
    EXPECT_EQ(daily[0].hour, 21);
    EXPECT_EQ(daily[0].minute, 5);

    auto custom = launchd_scan_intervals("custom", "06:00", Args{"sun", "SAT", "xyz", "MON"}).value();
    std::vector<std::optional<int>> weekdays;
    for (const CalendarInterval& interval : custom) {
        weekdays.push_back(interval.weekday);
    }
    // Custom gives one interval per valid day in the given order: sun, SAT, MON gives 0, 6, 1, and
    // xyz is dropped. With no days, it falls back to the five working days.
    EXPECT_EQ(weekdays, (std::vector<std::optional<int>>{0, 6, 1}));
    EXPECT_EQ(launchd_scan_intervals("custom", "06:00", std::nullopt).value().size(), 5u);

    auto health = launchd_healthcheck_intervals();
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0].day, 2);
    EXPECT_EQ(health[0].hour, 8);
    EXPECT_EQ(health[0].minute, 0);
    EXPECT_EQ(health[0].weekday, std::nullopt);

    // An hour of 25 is outside 00-23, so no intervals are produced.
    EXPECT_FALSE(launchd_scan_intervals("daily", "25:00", std::nullopt).has_value());
}

TEST(LaunchdRules, PropertyListHoldsOneIntervalOrAnArray)
{
    const std::string single = launchd_plist(
        ScheduledJob::healthcheck,
        {"/Applications/Huntloom.app/Contents/MacOS/huntloom", "--verify-sources"},
        launchd_healthcheck_intervals());
    // A single interval is written as a plain dict, with its keys in the order Day, Hour, Minute.
    // RunAtLoad is false, so loading the job does not run it.
    EXPECT_EQ(
        single,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>Label</key>\n\t<string>com.huntloom.healthcheck</string>\n"
        "\t<key>ProgramArguments</key>\n\t<array>\n"
        "\t\t<string>/Applications/Huntloom.app/Contents/MacOS/huntloom</string>\n"
        "\t\t<string>--verify-sources</string>\n\t</array>\n"
        "\t<key>RunAtLoad</key>\n\t<false/>\n"
        "\t<key>StartCalendarInterval</key>\n\t<dict>\n"
        "\t\t<key>Day</key>\n\t\t<integer>2</integer>\n"
        "\t\t<key>Hour</key>\n\t\t<integer>8</integer>\n"
        "\t\t<key>Minute</key>\n\t\t<integer>0</integer>\n"
        "\t</dict>\n</dict>\n</plist>\n");

    // Several intervals become an array of dicts. The characters &, < and > in strings are
    // XML-escaped, and the optional last argument adds WorkingDirectory, which is absent without
    // it.
    const std::string several = launchd_plist(
        ScheduledJob::scan,
        {"/Users/a&b/<huntloom>", "--scan"},
        launchd_scan_intervals("custom", "07:00", Args{"MON", "WED"}).value(),
        "/Users/a&b/src");
    EXPECT_NE(several.find("<string>com.huntloom.scan</string>"), std::string::npos);
    EXPECT_NE(several.find("<string>/Users/a&amp;b/&lt;huntloom&gt;</string>"), std::string::npos);
    EXPECT_NE(
        several.find("\t<key>StartCalendarInterval</key>\n\t<array>\n\t\t<dict>\n"
                     "\t\t\t<key>Hour</key>\n\t\t\t<integer>7</integer>\n"
                     "\t\t\t<key>Minute</key>\n\t\t\t<integer>0</integer>\n"
                     "\t\t\t<key>Weekday</key>\n\t\t\t<integer>1</integer>\n\t\t</dict>\n\t\t<dict>\n"),
        std::string::npos)
        << several;
    EXPECT_NE(several.find("<key>WorkingDirectory</key>\n\t<string>/Users/a&amp;b/src</string>"), std::string::npos);
    EXPECT_EQ(single.find("WorkingDirectory"), std::string::npos);
}

TEST(SchtasksRules, ScanTaskArgumentsPerCadence)
{
    // The executable is wrapped in double quotes and followed by the job's flag, making the single
    // /TR value.
    const std::string command = schtasks_task_command("C:\\Program Files\\Huntloom\\huntloom.exe", ScheduledJob::scan);
    EXPECT_EQ(command, "\"C:\\Program Files\\Huntloom\\huntloom.exe\" --scan");
    const Args head = {"schtasks", "/Create", "/TN", "Huntloom\\Huntloom Scan", "/TR", command};
    struct Case
    {
        std::string cadence;
        Days days;
        Args flags;
    };
    // Weekly takes the first valid day, or MON when there is none. Custom joins the valid days
    // with commas, falling back to MON through FRI. Every vector ends with /ST and the time, then
    // /F so an existing task is overwritten.
    const Case cases[] = {
        {"daily", std::nullopt, {"/SC", "DAILY"}},
        {"weekly", Args{"WED"}, {"/SC", "WEEKLY", "/D", "WED"}},
        {"weekly", Args{"bad", "sat", "MON"}, {"/SC", "WEEKLY", "/D", "SAT"}},
        {"weekly", std::nullopt, {"/SC", "WEEKLY", "/D", "MON"}},
        {"custom", Args{"mon", "WED", "xyz"}, {"/SC", "WEEKLY", "/D", "MON,WED"}},
        {"custom", Args{}, {"/SC", "WEEKLY", "/D", "MON,TUE,WED,THU,FRI"}},
    };
    for (const Case& c : cases) {
        Args expected = head;
        expected.insert(expected.end(), c.flags.begin(), c.flags.end());
        expected.insert(expected.end(), {"/ST", "06:45", "/F"});
        EXPECT_EQ(schtasks_create_scan(command, c.cadence, "06:45", c.days).value(), expected) << c.cadence;
    }
    // A 12-hour time with a suffix is refused.
    EXPECT_FALSE(schtasks_create_scan(command, "daily", "06:45pm", std::nullopt).has_value());
}

TEST(SchtasksRules, HealthCheckAndDeletion)
{
    const std::string command = schtasks_task_command("C:\\H\\huntloom.exe", ScheduledJob::healthcheck);
    EXPECT_EQ(command, "\"C:\\H\\huntloom.exe\" --verify-sources");
    // The health check runs monthly on day 2 at 08:00, the same slot as in the systemd and launchd
    // rules.
    EXPECT_EQ(
        schtasks_create_healthcheck(command),
        (Args{
            "schtasks",
            "/Create",
            "/TN",
            "Huntloom\\Huntloom Health Check",
            "/TR",
            command,
            "/SC",
            "MONTHLY",
            "/D",
            "2",
            "/ST",
            "08:00",
            "/F"}));
    // Deletion passes /F so schtasks does not ask for confirmation.
    EXPECT_EQ(
        schtasks_delete(ScheduledJob::scan), (Args{"schtasks", "/Delete", "/TN", "Huntloom\\Huntloom Scan", "/F"}));
    EXPECT_EQ(
        schtasks_delete(ScheduledJob::healthcheck),
        (Args{"schtasks", "/Delete", "/TN", "Huntloom\\Huntloom Health Check", "/F"}));
}

TEST(SchtasksRules, CommandLineQuotingSurvivesWindowsSplitting)
{
    // An argument with no space or quote passes unchanged. Otherwise it is wrapped in quotes, each
    // inner quote gets a backslash, and backslashes before a quote or before the closing quote are
    // doubled; for example, two backslashes before a quote become four, plus one for the quote. An
    // empty argument becomes a pair of quotes.
    const std::pair<Args, std::string> cases[] = {
        {{"schtasks", "/F"}, "schtasks /F"},
        {{"a b", ""}, "\"a b\" \"\""},
        {{"/TR", "\"C:\\Program Files\\h.exe\" --scan"}, "/TR \"\\\"C:\\Program Files\\h.exe\\\" --scan\""},
        {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\\\""},
        {{"C:\\no\\space"}, "C:\\no\\space"},
        {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(windows_command_line(arguments), expected);
    }
}

TEST(NotifyRules, TextsAreArgumentsNeverOptionsOrScript)
{
    // A message beginning with a dash comes after --, so notify-send reads it as body text and not
    // as an option.
    EXPECT_EQ(
        notify_send_arguments("Huntloom", "-u critical"),
        (Args{"notify-send", "--app-name=Huntloom", "--", "Huntloom", "-u critical"}));
    EXPECT_EQ(xdg_open_arguments("https://example.com/?a=1&b=2"), (Args{"xdg-open", "https://example.com/?a=1&b=2"}));
    // For osascript, the title and text are put inside AppleScript string literals, with their
    // backslashes and quotes escaped.
    EXPECT_EQ(
        osascript_notification_arguments("Say \"hi\"", "C:\\ \"3 new\""),
        (Args{"osascript", "-e", "display notification \"C:\\\\ \\\"3 new\\\"\" with title \"Say \\\"hi\\\"\""}));
    EXPECT_EQ(macos_open_arguments("https://example.com/"), (Args{"open", "https://example.com/"}));
}

} // namespace
} // namespace huntloom::platform
