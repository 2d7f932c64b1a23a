#include "platform/process.h"

#include "platform/child_spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace huntloom::platform {

namespace {

// Enough for any scheduler message; a runaway child cannot fill our memory.
constexpr std::size_t OutputLimit = std::size_t{64} * 1024;

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& arguments, int output_fd)
{
    return spawn_process({arguments, std::nullopt, -1, output_fd, output_fd});
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return exit_code_of(status);
}

// Collects the exit of programs started without waiting, so none lingers as a zombie. Its thread
// looks every quarter second while any is running and stops with the runner at exit, without
// waiting for a program (a browser) that outlives us.
class Reaper
{
public:
    void adopt(pid_t child)
    {
        {
            std::lock_guard lock(mutex_);
            children_.push_back(child);
            if (!thread_.joinable()) {
                thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
            }
        }
        changed_.notify_one();
    }

private:
    void run(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            std::erase_if(children_, [](pid_t child) {
                int status = 0;
                return ::waitpid(child, &status, WNOHANG) != 0;
            });
            if (children_.empty()) {
                changed_.wait(lock, stop, [this] { return !children_.empty(); });
            } else {
                changed_.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable_any changed_; // guarded by mutex_
    std::vector<pid_t> children_;         // guarded by mutex_
    std::jthread thread_;                 // declared last: stopped and joined first
};

class PosixProcessRunner final : public ProcessRunner
{
public:
    ProcessResult run(const std::vector<std::string>& arguments) override
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            return tl::unexpected(std::string("No pipe for the program's output: ") + std::strerror(errno));
        }
        Fd read_end(ends[0]);
        Fd write_end(ends[1]);
        // Neither end may leak into other children started meanwhile by other threads.
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
        auto pid = spawn(arguments, write_end.get());
        write_end.reset(); // the child holds its own copy; ours must close for the read to end
        if (!pid) {
            return tl::unexpected(pid.error());
        }
        ProcessOutput result;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            const std::size_t room = OutputLimit - std::min(OutputLimit, result.output.size());
            result.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        }
        result.exit_code = wait_for(*pid);
        return result;
    }

    Status start(const std::vector<std::string>& arguments) override
    {
        auto pid = spawn(arguments, -1);
        if (!pid) {
            return tl::unexpected(pid.error());
        }
        reaper_.adopt(*pid);
        return {};
    }

private:
    Reaper reaper_;
};

} // namespace

ProcessRunner& system_process_runner()
{
    static PosixProcessRunner runner;
    return runner;
}

} // namespace huntloom::platform
