/*
 * Builds fixed argument vectors for the notification and open-address helpers, each caller text a
 * single element. Only the AppleScript form embeds texts inside another language's source, which
 * is why it escapes them.
 */
#include "platform/notify_rules.h"

namespace huntloom::platform {

std::vector<std::string> notify_send_arguments(std::string_view title, std::string_view message)
{
    return {"notify-send", "--app-name=Huntloom", "--", std::string(title), std::string(message)};
}

std::vector<std::string> xdg_open_arguments(std::string_view address)
{
    return {"xdg-open", std::string(address)};
}

std::string applescript_string(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        // Example: a"b\c becomes a\"b\\c, so the text cannot end the literal early.
        if (c == '\\' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> osascript_notification_arguments(std::string_view title, std::string_view message)
{
    return {
        "osascript",
        "-e",
        "display notification \"" + applescript_string(message) + "\" with title \"" + applescript_string(title) +
            "\""};
}

std::vector<std::string> macos_open_arguments(std::string_view address)
{
    return {"open", std::string(address)};
}

} // namespace huntloom::platform
