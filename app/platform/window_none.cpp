// The build without a native window: window mode falls back to serving the interface in the
// default browser.

#include "platform/window.h"

namespace huntloom::platform {

bool window_available()
{
    return false;
}

WindowOutcome run_window(WindowOptions)
{
    return WindowOutcome::unavailable;
}

} // namespace huntloom::platform
