/*
 * Runs a child with an edited environment and chosen output wiring, and reads its output and
 * awaits its exit within deadlines. The constructor spawns it through platform::spawn_process and
 * keeps only our stream ends in fds_; pump polls them into out_ and err_, closing each at end of
 * output; read_until and finish loop on pump, and finish reaps with wait4 for the exit code and
 * usage. kill and the destructor send SIGKILL and reap, leaving pid_ at 0.
 */
#include "child_process.h"

#include "platform/child_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace huntloom::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

double seconds_of(const timeval& value)
{
    // tv_usec is in microseconds: 1 s and 250000 µs give 1.25.
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
    // Resetting to -1 makes a repeat call do nothing, so close_streams may run from both the
    // constructor and the destructor.
    fd = -1;
}

// This process's environment with the changes applied.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        // Entries whose name, the text before the first '=', appears in changes are dropped, then
        // valued changes are appended: {HOME: nullopt, X: "1"} removes HOME and replaces any X
        // with X=1.
        if (!changes.contains(text.substr(0, text.find('=')))) {
            entries.push_back(std::move(text));
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

// Our end and the child's end of a stream; both closed on exec in any other child.
struct Ends
{
    int ours = -1;
    int child = -1;
};

Ends make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    return {ends[0], ends[1]};
}

Ends make_terminal()
{
    Ends ends;
    ends.ours = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // On any failure our end is closed and both ends are -1, which the constructor reports as a
    // start error.
    if (ends.ours < 0 || ::grantpt(ends.ours) != 0 || ::unlockpt(ends.ours) != 0) {
        close_fd(ends.ours);
        return {};
    }
    ends.child = ::open(::ptsname(ends.ours), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends.child < 0) {
        close_fd(ends.ours);
    }
    return ends;
}

Ends make_file(const std::filesystem::path& file)
{
    return {-1, ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
}

std::filesystem::path with_suffix(const std::filesystem::path& base, const char* suffix)
{
    // Appends to the whole path, so /tmp/run becomes /tmp/run.stdout rather than having an
    // extension replaced.
    return base.string() + suffix;
}

} // namespace

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::ChildProcess(Options options)
    : options_(std::move(options))
{
    Ends out;
    Ends err;
    switch (options_.output) {
    case Output::pipes:
        out = make_pipe();
        err = make_pipe();
        break;
    case Output::terminal:
        out = make_terminal();
        err = make_pipe();
        break;
    case Output::files:
        out = make_file(with_suffix(options_.output_files, ".stdout"));
        err = make_file(with_suffix(options_.output_files, ".stderr"));
        break;
    }
    start_ = SteadyClock::now();
    if (out.child < 0 || err.child < 0) {
        start_error_ = "no streams for the child process: " + std::string(std::strerror(errno)) + "\n";
    } else {
        auto pid = platform::spawn_process(
            {options_.arguments, environment_with(options_.environment), -1, out.child, err.child});
        if (pid) {
            pid_ = *pid;
            started_ = true;
        } else {
            start_error_ = pid.error() + "\n";
        }
    }
    // The child holds its own copies; ours must close for the reads to see its end.
    close_fd(out.child);
    close_fd(err.child);
    fds_[0] = out.ours;
    fds_[1] = err.ours;
    // After a failed start our ends close too, so pump finds nothing to poll and returns false.
    if (!started_) {
        close_streams();
    }
}

ChildProcess::~ChildProcess()
{
    kill();
    close_streams();
}

bool ChildProcess::read_until(const std::string& needle, std::chrono::milliseconds limit)
{
    const auto deadline = SteadyClock::now() + limit;
    while (out().find(needle) == std::string::npos) {
        // Files have nothing to pump, so they are reread every 5 ms until the needle appears or
        // the deadline passes.
        if (options_.output == Output::files) {
            if (!started_ || SteadyClock::now() >= deadline) {
                return false;
            }
            ::poll(nullptr, 0, 5);
        } else if (!pump(deadline)) {
            return false;
        }
    }
    return true;
}

int ChildProcess::finish(std::chrono::milliseconds limit)
{
    if (exit_code_) {
        return *exit_code_;
    }
    const auto deadline = SteadyClock::now() + limit;
    // Drains first, so a child blocked writing to a full pipe can finish; in files mode fds_ are
    // -1 and pump returns false at once.
    while (pump(deadline)) {
    }
    // pid_ is 0 if the child never started or was killed, and then -1 is returned.
    while (pid_ > 0) {
        int status = 0;
        rusage usage{};
        // WNOHANG lets the loop recheck the deadline between 5 ms pauses.
        const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            wall_seconds_ = std::chrono::duration<double>(SteadyClock::now() - start_).count();
            cpu_seconds_ = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
            peak_resident_mb_ = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
            pid_ = 0;
            exit_code_ = platform::exit_code_of(status);
            return *exit_code_;
        }
        // An interrupted wait is retried; any other error, or the deadline, kills the child and
        // ends with -1.
        if ((done < 0 && errno != EINTR) || SteadyClock::now() >= deadline) {
            kill();
            break;
        }
        ::poll(nullptr, 0, 5);
    }
    return -1;
}

void ChildProcess::signal(int sig)
{
    if (pid_ > 0) {
        ::kill(pid_, sig);
    }
}

void ChildProcess::kill()
{
    // SIGKILL cannot be caught, so the blocking waitpid returns promptly and leaves no zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

std::string ChildProcess::out() const
{
    // Files are reread on every call, so this reflects what the child has written so far.
    return options_.output == Output::files ? read_text(with_suffix(options_.output_files, ".stdout")) : out_;
}

std::string ChildProcess::err() const
{
    return start_error_ +
           (options_.output == Output::files ? read_text(with_suffix(options_.output_files, ".stderr")) : err_);
}

// One poll over the open streams; false at the deadline or when nothing is left to read.
bool ChildProcess::pump(SteadyClock::time_point deadline)
{
    std::vector<pollfd> polled;
    for (int fd : fds_) {
        if (fd >= 0) {
            polled.push_back({fd, POLLIN, 0});
        }
    }
    // Rounded down to milliseconds, so under 1 ms left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (polled.empty() || left <= 0) {
        return false;
    }
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
        return true;
    }
    if (ready <= 0) {
        return false;
    }
    for (const pollfd& p : polled) {
        // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error and closes
        // that end.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const int index = p.fd == fds_[0] ? 0 : 1;
        char buffer[4096];
        const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // End of output; a pseudo-terminal says EIO once the child's side is gone.
            close_fd(fds_[index]);
        } else {
            (index == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        }
    }
    return true;
}

void ChildProcess::close_streams()
{
    close_fd(fds_[0]);
    close_fd(fds_[1]);
}

} // namespace huntloom::test
