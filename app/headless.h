#pragma once

// The modes that run without a window: the headless scan, the monthly source check and the tool
// server for the AI command-line tools. Each is one function the dispatcher calls.

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

namespace huntloom::app {

// Exit code of a mode this build cannot run yet: never reported as a success.
inline constexpr int ExitNotAvailable = 3;

// `--scan`: a complete scan without a window, ending with a notification.
int run_headless_scan();
// The same scan run inside the window's process and waited for (the schedule's run-now): nothing when
// it ends with 0, else the error's text.
tl::expected<void, std::string> run_scan_in_process();
// `--verify-sources`: the monthly source verification without a window.
int run_headless_health_check();
// `--mcp-server --workspace <path> [--read-only]`: standard output belongs to the protocol.
int run_tool_server(const std::filesystem::path& workspace, bool read_only);

} // namespace huntloom::app
