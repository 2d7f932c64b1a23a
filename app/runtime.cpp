/*
 * Decides whether the Windows GUI can start by reading registry values through RegistryReader.
 * WebView2 is sought under the current user, then the local machine, trying "pv" then "version",
 * each through the views in Views order. .NET Release and Version are read only under the local
 * machine. can_launch needs a WebView2 version and a Release of at least DotnetMinimumRelease.
 * as_log_dict and user_message render one result for the log and for the user;
 * preflight_gui_runtime here always returns the non-Windows record.
 */
#include "runtime.h"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace huntloom::app {

namespace {

constexpr std::string_view WebView2Key =
    R"(SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
constexpr std::string_view DotnetKey = R"(SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full)";
constexpr std::int64_t DotnetMinimumRelease = 394802; // 4.6.2
// first_view stops at the first hit, so the view recorded is the earliest in this order.
constexpr std::array<RegistryView, 3> Views{RegistryView::default_view, RegistryView::view_64, RegistryView::view_32};

// Only for display: local_machine, DotnetKey and view_32 give
// "HKLM\SOFTWARE\...\Full\WOW6432Node"; view_64 appends " [64-bit]" and the default view appends
// nothing.
std::string registry_path(RegistryRoot root, std::string_view key, RegistryView view)
{
    std::string path = root == RegistryRoot::current_user ? "HKCU" : "HKLM";
    path += '\\';
    path += key;
    if (view == RegistryView::view_64) {
        path += " [64-bit]";
    } else if (view == RegistryView::view_32) {
        path += "\\WOW6432Node";
    }
    return path;
}

// Text of only spaces, tabs or line breaks gives an empty string, which the WebView2 check treats
// as not found.
std::string trim(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

template <class T> struct Found
{
    T value;
    RegistryView view;
};

// The first view that opens and holds the value answers for it.
template <class Read>
auto first_view(Read read) -> std::optional<Found<typename decltype(read(RegistryView::default_view))::value_type>>
{
    // A view whose read returns nullopt moves on to the next; the first engaged optional wins even
    // if its text is blank.
    for (RegistryView view : Views) {
        if (auto value = read(view)) {
            return Found<typename decltype(read(view))::value_type>{*value, view};
        }
    }
    return std::nullopt;
}

// nullopt becomes JSON null, so every key appears in the log record.
nlohmann::ordered_json optional_json(const auto& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json RuntimePreflight::as_log_dict() const
{
    return {
        {"webview2_found", webview2_found},
        {"webview2_version", optional_json(webview2_version)},
        {"webview2_registry_path", optional_json(webview2_registry_path)},
        {"dotnet_found", dotnet_found},
        {"dotnet_release", optional_json(dotnet_release)},
        {"dotnet_version", optional_json(dotnet_version)},
        {"dotnet_registry_path", optional_json(dotnet_registry_path)},
        {"dotnet_ok", dotnet_ok},
        {"selected_renderer", selected_renderer},
        {"can_launch", can_launch}};
}

std::string RuntimePreflight::user_message() const
{
    if (can_launch) {
        return "Windows GUI runtime preflight passed.";
    }
    // Only the missing parts are named, joined with " and "; with both missing the sentence lists
    // WebView2 and then .NET.
    std::vector<std::string> missing;
    if (!webview2_found) {
        missing.emplace_back("Microsoft Edge WebView2 Runtime");
    }
    if (!dotnet_ok) {
        missing.emplace_back(".NET Framework 4.6.2 or newer");
    }
    std::string joined;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        joined += (i > 0 ? " and " : "") + missing[i];
    }
    return "Huntloom cannot start because this Windows installation is missing " + joined +
           ". Re-run the installer, which installs the required WebView2 runtime.";
}

RuntimePreflight preflight_windows(const RegistryReader& registry)
{
    RuntimePreflight result;
    // The inner break leaves the name loop and the outer check leaves the root loop, so a
    // current-user value wins over a local-machine one.
    for (RegistryRoot root : {RegistryRoot::current_user, RegistryRoot::local_machine}) {
        for (std::string_view name : {"pv", "version"}) {
            auto found =
                first_view([&](RegistryView view) { return registry.read_text(root, WebView2Key, name, view); });
            // A blank value found in one view stops that name's search, so the next name is tried
            // instead of other views.
            if (found && !trim(found->value).empty()) {
                result.webview2_found = true;
                result.webview2_version = trim(found->value);
                result.webview2_registry_path = registry_path(root, WebView2Key, found->view);
                break;
            }
        }
        if (result.webview2_found) {
            break;
        }
    }

    const RegistryRoot machine = RegistryRoot::local_machine;
    auto release =
        first_view([&](RegistryView view) { return registry.read_number(machine, DotnetKey, "Release", view); });
    auto version =
        first_view([&](RegistryView view) { return registry.read_text(machine, DotnetKey, "Version", view); });
    // Either value marks .NET as found; the path comes from Release's view when present, otherwise
    // from Version's.
    if (release || version) {
        result.dotnet_found = true;
        result.dotnet_registry_path = registry_path(machine, DotnetKey, release ? release->view : version->view);
    }
    if (release) {
        result.dotnet_release = release->value;
    }
    if (version) {
        result.dotnet_version = version->value;
    }
    // Only Release decides: a Version alone leaves dotnet_ok false, 394802 passes and 394801
    // fails.
    result.dotnet_ok = release && release->value >= DotnetMinimumRelease;

    result.can_launch = result.webview2_found && result.dotnet_ok;
    result.selected_renderer = result.can_launch ? "edgechromium" : "blocked-mshtml-fallback";
    return result;
}

RuntimePreflight preflight_non_windows()
{
    RuntimePreflight result;
    result.webview2_found = true;
    result.dotnet_found = true;
    result.dotnet_ok = true;
    result.selected_renderer = "non-windows";
    result.can_launch = true;
    return result;
}

// No registry is read on this path.
RuntimePreflight preflight_gui_runtime()
{
    // The Windows build supplies its registry reader here; every other system has nothing to check.
    return preflight_non_windows();
}

} // namespace huntloom::app
