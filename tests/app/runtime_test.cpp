/*
 * Checks the Windows GUI runtime preflight against a FakeRegistry that answers from two maps keyed
 * by root, key path, value name and view, so each test decides exactly which registry reads
 * succeed. preflight_windows turns those reads into a RuntimePreflight, and the tests compare its
 * fields, as_log_dict and user_message. preflight_gui_runtime is checked for its non-Windows
 * result.
 */
#include "runtime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <tuple>

namespace huntloom::app {
namespace {

using Key = std::tuple<RegistryRoot, std::string, std::string, RegistryView>;

// Any read not placed in texts or numbers returns nullopt, as a missing registry value would.
class FakeRegistry final : public RegistryReader
{
public:
    std::map<Key, std::string> texts;
    std::map<Key, std::int64_t> numbers;

    std::optional<std::string>
    read_text(RegistryRoot root, std::string_view key, std::string_view value, RegistryView view) const override
    {
        // The string_views are copied into std::string to build a Key, because the map keys hold
        // owning strings.
        auto it = texts.find({root, std::string(key), std::string(value), view});
        return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::int64_t>
    read_number(RegistryRoot root, std::string_view key, std::string_view value, RegistryView view) const override
    {
        auto it = numbers.find({root, std::string(key), std::string(value), view});
        return it == numbers.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
};

// Key paths as the preflight looks them up, with no root. The reported paths add "HKLM\\" or
// "HKCU\\" and a marker for the view.
const std::string WebView2 = R"(SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
const std::string Dotnet = R"(SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full)";

TEST(RuntimePreflight, FindsWebView2AndDotnetThroughRootsValuesAndViews)
{
    FakeRegistry registry;
    // The blank HKCU value is passed over, so the 32-bit HKLM value is the one found, trimmed to
    // "120.0.1". The 32-bit view shows as a "\\WOW6432Node" suffix on the reported path.
    registry.texts[{RegistryRoot::current_user, WebView2, "pv", RegistryView::default_view}] = "  ";
    registry.texts[{RegistryRoot::local_machine, WebView2, "pv", RegistryView::view_32}] = " 120.0.1 ";
    // Release is read from the 64-bit view while Version comes from the default view. The reported
    // .NET path follows the Release read, hence " [64-bit]".
    registry.numbers[{RegistryRoot::local_machine, Dotnet, "Release", RegistryView::view_64}] = 533320;
    registry.texts[{RegistryRoot::local_machine, Dotnet, "Version", RegistryView::default_view}] = "4.8.09032";

    RuntimePreflight result = preflight_windows(registry);
    EXPECT_EQ(
        result.as_log_dict().dump(),
        R"({"webview2_found":true,"webview2_version":"120.0.1",)"
        R"("webview2_registry_path":"HKLM\\SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}\\WOW6432Node",)"
        R"("dotnet_found":true,"dotnet_release":533320,"dotnet_version":"4.8.09032",)"
        R"("dotnet_registry_path":"HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full [64-bit]",)"
        R"("dotnet_ok":true,"selected_renderer":"edgechromium","can_launch":true})");
    EXPECT_EQ(result.user_message(), "Windows GUI runtime preflight passed.");
}

TEST(RuntimePreflight, BlocksWithTheMissingPiecesNamed)
{
    FakeRegistry old_dotnet;
    // A "version" value in the 64-bit HKCU view also counts as WebView2 being present.
    old_dotnet.texts[{RegistryRoot::current_user, WebView2, "version", RegistryView::view_64}] = "119";
    // This Release is found but judged too low, so dotnet_ok and can_launch are false and the
    // message names only .NET.
    old_dotnet.numbers[{RegistryRoot::local_machine, Dotnet, "Release", RegistryView::default_view}] = 394801;
    RuntimePreflight blocked = preflight_windows(old_dotnet);
    EXPECT_TRUE(blocked.webview2_found);
    EXPECT_EQ(blocked.webview2_registry_path, "HKCU\\" + WebView2 + " [64-bit]");
    EXPECT_TRUE(blocked.dotnet_found);
    EXPECT_FALSE(blocked.dotnet_ok);
    EXPECT_FALSE(blocked.can_launch);
    EXPECT_EQ(blocked.selected_renderer, "blocked-mshtml-fallback");
    EXPECT_EQ(
        blocked.user_message(),
        "Huntloom cannot start because this Windows installation is missing .NET Framework 4.6.2 or newer. "
        "Re-run the installer, which installs the required WebView2 runtime.");

    // With an empty registry both parts are missing: the message joins them with "and", and
    // dotnet_release is logged as null rather than left out.
    RuntimePreflight nothing = preflight_windows(FakeRegistry{});
    EXPECT_FALSE(nothing.webview2_found);
    EXPECT_FALSE(nothing.dotnet_found);
    EXPECT_TRUE(nothing.as_log_dict()["dotnet_release"].is_null());
    EXPECT_EQ(
        nothing.user_message(),
        "Huntloom cannot start because this Windows installation is missing Microsoft Edge WebView2 Runtime and "
        ".NET Framework 4.6.2 or newer. Re-run the installer, which installs the required WebView2 runtime.");
}

TEST(RuntimePreflight, OtherSystemsHaveNothingToCheck)
{
    // These tests run off Windows, where preflight_gui_runtime reports "non-windows" and allows
    // launch.
    RuntimePreflight result = preflight_gui_runtime();
    EXPECT_TRUE(result.can_launch);
    EXPECT_EQ(result.selected_renderer, "non-windows");
}

} // namespace
} // namespace huntloom::app
