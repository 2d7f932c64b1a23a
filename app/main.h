#pragma once

// The dispatcher: chooses the run mode from the command line and runs window-mode start-up.
//
//   (none)                                  window mode (falls back to serving + the browser)
//   --serve [--port N] [--no-open]          the same start-up without a window, until SIGINT/SIGTERM
//   --scan, --verify-sources                the headless modes
//   --mcp-server --workspace <path> [--read-only]   the tool server on standard input and output

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::app {

enum class RunMode
{
    window,
    serve,
    scan,
    verify_sources,
    mcp_server
};

struct Invocation
{
    RunMode mode = RunMode::window;
    std::string workspace;
    bool read_only = false;
    std::optional<int> port; // --serve --port N
    bool no_open = false;
    // Set when the arguments cannot run: the message for standard error and the exit code.
    std::optional<std::string> error;
    int error_code = 0;
};

// The arguments after the program name, searched in order: --mcp-server, --scan, --verify-sources,
// --serve; the first present decides and other arguments are ignored.
[[nodiscard]] Invocation parse_command_line(const std::vector<std::string>& args);

// app.db in the app-data folder: looked up once here and handed to everything that opens it. Throws
// db::Error when that folder cannot be created.
[[nodiscard]] std::filesystem::path app_db_path();

// Runs the chosen mode and returns the process's exit code.
int main_entry(const std::vector<std::string>& args);

} // namespace huntloom::app
