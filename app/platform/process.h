#pragma once

// Starting other programs (systemctl, notify-send, launchctl, …). Always an argument vector handed
// to the program itself, never a shell, so no text of ours is ever parsed as a command. Injected so
// tests record the calls instead of running them.

#include "platform/platform.h"

#include <string>
#include <vector>

namespace huntloom::platform {

struct ProcessOutput
{
    int exit_code = 0;
    std::string output; // standard output and standard error together, cut at a size limit
};

// Why a program could not be started at all (not found, not executable).
using ProcessResult = tl::expected<ProcessOutput, std::string>;

class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Runs arguments[0] (looked up on PATH) with the rest as its arguments and waits for it.
    [[nodiscard]] virtual ProcessResult run(const std::vector<std::string>& arguments) = 0;
    // Starts it without waiting: a browser opened for an address may live on after us.
    [[nodiscard]] virtual Status start(const std::vector<std::string>& arguments) = 0;
};

#ifndef _WIN32
// The runner that really starts programs (POSIX spawn with standard input from /dev/null).
ProcessRunner& system_process_runner();
#endif

// "<program> failed (exit code N): <its output, trimmed>".
[[nodiscard]] std::string failure_text(const ProcessOutput& result, std::string_view program);
// Success for a run that exited with 0; else failure_text, or the reason it could not start.
[[nodiscard]] Status succeeded(const ProcessResult& result, std::string_view program);

} // namespace huntloom::platform
