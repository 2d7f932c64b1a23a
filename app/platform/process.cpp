#include "platform/process.h"

#include "platform/child_spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace huntloom::platform {

namespace {

// Enough for any scheduler message; a runaway child cannot fill our memory.
constexpr std::size_t OutputLimit = 64 * 1024;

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
        // Reaped in the background so it never lingers as a zombie.
        std::thread([child = *pid] { wait_for(child); }).detach();
        return {};
    }
};

} // namespace

ProcessRunner& system_process_runner()
{
    static PosixProcessRunner runner;
    return runner;
}

} // namespace huntloom::platform
