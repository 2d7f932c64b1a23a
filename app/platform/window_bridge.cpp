/*
 * Answers the page's script bridge. call routes a method name and a JSON argument list to one of
 * four handlers, which reach the system only through the injected BridgeServices, so absent
 * services become failure records rather than crashes. Every answer is an ordered JSON record with
 * `ok`, plus either a `reason` code or `cancelled` and `path` for file operations, and handler
 * exceptions are logged and turned into records too. page_script produces the JavaScript side,
 * which serialises each call as {method, args} over a WebKit message handler and parses the reply.
 */
#include "platform/window_bridge.h"

#include "util/log.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace huntloom::platform {

using nlohmann::ordered_json;

namespace {

constexpr const char* Logger = "huntloom.main";

bool starts_with_ci(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

ordered_json ok_record()
{
    return {{"ok", true}};
}

ordered_json failure(const char* reason)
{
    return {{"ok", false}, {"reason", reason}};
}

// A file operation that failed without a cancel: `cancelled` false and `path` null let the page
// tell it apart from the user backing out.
ordered_json file_failure()
{
    return {{"ok", false}, {"cancelled", false}, {"path", nullptr}};
}

// A missing open service and a refused address both answer "open_failed". An exception is logged
// under `what` and answers "failed".
ordered_json open_with(const BridgeServices& services, std::string_view address, const char* what)
{
    try {
        if (!services.open_address) {
            return failure("open_failed");
        }
        auto opened = services.open_address(address);
        return opened ? ok_record() : failure("open_failed");
    } catch (const std::exception& error) {
        log::warning(Logger, "{} failed: {}", what, error.what());
        return failure("failed");
    }
}

} // namespace

ordered_json JsApi::open_external(std::string_view address) const
{
    // Only web addresses: the bridge must not become a way to start other local handlers.
    if (!starts_with_ci(address, "http://") && !starts_with_ci(address, "https://")) {
        return failure("bad_url");
    }
    return open_with(services_, address, "open_external");
}

ordered_json JsApi::open_support_email() const
{
    // The support address is prefixed with "mailto:" and goes straight to open_with, so the
    // http(s) check in open_external does not apply here.
    return open_with(services_, "mailto:" + services_.support_email, "open_support_email");
}

ordered_json JsApi::save_export(std::string_view format, std::string_view query) const
{
    // Any format other than "xlsx" falls back to CSV, so "pdf" or an empty format exports CSV.
    const std::string extension = format == "xlsx" ? "xlsx" : "csv";
    std::string path = "/api/results/export?format=" + extension;
    // The query is appended as given, so it must already be encoded; "q=ab" gives
    // "/api/results/export?format=csv&q=ab".
    if (!query.empty()) {
        path += "&";
        path += query;
    }
    // Starting as an error makes a missing fetch service take the same failure path as a failed
    // fetch.
    tl::expected<std::string, std::string> bytes = tl::unexpected(std::string("no local server"));
    if (services_.fetch_local) {
        bytes = services_.fetch_local(path);
    }
    // The export is fetched before the dialog opens, so a failed fetch never asks the user for a
    // file name.
    if (!bytes) {
        log::warning(Logger, "export fetch failed: {}", bytes.error());
        return file_failure();
    }
    if (!services_.save_dialog) {
        return file_failure();
    }
    // The extension is always "csv" or "xlsx", so shifting each lower-case letter gives "CSV" or
    // "XLSX" for the filter label.
    std::string upper = extension;
    for (char& c : upper) {
        c = static_cast<char>(c - 'a' + 'A');
    }
    auto choice = services_.save_dialog(
        "huntloom-matches." + extension,
        {{upper + " file (*." + extension + ")", "*." + extension}, {"All files (*.*)", "*"}});
    if (!choice) {
        log::warning(Logger, "save dialog failed: {}", choice.error());
        return file_failure();
    }
    // A cancel and a dialog that returns no paths both answer as a cancel.
    if (choice->cancelled || choice->paths.empty()) {
        return {{"ok", false}, {"cancelled", true}, {"path", nullptr}};
    }
    const std::filesystem::path& target = choice->paths.front();
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << *bytes;
    // Flushing before the check makes write errors that were still buffered show up in the stream
    // state.
    if (!out.flush()) {
        log::warning(Logger, "export write failed: {}", "the file could not be written");
        return file_failure();
    }
    return {{"ok", true}, {"cancelled", false}, {"path", target.string()}};
}

ordered_json JsApi::pick_backup() const
{
    if (!services_.open_dialog) {
        return file_failure();
    }
    auto choice = services_.open_dialog({{"Huntloom backup (*.zip)", "*.zip"}, {"ZIP archive (*.zip)", "*.zip"}});
    if (!choice) {
        log::warning(Logger, "backup picker failed: {}", choice.error());
        return file_failure();
    }
    if (choice->cancelled || choice->paths.empty()) {
        return {{"ok", false}, {"cancelled", true}, {"path", nullptr}};
    }
    return {{"ok", true}, {"cancelled", false}, {"path", choice->paths.front().string()}};
}

ordered_json JsApi::call(std::string_view method, const nlohmann::json& args) const
{
    // A non-array argument list, a missing index or a non-string value gives an empty string, so
    // open_external called with nothing answers "bad_url" and save_export called with nothing
    // exports CSV with no query.
    auto text_arg = [&args](std::size_t index) -> std::string {
        if (args.is_array() && index < args.size() && args[index].is_string()) {
            return args[index].get<std::string>();
        }
        return {};
    };
    // Exceptions from any handler, for example from JSON building, are caught here and answered as
    // "failed" instead of reaching the page.
    try {
        if (method == "open_external") {
            return open_external(text_arg(0));
        }
        if (method == "open_support_email") {
            return open_support_email();
        }
        if (method == "save_export") {
            return save_export(text_arg(0), text_arg(1));
        }
        if (method == "pick_backup") {
            return pick_backup();
        }
    } catch (const std::exception& error) {
        log::warning(Logger, "{} failed: {}", method, error.what());
        return failure("failed");
    }
    return failure("unknown_method");
}

// `channel` is pasted verbatim into the script and must be a valid JavaScript property name. The
// early return keeps the first bridge when the script runs twice, and Object.freeze stops the page
// from replacing its methods. The reply is parsed only when it arrives as a string.
std::string JsApi::page_script(std::string_view channel)
{
    // postMessage on a handler registered with a reply returns a promise of the reply.
    std::string handler = "window.webkit.messageHandlers." + std::string(channel);
    return "(function () {\n"
           "  if (window.huntloom) { return; }\n"
           "  function call(method, args) {\n"
           "    return " +
           handler +
           ".postMessage(JSON.stringify({method: method, args: args}))\n"
           "      .then(function (reply) { return typeof reply === 'string' ? JSON.parse(reply) : reply; });\n"
           "  }\n"
           "  window.huntloom = Object.freeze({\n"
           "    open_external: function (url) { return call('open_external', [String(url)]); },\n"
           "    open_support_email: function () { return call('open_support_email', []); },\n"
           "    save_export: function (format, query) { return call('save_export', [String(format), String(query || "
           "'')]); },\n"
           "    pick_backup: function () { return call('pick_backup', []); }\n"
           "  });\n"
           "})();\n";
}

} // namespace huntloom::platform
