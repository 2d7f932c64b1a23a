#pragma once

// A child process for tests and benchmarks (usually the real executable): its own argument vector
// and environment, its output read through pipes, a pseudo-terminal or files, every wait bounded,
// and killed when the owner goes away so no test leaves a process behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::test {

class ChildProcess
{
public:
    enum class Output
    {
        pipes,    // standard output and error read into memory while waiting
        terminal, // standard output is a pseudo-terminal (as when a person runs it), error a pipe
        files,    // written to `<output_files>.stdout` / `.stderr`, nothing to drain while it runs
    };

    struct Options
    {
        std::vector<std::string> arguments; // arguments[0] is the program
        // Changes to this process's environment: a value sets the name, nullopt removes it.
        std::map<std::string, std::optional<std::string>> environment;
        Output output = Output::pipes;
        std::filesystem::path output_files; // with Output::files
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] std::chrono::steady_clock::time_point start_time() const { return start_; }

    // Reads standard output until it holds `needle`; false when the deadline passed or output ended first.
    bool read_until(const std::string& needle, std::chrono::milliseconds limit);
    // Reads the output to its end and waits for the exit: the exit code (128 + signal when killed by
    // one), or -1 when it did not end within `limit` (it is then killed) or never started.
    int finish(std::chrono::milliseconds limit);
    void signal(int sig);
    // Kills it at once and reaps it.
    void kill();

    // What it wrote so far (for files, what the files hold now); err() begins with the reason it
    // could not be started, if it could not.
    [[nodiscard]] std::string out() const;
    [[nodiscard]] std::string err() const;

    // After finish returned an exit code: user + system CPU time of the child, and the time from
    // its start to its end.
    [[nodiscard]] double cpu_seconds() const { return cpu_seconds_; }
    [[nodiscard]] double wall_seconds() const { return wall_seconds_; }
    // The child's peak resident memory, in megabytes.
    [[nodiscard]] double peak_resident_mb() const { return peak_resident_mb_; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline);
    void close_streams();

    Options options_;
    pid_t pid_ = 0; // 0 once reaped
    bool started_ = false;
    std::optional<int> exit_code_;
    std::chrono::steady_clock::time_point start_;
    int fds_[2] = {-1, -1}; // our ends of standard output and error, in the pipe and terminal modes
    std::string out_;
    std::string err_;
    std::string start_error_;
    double cpu_seconds_ = 0;
    double wall_seconds_ = 0;
    double peak_resident_mb_ = 0;
};

// Reads a whole file (empty when missing).
[[nodiscard]] std::string read_text(const std::filesystem::path& file);

} // namespace huntloom::test
