#pragma once

// The real executable as a child process for the benchmarks: its own environment, output to files,
// waited for with a deadline, and the CPU time it used.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace huntloom::bench {

struct ChildEnd
{
    int exit_code = -1;      // -1 when it did not end in time (it is then killed)
    double cpu_seconds = 0;  // user + system time of the child
    double wall_seconds = 0; // from the start to its end
};

class ChildProcess
{
public:
    // Starts `huntloom` with `args`; `env` entries replace or add to this process's environment
    // (an empty value removes the name). Output goes to `output` + ".stdout" / ".stderr".
    ChildProcess(
        const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env,
        const std::filesystem::path& output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] std::chrono::steady_clock::time_point start_time() const { return start_; }

    // Waits for the end, at most `limit`.
    ChildEnd finish(std::chrono::seconds limit);
    // Asks it to end (SIGTERM), then waits at most `limit`.
    ChildEnd terminate(std::chrono::seconds limit);

private:
    pid_t pid_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// The executable the benchmarks run.
[[nodiscard]] std::filesystem::path huntloom_executable();

// Reads a whole file (empty when missing).
[[nodiscard]] std::string read_text(const std::filesystem::path& file);

} // namespace huntloom::bench
