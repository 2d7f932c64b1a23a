// Runs the real executable from this build folder, with its own app-data folder and guard port,
// on 127.0.0.1 only, every wait bounded.

#include "child_process.h"
#include "db/database.h"
#include "db/migrations.h"
#include "server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace huntloom {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using Output = ChildProcess::Output;

// A port that was free a moment ago (the system's pick for port 0).
int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class Executable : public testing::Test
{
protected:
    // The executable from this build with its own app-data folder and guard port, and no display:
    // it must not try to open a window or a browser here.
    ChildProcess::Options huntloom(std::vector<std::string> args, Output output = Output::pipes) const
    {
        args.insert(args.begin(), HUNTLOOM_EXECUTABLE);
        return {
            std::move(args),
            {{"XDG_DATA_HOME", data_.path().string()},
             {"HUNTLOOM_TEST_GUARD_PORT", std::to_string(guard_port_)},
             {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt}},
            output,
            {}};
    }
    fs::path appdata() const { return data_.path() / "Huntloom"; }
    // Scan runs recorded in the install's database.
    std::int64_t run_count() const
    {
        db::Connection conn = db::connect(appdata() / "app.db");
        auto row = db::query_one("SELECT COUNT(*) FROM runs", {}, conn);
        return row ? row->at(0).as_int() : -1;
    }

    test::TempDir data_;
    int guard_port_ = free_port();
};

