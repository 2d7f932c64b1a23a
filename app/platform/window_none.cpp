// The build without a native window: window mode falls back to serving the interface in the
// default browser.

#include "platform/window.h"
#include "platform/window_module.h"

namespace huntloom::platform {

bool window_available()
{
    return false;
}

WindowOutcome run_window(WindowOptions)
{
    return WindowOutcome::unavailable;
}

tl::expected<WindowModule, std::string> open_window_module(const std::filesystem::path& file)
{
    return tl::unexpected(file.string() + ": this build has no window");
}

} // namespace huntloom::platform
