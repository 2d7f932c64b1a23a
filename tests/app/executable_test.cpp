// Runs the real executable from this build folder, with its own app-data folder and guard port,
// on 127.0.0.1 only, every wait bounded.

#include "db/database.h"
#include "db/migrations.h"
#include "server.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace huntloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

class Child
{
public:
    // With `terminal`, standard output is a pseudo-terminal, as when a person runs the program.
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, bool terminal = false)
    {
        std::vector<std::string> env_strings;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            std::string name = entry.substr(0, entry.find('='));
            // No display: the executable must not try to open a window or a browser here.
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && env.count(name) == 0) {
                env_strings.push_back(entry);
            }
        }
        for (const auto& [name, value] : env) {
            env_strings.push_back(name + "=" + value);
        }
        std::vector<std::string> argv_strings{HUNTLOOM_EXECUTABLE};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (auto& s : argv_strings) {
            argv.push_back(s.data());
        }
        for (auto& s : env_strings) {
            envp.push_back(s.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        if (terminal) {
            int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            EXPECT_GE(master, 0);
            EXPECT_EQ(::grantpt(master), 0);
            EXPECT_EQ(::unlockpt(master), 0);
            int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            EXPECT_GE(slave, 0);
            ::close(out[0]);
            ::close(out[1]);
            out[0] = master;
            out[1] = slave;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        fds_ = {out[0], err[0]};
    }

    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Reads standard output until it contains `needle` or the deadline passes.
    bool read_until(const std::string& needle, std::chrono::seconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (out_.find(needle) == std::string::npos) {
            if (!pump(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads both streams to their end and returns the exit code; -1 when the deadline passed.
    int finish(std::chrono::seconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (fds_[0] >= 0 || fds_[1] >= 0) {
            if (!pump(deadline)) {
                return -1;
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int sig) { ::kill(pid_, sig); }
    [[nodiscard]] const std::string& out() const { return out_; }
    [[nodiscard]] const std::string& err() const { return err_; }

private:
    // One poll over the open streams; false at the deadline or when nothing is left to read.
    bool pump(Clock::time_point deadline)
    {
        std::vector<pollfd> polled;
        for (int fd : fds_) {
            if (fd >= 0) {
                polled.push_back({fd, POLLIN, 0});
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (polled.empty() || left <= 0 || ::poll(polled.data(), polled.size(), static_cast<int>(left)) <= 0) {
            return false;
        }
        for (const auto& p : polled) {
            if ((p.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(p.fd, buffer, sizeof(buffer));
            int index = p.fd == fds_[0] ? 0 : 1;
            if (n <= 0) {
                ::close(fds_[index]);
                fds_[index] = -1;
            } else {
                (index == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    std::array<int, 2> fds_{-1, -1};
    std::string out_;
    std::string err_;
};

class Executable : public testing::Test
{
protected:
    std::map<std::string, std::string> env() const
    {
        return {{"XDG_DATA_HOME", data_.path().string()}, {"HUNTLOOM_TEST_GUARD_PORT", std::to_string(guard_port_)}};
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
    Child child({"--mcp-server", "--workspace"}, env());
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
    Child child({"--serve", "--no-open"}, env(), /*terminal=*/true);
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
    Child scan({"--scan", "--verify-sources"}, env());
    EXPECT_EQ(scan.finish(std::chrono::seconds(20)), 0);
    EXPECT_NE(
        scan.out().find("Nothing to scan yet: Add at least one Job Title. Choose a Pack or include a company.\n"),
        std::string::npos)
        << scan.out();
    EXPECT_EQ(scan.out().find("caught up"), std::string::npos) << scan.out();
    EXPECT_EQ(run_count(), 0);
    Child check({"--verify-sources"}, env());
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
    Child first({"--serve", "--no-open"}, env());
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

    Child second({"--serve", "--no-open"}, env());
    EXPECT_EQ(second.finish(std::chrono::seconds(20)), 0);
    EXPECT_NE(
        second.out().find("Huntloom is already running \u2014 focusing the existing window.\n"), std::string::npos)
        << second.out();
    Child window_mode({}, env());
    EXPECT_EQ(window_mode.finish(std::chrono::seconds(20)), 0) << "window mode takes the same guard";

    first.signal(SIGTERM);
    EXPECT_EQ(first.finish(std::chrono::seconds(20)), 0) << first.err();
    EXPECT_FALSE(fs::exists(appdata() / "instance.url")) << "removed on the way out";
    EXPECT_FALSE(local_request("GET", port, "/api/live", std::chrono::milliseconds(500)).has_value());
}

TEST_F(Executable, WindowModeWithoutADisplayServesInstead)
{
    Child child({}, env());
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

} // namespace
} // namespace huntloom
