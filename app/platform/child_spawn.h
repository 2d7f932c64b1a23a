#pragma once

// Starting a child process on POSIX systems: an argument vector handed to the program itself (never
// a shell), its standard streams chosen by the caller. The runner in process.h builds on it, and so
// do the test and benchmark helpers that start the real executable.

#include <sys/types.h>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace huntloom::platform {

struct SpawnRequest
{
    // arguments[0] is the program; without a '/' it is looked up on this process's PATH.
    std::vector<std::string> arguments;
    // "NAME=value" entries replacing the whole environment; this process's own when absent.
    std::optional<std::vector<std::string>> environment;
    // Descriptors of ours the child gets as standard input, output and error; -1 means /dev/null.
    int input = -1;
    int output = -1;
    int error = -1;
};

// The child's process id, or why it could not be started ("<program> could not be started: <reason>").
[[nodiscard]] tl::expected<pid_t, std::string> spawn_process(const SpawnRequest& request);

// The exit code a waitpid status stands for: the program's own, or 128 + the signal that ended it.
[[nodiscard]] int exit_code_of(int wait_status);

} // namespace huntloom::platform
