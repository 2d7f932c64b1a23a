// Start-up: from the exec of `huntloom --serve` to the first 200 from /api/live, then the resident
// memory of the process once it has sat idle for a while. Each start uses the same app-data
// folder, as a user's starts do; the first one also creates the database. Also the shortest path
// through the program: an argument error, from exec to exit.

#include "child_process.h"
#include "figures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace huntloom::bench {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Every figure is the median over five runs; with an odd count, that median is the middle value.
constexpr int Starts = 5;
constexpr int IdleMilliseconds = 3000;
// Each figure's score is median ÷ budget, so 1.0 means exactly on budget; for example, 40 ms
// against 80 ms gives 0.5.
constexpr double LiveBudgetMs = 80;
constexpr double IdleBudgetMb = 25;
constexpr double ArgumentErrorBudgetMs = 30;

// A port nobody listens on now.
int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// One GET /api/live; true on a 200.
bool live(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end
        // the benchmark.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            pollfd ready{fd, POLLIN, 0};
            char buffer[64] = {};
            // Waits up to 2 s and reads one chunk only. "HTTP/1.1 200" is 12 bytes, so more than
            // 12 bytes are needed. The zeroed buffer and the size minus one keep the text
            // terminated.
            if (::poll(&ready, 1, 2000) == 1 && ::recv(fd, buffer, sizeof buffer - 1, 0) > 12) {
                ok = std::string(buffer).starts_with("HTTP/1.1 200");
            }
        }
    }
    ::close(fd);
    return ok;
}

// VmRSS of a process, in megabytes.
std::optional<double> resident_mb(pid_t pid)
{
    // VmRSS is given in kB, so "VmRSS: 20480 kB" gives 20.0 MB. If there is no such line, for
    // example because the process is gone, the result is nullopt.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            std::istringstream fields(line.substr(6));
            double kilobytes = 0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return std::nullopt;
}

// `--mcp-server --workspace` without its path: parsed, refused, exit 2, from exec to exit.
Figure argument_error_figure()
{
    std::vector<double> took_ms;
    for (int run = 0; run < Starts; ++run) {
        test::ChildProcess child({{HUNTLOOM_BENCH_EXECUTABLE, "--mcp-server", "--workspace"}, {}, {}, {}});
        // Any exit other than 2, including a timeout, stops the runs and returns a failure figure.
        if (child.finish(std::chrono::seconds(10)) != 2) {
            return {"Argument error, exec to exit", "< 30 ms", "failed: no exit code 2", std::nullopt, true};
        }
        took_ms.push_back(child.wall_seconds() * 1000);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms", median(took_ms));
    return {"Argument error, exec to exit", "< 30 ms", text, median(took_ms) / ArgumentErrorBudgetMs};
}

} // namespace

std::vector<Figure> startup_figures()
{
    // One folder serves every start, so the first start creates the database and the later ones
    // reuse it.
    std::string pattern = (fs::temp_directory_path() / "hl_bench_start_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {{"/api/live after process start", "< 80 ms", "failed: no scratch folder", std::nullopt, true}};
    }
    const fs::path home = pattern;
    std::vector<double> start_ms;
    std::vector<double> rss;
    std::string problem;
    for (int run = 0; run < Starts && problem.empty(); ++run) {
        // A new port each start, so a socket left over from the previous server cannot block the
        // next one.
        const int port = free_port();
        test::ChildProcess child(
            {{HUNTLOOM_BENCH_EXECUTABLE, "--serve", "--port", std::to_string(port), "--no-open"},
             {{"XDG_DATA_HOME", home.string()}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
             test::ChildProcess::Output::files,
             home / ("serve-" + std::to_string(run))});
        const auto deadline = child.start_time() + std::chrono::seconds(10);
        bool answered = false;
        // Polls every 1 ms for up to 10 s, and stops early if the child did not start.
        while (child.started() && SteadyClock::now() < deadline) {
            if (live(port)) {
                answered = true;
                break;
            }
            ::poll(nullptr, 0, 1);
        }
        if (!answered) {
            problem = "no 200 from /api/live within 10 s";
            break;
        }
        // Measured from the child's start to the 200, so the time includes the last request's
        // round trip.
        start_ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - child.start_time()).count());
        ::poll(nullptr, 0, IdleMilliseconds);
        if (auto mb = resident_mb(child.pid())) {
            rss.push_back(*mb);
        }
        child.signal(SIGTERM);
        // A negative result means the server did not exit in time. That sets problem, which ends
        // the loop.
        if (child.finish(std::chrono::seconds(10)) < 0) {
            problem = "the server did not stop on SIGTERM within 10 s";
        }
    }
    // The folder is removed before returning, on failure as well.
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (!problem.empty() || rss.empty()) {
        const std::string why = problem.empty() ? "no resident memory reading" : problem;
        return {{"/api/live after process start", "< 80 ms", "failed: " + why, std::nullopt, true}};
    }
    char text[2][64];
    std::snprintf(text[0], sizeof text[0], "%.0f ms", median(start_ms));
    std::snprintf(text[1], sizeof text[1], "%.1f MB", median(rss));
    // The argument-error runs take place only after every server start has succeeded.
    return {
        {"/api/live after process start", "< 80 ms", text[0], median(start_ms) / LiveBudgetMs},
        {"Server resident memory when idle", "< 25 MB", text[1], median(rss) / IdleBudgetMb},
        argument_error_figure(),
    };
}

} // namespace huntloom::bench
