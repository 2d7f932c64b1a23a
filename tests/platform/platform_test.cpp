/*
 * Exercises the single platform object from get_platform in a sandboxed environment: folders
 * resolved from a redirected data home, the resources override, and on Linux the scheduling and
 * notification calls. The Linux fixture puts a bin folder of fake scripts first on PATH and points
 * XDG_CONFIG_HOME into the temporary tree, so unit files land there. Each program call adds one
 * line of |-terminated arguments to calls.log, and the tests compare that log and the unit files
 * with what should have been asked of the system.
 */
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace huntloom::platform {
namespace {

namespace fs = std::filesystem;

TEST(Platform, FactoryReturnsOneInstance)
{
    // Equal addresses show that every call yields the same object, which lets the later tests call
    // get_platform again and again.
    EXPECT_EQ(&get_platform(), &get_platform());
}

TEST(Platform, AppDataAndLogsAreCreatedInsideTheDataHome)
{
    test::AppDataSandbox sandbox;
    // The folder must be absent at the start, so the checks below prove that logs_dir created it.
    ASSERT_FALSE(fs::exists(sandbox.appdata()));

    // logs_dir is asked first, so it has to create the data folder as well, since logs lives
    // inside it.
    auto logs = get_platform().logs_dir();
    ASSERT_TRUE(logs.has_value()) << logs.error();
    EXPECT_EQ(*logs, sandbox.appdata() / "logs");
    EXPECT_TRUE(fs::is_directory(*logs));

    auto appdata = get_platform().appdata_dir();
    ASSERT_TRUE(appdata.has_value());
    EXPECT_EQ(*appdata, sandbox.appdata());
    // The data folder is made private to the user: after masking, only the owner permissions
    // remain.
    EXPECT_EQ(fs::status(*appdata).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Platform, ResourcesFollowTheOverrideAndAreNeverCreated)
{
    test::TempDir tmp;
    test::ScopedEnv resources("HUNTLOOM_RESOURCES", tmp.path().string());
    // The override is used as the root exactly as given, and resources_dir appends data to it
    // without creating that folder.
    EXPECT_EQ(get_platform().resource_root(), tmp.path());
    EXPECT_EQ(get_platform().resources_dir(), tmp.path() / "data");
    EXPECT_FALSE(fs::exists(tmp.path() / "data"));
}

#ifdef __linux__
// The real Linux platform against stand-in systemctl and notify-send programs placed first on PATH:
// each appends its arguments, one call per line, to a log; nothing reaches the real user manager.
class LinuxPlatformTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so tmp exists before its path goes into the PATH and
    // XDG_CONFIG_HOME values. The ScopedEnv members restore both variables when the fixture is
    // destroyed.
    LinuxPlatformTest()
        : path("PATH", (tmp.path() / "bin").string() + ":" + std::getenv("PATH"))
        , config("XDG_CONFIG_HOME", (tmp.path() / "config").string())
    {
        fs::create_directories(tmp.path() / "bin");
        fake("systemctl", 0);
        fake("notify-send", 0);
    }

    // Writes a shell script that appends each argument followed by | to the log, ends the line,
    // prints a fixed message on standard error and exits with exit_code. A second call for the
    // same name truncates and replaces the earlier script.
    void fake(const std::string& name, int exit_code)
    {
        const fs::path program = tmp.path() / "bin" / name;
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" << log().string()
                               << "'\necho >> '" << log().string() << "'\necho 'refused by fake' >&2\nexit "
                               << exit_code << "\n";
        // The owner needs execute permission for the script to be found and run through PATH.
        fs::permissions(program, fs::perms::owner_all);
    }

    fs::path log() const { return tmp.path() / "calls.log"; }
    fs::path units() const { return tmp.path() / "config" / "systemd" / "user"; }
    std::string calls() const { return read(log()); }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDir tmp;
    test::ScopedEnv path;
    test::ScopedEnv config;
};

TEST_F(LinuxPlatformTest, SchedulesAreSystemdUserTimers)
{
    Platform& platform = get_platform();
    auto registered = platform.register_schedule("weekly", "07:30", std::vector<std::string>{"WED"});
    ASSERT_TRUE(registered.has_value()) << registered.error();
    ASSERT_TRUE(platform.register_healthcheck().has_value());
    // Each registration first reloads the user manager and then enables and starts its own timer,
    // in that order.
    EXPECT_EQ(
        calls(),
        "--user|daemon-reload|\n--user|enable|--now|huntloom-scan.timer|\n"
        "--user|daemon-reload|\n--user|enable|--now|huntloom-healthcheck.timer|\n");
    EXPECT_NE(read(units() / "huntloom-scan.timer").find("OnCalendar=Wed *-*-* 07:30:00\n"), std::string::npos);
    // The health check timer fires on day 2 of every month at 08:00, whatever the scan schedule
    // is.
    EXPECT_NE(read(units() / "huntloom-healthcheck.timer").find("OnCalendar=*-*-02 08:00:00\n"), std::string::npos);
    EXPECT_NE(read(units() / "huntloom-scan.service").find("\" --scan\n"), std::string::npos);

    ASSERT_TRUE(platform.unregister_schedule().has_value());
    ASSERT_TRUE(platform.unregister_healthcheck().has_value());
    EXPECT_FALSE(fs::exists(units() / "huntloom-scan.timer"));
    EXPECT_FALSE(fs::exists(units() / "huntloom-healthcheck.service"));
    EXPECT_NE(calls().find("--user|disable|--now|huntloom-healthcheck.timer|\n"), std::string::npos);

    // A time without a two-digit hour is refused.
    EXPECT_FALSE(platform.register_schedule("daily", "9:00", std::nullopt).has_value());
}

TEST_F(LinuxPlatformTest, SchedulingFailsWithTheManagersMessage)
{
    fake("systemctl", 1);
    auto registered = get_platform().register_schedule("daily", "09:00", std::nullopt);
    ASSERT_FALSE(registered.has_value());
    // The error joins the subcommand, the exit code and the program's standard error, with the
    // trailing newline trimmed.
    EXPECT_EQ(registered.error(), "systemctl --user daemon-reload failed (exit code 1): refused by fake");
}

TEST_F(LinuxPlatformTest, NotificationsGoThroughNotifySend)
{
    ASSERT_TRUE(get_platform().show_toast("Huntloom", "Test notification - you're all set.").has_value());
    // The -- separates options from texts, so a title or message that starts with a dash stays
    // text.
    EXPECT_EQ(calls(), "--app-name=Huntloom|--|Huntloom|Test notification - you're all set.|\n");
    fake("notify-send", 1);
    EXPECT_FALSE(get_platform().show_toast("Huntloom", "x").has_value());
    fs::remove(tmp.path() / "bin" / "notify-send");
    // With notify-send deleted and only the fake bin folder on PATH, the program cannot be started
    // and show_toast reports failure.
    test::ScopedEnv only_ours("PATH", (tmp.path() / "bin").string());
    EXPECT_FALSE(get_platform().show_toast("Huntloom", "x").has_value());
}
#endif

} // namespace
} // namespace huntloom::platform
