// Opening addresses in the default browser, and whether a graphical session exists. Shared by the
// window build and the build without a window.

#include "platform/process.h"
#include "platform/window.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace huntloom::platform {

bool display_available()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

Status open_in_default_browser(std::string_view url)
{
    auto lower_prefix = [&url](std::string_view prefix) {
        if (url.size() < prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    if (!lower_prefix("http://") && !lower_prefix("https://") && !lower_prefix("mailto:")) {
        return tl::unexpected(std::string("only web and mail addresses are opened"));
    }
    // xdg-open hands the address over and returns quickly; waiting for it reports its failure.
    return succeeded(system_process_runner().run({"xdg-open", std::string(url)}), "xdg-open");
}

} // namespace huntloom::platform
