#pragma once

// The window as a separately loaded module. The WebKitGTK window pulls in GTK, WebKit, JavaScript
// Core and GStreamer, about 180 shared libraries; the program opens the module only when a window
// is about to be shown, so --serve, --scan, the tool server and argument errors never map them.
//
// The module is built from the same sources with the same compiler as the executable, so the two
// pass C++ objects to each other; the version below guards against a module left over from
// another build.

#include "platform/window.h"
#include "util/log.h"

namespace huntloom::platform {

// Raised whenever WindowOptions or the functions below change.
inline constexpr int WindowModuleVersion = 1;

// The module's file, beside the executable.
inline constexpr const char* WindowModuleFile = "huntloom-window.so";

// The exported functions, looked up by these names.
using WindowModuleVersionFn = int();
// Hands the process's log sink to the module and opens the display; false when no window can be
// made there.
using WindowModuleInitFn = bool(const log::Sink* sink);
using WindowModuleRunFn = WindowOutcome(WindowOptions* options);

inline constexpr const char* WindowModuleVersionSymbol = "huntloom_window_version";
inline constexpr const char* WindowModuleInitSymbol = "huntloom_window_init";
inline constexpr const char* WindowModuleRunSymbol = "huntloom_window_run";

// The outcome of opening the module at `file` (tests name the file; the program uses the one beside
// the executable): its run function, or why it cannot be used.
struct WindowModule
{
    WindowModuleInitFn* init = nullptr;
    WindowModuleRunFn* run = nullptr;
};
[[nodiscard]] tl::expected<WindowModule, std::string> open_window_module(const std::filesystem::path& file);

} // namespace huntloom::platform
