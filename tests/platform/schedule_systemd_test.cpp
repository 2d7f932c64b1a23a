/*
 * Tests SystemdScheduler with a recording runner in place of real processes, writing unit files
 * under a temporary config tree. register_job writes the service and timer files, reloads the
 * manager, and only after a good reload enables and starts the timer. unregister_job disables the
 * timer, deletes both files and then reloads. The tests pin the exact command order, how
 * systemctl's failure text becomes an error, and which failures count as already removed;
 * systemd_user_unit_dir is checked on its own.
 */
#include "platform/schedule_systemd.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace huntloom::platform {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Records every call; a call whose arguments are scripted answers that, every other one exits 0.
class RecordingRunner final : public ProcessRunner
{
public:
    ProcessResult run(const Args& arguments) override
    {
        calls.push_back(arguments);
        // Answers are looked up by the whole argument vector, so a scripted answer applies only to
        // a call that matches it exactly.
        auto found = answers.find(arguments);
        return found == answers.end() ? ProcessResult(ProcessOutput{}) : found->second;
    }
    // start is recorded and always reports success.
    Status start(const Args& arguments) override
    {
        calls.push_back(arguments);
        return {};
    }

    std::vector<Args> calls;
    // An answer can hold either an output or a start error, which lets a test act as if a program
    // is missing.
    std::map<Args, ProcessResult> answers;
};

std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const Args Reload = {"systemctl", "--user", "daemon-reload"};
const Args EnableScan = {"systemctl", "--user", "enable", "--now", "huntloom-scan.timer"};
const Args DisableScan = {"systemctl", "--user", "disable", "--now", "huntloom-scan.timer"};

class SystemdSchedulerTest : public ::testing::Test
{
protected:
    fs::path units() const { return dir.path() / "config" / "systemd" / "user"; }
    // A fresh scheduler is built for each call, and all lasting state lives in the unit folder and
    // the runner, so results carry over between instances.
    SystemdScheduler scheduler() { return SystemdScheduler(runner, units(), "/opt/huntloom/huntloom"); }

    test::TempDir dir;
    RecordingRunner runner;
};

TEST_F(SystemdSchedulerTest, RegisteringWritesBothUnitsThenReloadsAndEnablesTheTimer)
{
    ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "Wed *-*-* 07:30:00").has_value());
    // The reload comes before enable, so the manager sees the newly written unit files.
    EXPECT_EQ(runner.calls, (std::vector<Args>{Reload, EnableScan}));
    EXPECT_EQ(
        read(units() / "huntloom-scan.service"),
        systemd_service_unit(ScheduledJob::scan, "/opt/huntloom/huntloom").value());
    EXPECT_EQ(read(units() / "huntloom-scan.timer"), systemd_timer_unit(ScheduledJob::scan, "Wed *-*-* 07:30:00"));
    EXPECT_NE(read(units() / "huntloom-scan.timer").find("OnCalendar=Wed *-*-* 07:30:00\n"), std::string::npos);

    // Registering again with another time replaces the timer's text.
    ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "*-*-* 18:00:00").has_value());
    EXPECT_NE(read(units() / "huntloom-scan.timer").find("OnCalendar=*-*-* 18:00:00\n"), std::string::npos);

    ASSERT_TRUE(scheduler().register_job(ScheduledJob::healthcheck, systemd_healthcheck_calendar()).has_value());
    EXPECT_EQ(runner.calls.back(), (Args{"systemctl", "--user", "enable", "--now", "huntloom-healthcheck.timer"}));
    EXPECT_NE(read(units() / "huntloom-healthcheck.service").find("--verify-sources"), std::string::npos);
}

