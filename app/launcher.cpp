// Process entry: opens startup.log, installs the crash hooks and writes the header block before
// anything else runs, then hands over to main_entry and returns its exit code.

#include "logging_setup.h"
#include "main.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "version.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::FILE* startup_log = nullptr;
bool echo_to_stdout = true;
std::mutex log_mutex; // guards writes to startup_log

// Off Windows the startup log lives in the platform's logs folder (the app-data folder's `logs` on
// Linux), found here without the platform layer so it works before anything else.
fs::path startup_log_path()
{
    auto home = huntloom::platform::env_var("HOME");
    fs::path home_dir = home && !home->empty() ? fs::path(*home) : fs::current_path();
    return huntloom::platform::xdg_logs_dir(huntloom::platform::env_var("XDG_DATA_HOME"), home_dir) / "startup.log";
}

void write_line(const std::string& line)
{
    std::lock_guard lock(log_mutex);
    if (startup_log != nullptr) {
        std::fputs((line + "\n").c_str(), startup_log);
        std::fflush(startup_log);
    }
    if (echo_to_stdout) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

// Python-style quoting keeps each header value on one line.
std::string py_quoted(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string utc_timestamp()
{
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:06d}+00:00", text, micros);
}

void write_header(int argc, char** argv)
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const auto system = huntloom::platform::describe_system();
    std::string args = "[";
    for (int i = 0; i < argc; ++i) {
        args += (i > 0 ? ", " : "") + py_quoted(argv[i]);
    }
    args += "]";
    std::string env = "{";
    bool first = true;
    for (const char* name :
         {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
          "WEBVIEW2_USER_DATA_FOLDER",
          "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
          "COREWEBVIEW2_DISABLE_GPU",
          "DOTNET_ROOT",
          "DOTNET_ROOT_X64",
          "DOTNET_ROOT_X86",
          "COMPLUS_Version"}) {
        if (const char* value = std::getenv(name)) {
            env += (first ? "" : ", ") + py_quoted(name) + ": " + py_quoted(value);
            first = false;
        }
    }
    env += "}";
    write_line("=== Huntloom startup ===");
    write_line("timestamp=" + utc_timestamp());
    write_line("app_version=" + std::string(huntloom::AppVersion));
    write_line("executable=" + py_quoted(exe.string()));
    write_line("argv=" + args);
    write_line("cwd=" + py_quoted(fs::current_path(ec).string()));
    write_line("packaged=" + py_quoted("False"));
    write_line("bundle_dir=" + py_quoted(exe.parent_path().string()));
    write_line("platform=" + py_quoted(system.system + "-" + system.release));
    write_line("runtime=" + py_quoted(fmt::format("g++ {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__)));
    write_line("machine=" + py_quoted(system.machine));
    write_line("install_dir=" + py_quoted(fs::canonical(exe, ec).parent_path().string()));
    write_line("selected_env=" + env);
}

std::string current_error_text()
{
    try {
        if (auto current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
    return "terminate without an active error";
}

// Uncaught errors on any thread end up here (C++ turns them into std::terminate).
[[noreturn]] void on_terminate()
{
    const bool main_thread = huntloom::platform::on_main_thread();
    std::string header =
        main_thread ? "=== unhandled exception ==="
                    : fmt::format("=== unhandled thread exception: {} ===", huntloom::platform::this_thread_name());
    {
        std::lock_guard lock(log_mutex);
        if (startup_log != nullptr) {
            std::fprintf(startup_log, "%s\n%s\n", header.c_str(), current_error_text().c_str());
            std::fflush(startup_log);
        }
    }
    huntloom::app::flush_logging();
    std::abort();
}

int run(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // In the tool-server mode standard output carries the protocol: the header goes to the file only.
    for (const auto& arg : args) {
        if (arg == "--mcp-server") {
            echo_to_stdout = false;
        }
    }
    // A person at a terminal wants the one line that says where Huntloom runs, not the trace: the
    // header then goes to the file alone. Captured output (a service, a test) keeps it.
    if (huntloom::platform::stdout_is_terminal()) {
        echo_to_stdout = false;
    }
    fs::path log_path = startup_log_path();
    // The app-data folder and its logs hold the user's data: private to the user from the start.
    // A failure here only costs the startup log.
    (void)huntloom::platform::ensure_dir(log_path.parent_path().parent_path(), /*private_to_user=*/true);
    if (huntloom::platform::ensure_dir(log_path.parent_path(), /*private_to_user=*/true) &&
        huntloom::platform::make_private_file(log_path)) {
        startup_log = std::fopen(log_path.c_str(), "a");
    }
    std::set_terminate(on_terminate);
    write_header(argc, argv);
    try {
        int code = huntloom::app::main_entry(args);
        huntloom::app::flush_logging();
        return code;
    } catch (const std::exception& error) {
        std::lock_guard lock(log_mutex);
        if (startup_log != nullptr) {
            std::fprintf(startup_log, "=== fatal startup failure ===\n%s\n", error.what());
            std::fflush(startup_log);
        }
        std::fprintf(stderr, "Huntloom could not finish starting: %s\n", error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv);
}