TEST_F(Executable, ToolServerWithoutAWorkspaceExits2AndKeepsStandardOutputClean)
{
    ChildProcess child(huntloom({"--mcp-server", "--workspace"}));
    EXPECT_EQ(child.finish(std::chrono::seconds(20)), 2);
    EXPECT_EQ(child.err(), "--mcp-server requires --workspace <path>\n");
    EXPECT_EQ(child.out(), "") << "standard output belongs to the protocol";
    std::ifstream log(appdata() / "logs" / "startup.log");
    std::string header((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(header.rfind("=== Huntloom startup ===\ntimestamp=", 0), 0u) << "the header went to the startup log";
    EXPECT_NE(header.find("\napp_version=0.1.50\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nargv=['"), std::string::npos) << header;
    EXPECT_NE(header.find("\nselected_env={"), std::string::npos) << header;
    EXPECT_FALSE(fs::exists(appdata() / "logs" / "huntloom.log")) << "no rotating log in this mode";
}

// At a terminal a launch says where Huntloom runs and nothing else; the trace is in the logs.
TEST_F(Executable, AtATerminalOnlyTheAddressIsPrinted)
{
    ChildProcess child(huntloom({"--serve", "--no-open"}, Output::terminal));
    ASSERT_TRUE(child.read_until("Huntloom is running at http://127.0.0.1:", std::chrono::seconds(30)))
        << child.out() << child.err();
    ASSERT_TRUE(child.read_until("\n", std::chrono::seconds(5)));
    EXPECT_EQ(child.out().rfind("Huntloom is running at http://127.0.0.1:", 0), 0U) << child.out();
    EXPECT_EQ(child.out().find('\n'), child.out().size() - 1) << "one line: " << child.out();
    std::ifstream startup(appdata() / "logs" / "startup.log");
    std::string header((std::istreambuf_iterator<char>(startup)), std::istreambuf_iterator<char>());
    EXPECT_EQ(header.rfind("=== Huntloom startup ===\n", 0), 0U) << header;
    std::ifstream log(appdata() / "logs" / "huntloom.log");
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("boot_event phase=db_init_end"), std::string::npos) << logged;
    EXPECT_NE(logged.find("DB ready (schema v"), std::string::npos) << logged;
}

TEST_F(Executable, HeadlessScanRunsFirstAndTheSourceCheckSaysItIsNotAvailable)
{
    // --scan wins over --verify-sources; an empty install has nothing to scan, says what is missing
    // and records no run.
    ChildProcess scan(huntloom({"--scan", "--verify-sources"}));
    EXPECT_EQ(scan.finish(std::chrono::seconds(20)), 0);
    EXPECT_NE(
        scan.out().find("Nothing to scan yet: Add at least one Job Title. Choose a Pack or include a company.\n"),
        std::string::npos)
        << scan.out();
    EXPECT_EQ(scan.out().find("caught up"), std::string::npos) << scan.out();
    EXPECT_EQ(run_count(), 0);
    ChildProcess check(huntloom({"--verify-sources"}));
    EXPECT_EQ(check.finish(std::chrono::seconds(20)), 3);
    EXPECT_NE(check.out().find("Source checking is not available in this build yet.\n"), std::string::npos);
}

// The umask most users have (children inherit it), so that a file created without care would be
// readable by others.
class UsualUmask
{
public:
    UsualUmask()
        : previous_(::umask(022))
    {}
    ~UsualUmask() { ::umask(previous_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t previous_;
};

unsigned mode_of(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

TEST_F(Executable, ServesLiveAndASecondLaunchFocusesTheFirst)
{
    const UsualUmask usual;
    ChildProcess first(huntloom({"--serve", "--no-open"}));
    const std::string prefix = "Huntloom is running at http://127.0.0.1:";
    ASSERT_TRUE(first.read_until(prefix, std::chrono::seconds(30))) << first.out() << first.err();
    ASSERT_TRUE(first.read_until("\n", std::chrono::seconds(5)));
    const std::string& out = first.out();
    int port = std::stoi(out.substr(out.find(prefix) + prefix.size()));

    auto live = local_request("GET", port, "/api/live", std::chrono::seconds(5));
    ASSERT_TRUE(live.has_value()) << live.error();
    EXPECT_EQ(live->status, 200);
    EXPECT_EQ(live->body, R"({"ok":true,"app":"Huntloom","version":"0.1.50"})");
    const std::string ready = "Huntloom 0.1.50 \u2014 DB ready (schema v" + std::to_string(db::CurrentVersion) + ").\n";
    EXPECT_NE(out.find(ready), std::string::npos);
    EXPECT_TRUE(fs::exists(appdata() / "instance.url"));
    EXPECT_TRUE(fs::exists(appdata() / "app.db"));
    // The data folder, the logs and the database hold the user's data: private to the user.
    const std::vector<std::pair<fs::path, unsigned>> private_modes = {
        {appdata(), 0700U},
        {appdata() / "logs", 0700U},
        {appdata() / "logs" / "startup.log", 0600U},
        {appdata() / "logs" / "huntloom.log", 0600U},
        {appdata() / "app.db", 0600U},
    };
    for (const auto& [path, mode] : private_modes) {
        EXPECT_EQ(mode_of(path), mode) << path;
    }
    // Serving maps no part of the window stack: it is opened only when a window is shown.
    std::ifstream maps("/proc/" + std::to_string(first.pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(mapped.empty());
    for (const char* library : {"libwebkit2gtk", "libgtk-3", "libgst", "huntloom-window"}) {
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
    }

    ChildProcess second(huntloom({"--serve", "--no-open"}));
    EXPECT_EQ(second.finish(std::chrono::seconds(20)), 0);
    EXPECT_NE(
        second.out().find("Huntloom is already running \u2014 focusing the existing window.\n"), std::string::npos)
        << second.out();
    ChildProcess window_mode(huntloom({}));
    EXPECT_EQ(window_mode.finish(std::chrono::seconds(20)), 0) << "window mode takes the same guard";

    first.signal(SIGTERM);
    EXPECT_EQ(first.finish(std::chrono::seconds(20)), 0) << first.err();
    EXPECT_FALSE(fs::exists(appdata() / "instance.url")) << "removed on the way out";
    EXPECT_FALSE(local_request("GET", port, "/api/live", std::chrono::milliseconds(500)).has_value());
}

TEST_F(Executable, WindowModeWithoutADisplayServesInstead)
{
    ChildProcess child(huntloom({}));
    ASSERT_TRUE(child.read_until("Huntloom is running at http://127.0.0.1:", std::chrono::seconds(30))) << child.err();
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(std::chrono::seconds(20)), 0);
    EXPECT_FALSE(fs::exists(appdata() / "instance.url"));
    // Scan-on-open is on by default, but a new install has no titles yet: it says nothing and
    // records no run (a scan on open is decided before the "running" line and joined at exit).
    EXPECT_EQ(child.out().find("caught up"), std::string::npos) << child.out();
    EXPECT_EQ(child.out().find("Nothing to scan"), std::string::npos) << child.out();
    EXPECT_EQ(run_count(), 0);
}

// The window mode under a virtual display: the window module opens, the page is loaded, and the
// window stack is mapped only here. Needs Xvfb (scripts/setup installs it).
TEST_F(Executable, WindowModeOpensTheWindowModuleUnderAVirtualDisplay)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const std::string display = ":" + std::to_string(100 + guard_port_ % 400);
    ChildProcess xvfb(
        {{"/usr/bin/Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, Output::pipes, {}});
    auto options = huntloom({});
    options.environment["DISPLAY"] = display;
    ChildProcess window(options);
    ASSERT_TRUE(window.read_until("phase=window_load_url", std::chrono::seconds(60))) << window.out() << window.err();
    std::ifstream maps("/proc/" + std::to_string(window.pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_NE(mapped.find("huntloom-window"), std::string::npos);
    EXPECT_NE(mapped.find("libwebkit2gtk"), std::string::npos);
    window.signal(SIGTERM);
    (void)window.finish(std::chrono::seconds(20));
    xvfb.signal(SIGTERM);
    (void)xvfb.finish(std::chrono::seconds(10));
}

} // namespace
} // namespace huntloom