TEST_F(SystemdSchedulerTest, RegistrationFailuresCarrySystemctlsWords)
{
    // A bus connection failure is reported as having no user session, followed by systemctl's own
    // words.
    runner.answers[Reload] = ProcessOutput{1, "Failed to connect to bus: No medium found\n"};
    auto no_manager = scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00");
    ASSERT_FALSE(no_manager.has_value());
    EXPECT_NE(no_manager.error().find("No systemd user session is running"), std::string::npos);
    EXPECT_NE(no_manager.error().find("Failed to connect to bus: No medium found"), std::string::npos);
    EXPECT_EQ(runner.calls, (std::vector<Args>{Reload})) << "nothing is enabled after a failed reload";

    runner.calls.clear();
    runner.answers[Reload] = ProcessOutput{};
    runner.answers[EnableScan] = ProcessOutput{1, "Failed to enable unit: Access denied\n"};
    auto denied = scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00");
    ASSERT_FALSE(denied.has_value());
    // Other failures name the subcommand with --user, then the exit code and the trimmed output.
    EXPECT_EQ(denied.error(), "systemctl --user enable failed (exit code 1): Failed to enable unit: Access denied");

    // An error from starting the program is passed on unchanged.
    runner.answers[Reload] = tl::unexpected(std::string("systemctl could not be started: No such file or directory"));
    auto missing = scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "systemctl could not be started: No such file or directory");
}

TEST_F(SystemdSchedulerTest, RemovingDisablesAndDeletesBothUnits)
{
    ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00").has_value());
    runner.calls.clear();
    ASSERT_TRUE(scheduler().unregister_job(ScheduledJob::scan).has_value());
    // Removal disables first, and reloads only after the files are gone.
    EXPECT_EQ(runner.calls, (std::vector<Args>{DisableScan, Reload}));
    EXPECT_FALSE(fs::exists(units() / "huntloom-scan.timer"));
    EXPECT_FALSE(fs::exists(units() / "huntloom-scan.service"));
}

TEST_F(SystemdSchedulerTest, RemovingWhatIsNotThereSucceeds)
{
    // Never written: nothing to ask the manager, even when none runs.
    ASSERT_TRUE(scheduler().unregister_job(ScheduledJob::healthcheck).has_value());
    EXPECT_TRUE(runner.calls.empty());

    // Written but unknown to the manager.
    ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00").has_value());
    // Exit code 5 with a message saying the unit does not exist or is not loaded counts as already
    // removed, so unregister still succeeds.
    for (std::string message :
         {"Failed to disable unit: Unit file huntloom-scan.timer does not exist.",
          "Failed to stop huntloom-scan.timer: Unit huntloom-scan.timer not loaded."}) {
        ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00").has_value());
        runner.answers[DisableScan] = ProcessOutput{5, message};
        EXPECT_TRUE(scheduler().unregister_job(ScheduledJob::scan).has_value()) << message;
        EXPECT_FALSE(fs::exists(units() / "huntloom-scan.timer"));
    }
}

TEST_F(SystemdSchedulerTest, AFailedRemovalIsReportedButTheFilesStillGo)
{
    ASSERT_TRUE(scheduler().register_job(ScheduledJob::scan, "*-*-* 09:00:00").has_value());
    // A real disable failure is reported, yet both unit files are still deleted.
    runner.answers[DisableScan] = ProcessOutput{1, "Failed to connect to bus: No medium found"};
    auto removed = scheduler().unregister_job(ScheduledJob::scan);
    ASSERT_FALSE(removed.has_value());
    EXPECT_NE(removed.error().find("No systemd user session is running"), std::string::npos);
    EXPECT_FALSE(fs::exists(units() / "huntloom-scan.timer"));
    EXPECT_FALSE(fs::exists(units() / "huntloom-scan.service"));
}

TEST(SystemdUnitDir, ConfigHomeWhenAbsoluteElseHomeConfig)
{
    // A relative, empty or missing config home falls back to .config under the home folder.
    EXPECT_EQ(systemd_user_unit_dir("/x/cfg", "/home/u"), fs::path("/x/cfg/systemd/user"));
    EXPECT_EQ(systemd_user_unit_dir("relative/cfg", "/home/u"), fs::path("/home/u/.config/systemd/user"));
    EXPECT_EQ(systemd_user_unit_dir("", "/home/u"), fs::path("/home/u/.config/systemd/user"));
    EXPECT_EQ(systemd_user_unit_dir(std::nullopt, "/home/u"), fs::path("/home/u/.config/systemd/user"));
}

} // namespace
} // namespace huntloom::platform
