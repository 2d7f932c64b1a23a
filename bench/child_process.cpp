/*
 * Starts the benchmarked executable as a child through posix_spawn, with an environment built from
 * this process's own merged with per-run overrides, and its stdout and stderr sent to files. The
 * constructor records the start time and pid. `finish` polls wait4 without blocking every 5 ms
 * until the child ends or the deadline passes, taking its CPU time from the returned rusage.
 * `terminate` sends SIGTERM and restarts the clock so `finish` counts from the signal. A pid_ of 0
 * means no child is left to wait for; the destructor kills and reaps any child still running.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace huntloom::bench {

namespace {

double seconds_of(const timeval& value)
{
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

} // namespace

std::filesystem::path huntloom_executable()
{
    return HUNTLOOM_BENCH_EXECUTABLE;
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::ChildProcess(
    const std::vector<std::string>& args,
    const std::map<std::string, std::string>& env,
    const std::filesystem::path& output)
{
    std::vector<std::string> env_strings;
    // An inherited entry is dropped when its name, the text before the first '=', is in `env`, so
    // an override replaces it rather than appearing twice.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (!env.contains(text.substr(0, text.find('=')))) {
            env_strings.push_back(text);
        }
    }
    for (const auto& [name, value] : env) {
        // An empty value is not added back, which is how an override removes an inherited name.
        if (!value.empty()) {
            env_strings.push_back(name + "=" + value);
        }
    }
    std::vector<std::string> argv_strings{huntloom_executable().string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    std::vector<char*> envp;
    // These pointers point into argv_strings and env_strings, which are fully built beforehand and
    // must not change until posix_spawn returns.
    for (std::string& text : argv_strings) {
        argv.push_back(text.data());
    }
    for (std::string& text : env_strings) {
        envp.push_back(text.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // For example, an output of "run1" gives "run1.stdout" and "run1.stderr", each truncated on
    // every run.
    const std::string out = output.string() + ".stdout";
    const std::string err = output.string() + ".stderr";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Taken just before the spawn, so the wall time includes the cost of starting the process.
    start_ = std::chrono::steady_clock::now();
    // posix_spawn takes argv[0] as a path and does not search PATH. On failure pid_ stays 0, so
    // started() is false and finish returns exit_code -1 at once.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

ChildEnd ChildProcess::finish(std::chrono::seconds limit)
{
    ChildEnd end;
    const auto deadline = start_ + limit;
    while (pid_ > 0) {
        int status = 0;
        rusage usage{};
        // With WNOHANG the call returns 0 while the child still runs, and usage is filled only
        // once it is reaped.
        pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            end.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            end.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
            // A child ended by a signal reports 128 plus the signal number, as shells do; for
            // example, SIGTERM (15) gives 143.
            end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = 0;
            return end;
        }
        // After the deadline the child is killed and reaped. `end` keeps exit_code -1 and zero
        // times.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
            return end;
        }
        ::poll(nullptr, 0, 5);
    }
    // Reached only when no child was ever started.
    return end;
}

ChildEnd ChildProcess::terminate(std::chrono::seconds limit)
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Both the deadline and wall_seconds then count from the SIGTERM, not from the launch.
        start_ = std::chrono::steady_clock::now();
    }
    return finish(limit);
}

} // namespace huntloom::bench
