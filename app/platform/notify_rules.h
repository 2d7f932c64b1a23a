#pragma once

// The command lines that show a notification or open an address on Linux and macOS. Argument
// vectors, so neither the texts nor the address can ever be read as options or shell syntax.

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::platform {

// notify-send with the application name; "--" ends the options so a text starting with "-" is shown.
[[nodiscard]] std::vector<std::string> notify_send_arguments(std::string_view title, std::string_view message);
[[nodiscard]] std::vector<std::string> xdg_open_arguments(std::string_view address);

// A text inside an AppleScript string literal: backslashes and double quotes escaped.
[[nodiscard]] std::string applescript_string(std::string_view text);
// osascript -e 'display notification "{message}" with title "{title}"'.
[[nodiscard]] std::vector<std::string>
osascript_notification_arguments(std::string_view title, std::string_view message);
[[nodiscard]] std::vector<std::string> macos_open_arguments(std::string_view address);

} // namespace huntloom::platform
