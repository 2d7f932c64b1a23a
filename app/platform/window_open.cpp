// Opening addresses in the default browser, and whether a graphical session exists. Shared by the
// window build and the build without a window.

#include "platform/window.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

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
    std::string program = "xdg-open";
    std::string address(url);
    std::vector<char*> argv{program.data(), address.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return tl::unexpected(std::string("xdg-open could not be started"));
    }
    // xdg-open hands the address over and returns quickly; reap it so no zombie is left behind.
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return tl::unexpected(std::string("xdg-open reported a failure"));
    }
    return {};
}

} // namespace huntloom::platform
