#pragma once

// The small operating-system services the rest of the program needs outside the Platform
// interface: naming threads, telling whether a person watches the terminal, the stop signals of a
// process that serves without a window, private scratch files and the system's own description.
// One implementation per system family; nothing outside app/platform calls the system for these.

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace huntloom::platform {

// Names the calling thread for debuggers and crash reports (cut to the system's limit).
void name_this_thread(std::string_view name);
// The calling thread's name, or "main" on the process's first thread.
[[nodiscard]] std::string this_thread_name();
[[nodiscard]] bool on_main_thread();

// Whether standard output is a terminal (a person is watching) rather than a file or a pipe.
[[nodiscard]] bool stdout_is_terminal();

// This process's id, for names of files only this process writes.
[[nodiscard]] long long process_id();

// The stop signals of a process serving without a window (interrupt, terminate, and the process's
// own stop request). block_stop_signals() must run before any thread starts so that every thread
// inherits the mask and only wait_for_stop() receives them.
void block_stop_signals();
void wait_for_stop();
// Ends a wait_for_stop() in this process, from any thread.
void request_stop();

// A new, empty file only this user can read, in the system's temporary folder, named
// "<prefix>XXXXXX". The caller removes it.
[[nodiscard]] tl::expected<std::filesystem::path, std::string> make_private_temp_file(std::string_view prefix);

struct SystemDescription
{
    std::string system;  // "Linux"
    std::string release; // the kernel release
    std::string version; // the kernel build
    std::string machine; // "x86_64"
};
// Empty fields when the system does not say.
[[nodiscard]] SystemDescription describe_system();

} // namespace huntloom::platform
