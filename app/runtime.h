#pragma once

// The GUI runtime preflight: on Windows, whether the WebView2 runtime and .NET Framework 4.6.2 are
// installed (read from the registry); elsewhere nothing to check. The registry is read through an
// interface so the rules are tested on every system.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::app {

struct RuntimePreflight
{
    bool webview2_found = false;
    std::optional<std::string> webview2_version;
    std::optional<std::string> webview2_registry_path;
    bool dotnet_found = false;
    std::optional<std::int64_t> dotnet_release;
    std::optional<std::string> dotnet_version;
    std::optional<std::string> dotnet_registry_path;
    bool dotnet_ok = false;
    std::string selected_renderer; // "edgechromium", "blocked-mshtml-fallback" or "non-windows"
    bool can_launch = false;

    // The ten fields by name, in order.
    [[nodiscard]] nlohmann::ordered_json as_log_dict() const;
    [[nodiscard]] std::string user_message() const;
};

enum class RegistryRoot
{
    current_user,
    local_machine
};
enum class RegistryView
{
    default_view,
    view_64,
    view_32
};

// Reads one registry value; nullopt when the key cannot be opened or holds no such value (or a
// value of another type).
class RegistryReader
{
public:
    virtual ~RegistryReader() = default;
    [[nodiscard]] virtual std::optional<std::string>
    read_text(RegistryRoot root, std::string_view key, std::string_view value, RegistryView view) const = 0;
    [[nodiscard]] virtual std::optional<std::int64_t>
    read_number(RegistryRoot root, std::string_view key, std::string_view value, RegistryView view) const = 0;
};

// The Windows rules over a registry.
[[nodiscard]] RuntimePreflight preflight_windows(const RegistryReader& registry);
// The record for a system without the check.
[[nodiscard]] RuntimePreflight preflight_non_windows();
// The running system's preflight.
[[nodiscard]] RuntimePreflight preflight_gui_runtime();

} // namespace huntloom::app
