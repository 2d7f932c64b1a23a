#pragma once

// The window's script bridge: the few native operations a page inside the window cannot do by
// itself. Exposed to the page as `window.huntloom`, every method returning a promise of a plain
// record; failures are records with `ok` false, never errors thrown into the page.

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::platform {

// One file-type choice of a dialog: a label and its pattern ("CSV file (*.csv)", "*.csv").
struct FileFilter
{
    std::string label;
    std::string pattern;
};

struct DialogChoice
{
    bool cancelled = false;
    std::vector<std::filesystem::path> paths; // the first is used
};

// The native side, injected so the bridge's rules are tested without a window.
struct BridgeServices
{
    // Opens an address with the system's handler; an error text when the system refused.
    std::function<tl::expected<void, std::string>(std::string_view address)> open_address;
    // GET of a path on the local server, the whole body; an error text on failure.
    std::function<tl::expected<std::string, std::string>(std::string_view path)> fetch_local;
    // Native dialogs; unset when there is no window. An error text when the dialog failed.
    std::function<tl::expected<DialogChoice, std::string>(
        std::string_view suggested_name, const std::vector<FileFilter>&)>
        save_dialog;
    std::function<tl::expected<DialogChoice, std::string>(const std::vector<FileFilter>&)> open_dialog;
    std::string support_email = "support@huntloom.app";
};

class JsApi
{
public:
    explicit JsApi(BridgeServices services)
        : services_(std::move(services))
    {}

    [[nodiscard]] nlohmann::ordered_json open_external(std::string_view address) const;
    [[nodiscard]] nlohmann::ordered_json open_support_email() const;
    [[nodiscard]] nlohmann::ordered_json save_export(std::string_view format, std::string_view query) const;
    [[nodiscard]] nlohmann::ordered_json pick_backup() const;

    // Calls a method by name with the page's argument list; unknown methods answer
    // `ok` false, `reason` "unknown_method".
    [[nodiscard]] nlohmann::ordered_json call(std::string_view method, const nlohmann::json& args) const;

    // The page script that defines `window.huntloom` over the web view's message channel `name`.
    [[nodiscard]] static std::string page_script(std::string_view channel);

private:
    BridgeServices services_;
};

} // namespace huntloom::platform
