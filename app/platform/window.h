#pragma once

// The native window that shows the user interface, its geometry rules and the browser fallback.
// Linux: WebKitGTK 4.1 + GTK 3 (window_gtk.cpp), optional at build time; window_none.cpp stands in
// when the build has no window. The geometry rules are pure functions shared by every system.

#include "platform/platform.h"
#include "platform/window_bridge.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::platform {

inline constexpr int WindowMinWidth = 1000;
inline constexpr int WindowMinHeight = 680;
inline constexpr int WindowDefaultWidth = 1200;
inline constexpr int WindowDefaultHeight = 800;
inline constexpr std::string_view WindowBackground = "#0D1110";

struct WindowGeometry
{
    int width = WindowDefaultWidth;
    int height = WindowDefaultHeight;
    std::optional<int> x; // both set, or the system places the window
    std::optional<int> y;
};

// The window's opening geometry from settings.json's object (its `window` member).
[[nodiscard]] WindowGeometry initial_window_geometry(const nlohmann::json& settings);
// A stored or reported position is usable when both coordinates exist and are above -30000
// (Windows reports -32000 for a minimised window).
[[nodiscard]] bool position_usable(std::optional<int> x, std::optional<int> y);
// The `window` object to save for a resize, move or close event, or nullopt when nothing should be
// saved (below the minimum size, or an unusable position).
[[nodiscard]] std::optional<nlohmann::json> geometry_to_save(int width, int height, int x, int y);

// The built-in page shown while the server starts.
[[nodiscard]] std::string splash_html();

// What the window's owner may do once the event loop runs; safe to call from any thread.
class WindowControl
{
public:
    virtual ~WindowControl() = default;
    virtual void load_url(const std::string& url) = 0;
    // Closes the window, which ends the event loop.
    virtual void destroy() = 0;
    // Un-minimises and raises the window.
    virtual void focus() = 0;
};

struct WindowOptions
{
    std::string title = "Huntloom";
    WindowGeometry geometry;
    std::string splash_html;
    // Receives every resize, move and close (width, height, x, y); failures are the callee's.
    std::function<void(int width, int height, int x, int y)> on_geometry;
    // Runs once on a thread of its own as soon as the event loop is up.
    std::function<void(WindowControl& window)> on_ready;
    // Receives the window's focus action once the window exists.
    std::function<void(std::function<void()> focus)> register_focus;
    // The script bridge's services; the window adds its native dialogs and exposes the bridge to
    // pages of `base_url` as `window.huntloom`.
    BridgeServices bridge;
    // The server's address: navigation elsewhere opens in the default browser instead.
    std::string base_url;
};

enum class WindowOutcome
{
    closed,
    unavailable
};

// True when this build has a window and a display is there to show it.
[[nodiscard]] bool window_available();
// True when a graphical session exists (DISPLAY or WAYLAND_DISPLAY), window or not.
[[nodiscard]] bool display_available();

// Runs the window and its event loop on the calling thread until the window is closed or
// destroyed. `unavailable` at once when no window can be made.
WindowOutcome run_window(WindowOptions options);

// Opens an http(s) address in the default browser (xdg-open on Linux), as a child process with an
// argument vector. Anything else is refused.
Status open_in_default_browser(std::string_view url);

} // namespace huntloom::platform
