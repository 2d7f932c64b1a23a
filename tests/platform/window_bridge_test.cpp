/*
 * Tests the JsApi bridge that page scripts call, built on a Recorder that supplies its desktop
 * services. The Recorder logs every address opened, path fetched, name suggested and filter list
 * shown. Its flags make opening fail or throw, fetching fail, or the dialog fail. Each test builds
 * a JsApi from services() and compares the JSON answers, with their ok, reason, cancelled and path
 * fields, often as dumped text so that key order counts.
 */
#include "platform/window_bridge.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace huntloom::platform {
namespace {

using nlohmann::json;

// The service lambdas capture this and read the flags and choice at call time, so a test can
// change them after building a JsApi and the next call sees the change.
struct Recorder
{
    std::vector<std::string> opened;
    std::vector<std::string> fetched;
    std::vector<std::string> suggested;
    std::vector<std::vector<FileFilter>> filters;
    bool open_fails = false;
    bool open_throws = false;
    bool fetch_fails = false;
    std::optional<DialogChoice> choice; // nullopt: the dialog fails

    // with_window false leaves save_dialog and open_dialog unset, which is the no-window case;
    // save_export and pick_backup then answer ok false.
    BridgeServices services(bool with_window = true)
    {
        BridgeServices s;
        s.open_address = [this](std::string_view address) -> tl::expected<void, std::string> {
            if (open_throws) {
                throw std::runtime_error("no handler");
            }
            opened.emplace_back(address);
            if (open_fails) {
                return tl::unexpected(std::string("refused"));
            }
            return {};
        };
        s.fetch_local = [this](std::string_view path) -> tl::expected<std::string, std::string> {
            fetched.emplace_back(path);
            if (fetch_fails) {
                return tl::unexpected(std::string("connection refused"));
            }
            return std::string("a,b\n1,2\n");
        };
        // One dialog lambda serves both the save and open callbacks, so they return the same
        // stored choice, or an error when none is set.
        auto dialog = [this]() -> tl::expected<DialogChoice, std::string> {
            if (!choice) {
                return tl::unexpected(std::string("no portal"));
            }
            return *choice;
        };
        if (with_window) {
            s.save_dialog = [this, dialog](std::string_view name, const std::vector<FileFilter>& f) {
                suggested.emplace_back(name);
                filters.push_back(f);
                return dialog();
            };
            s.open_dialog = [this, dialog](const std::vector<FileFilter>& f) {
                filters.push_back(f);
                return dialog();
            };
        }
        s.support_email = "help@example.com";
        return s;
    }
};

TEST(JsApi, OpensOnlyWebAddressesAndReportsFailures)
{
    Recorder rec;
    JsApi api(rec.services());
    // The scheme check ignores case: the upper-case address is accepted and passed on with its
    // text unchanged.
    EXPECT_EQ(api.open_external("HTTPS://Example.com/jobs").dump(), R"({"ok":true})");
    EXPECT_EQ(api.open_external("http://x.test").dump(), R"({"ok":true})");
    // Refused before open_address runs: other schemes, an empty string, and an address with a
    // leading space, which shows that no trimming is done. The rec.opened check below confirms
    // none of them got through.
    for (const char* bad : {"file:///etc/passwd", "mailto:a@b.c", "javascript:alert(1)", "", " https://x.test"}) {
        EXPECT_EQ(api.open_external(bad).dump(), R"({"ok":false,"reason":"bad_url"})") << bad;
    }
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"HTTPS://Example.com/jobs", "http://x.test"}));

    // The support address does not go through the web-only rule; it is opened as a mailto: address
    // built from support_email.
    EXPECT_EQ(api.open_support_email().dump(), R"({"ok":true})");
    EXPECT_EQ(rec.opened.back(), "mailto:help@example.com");
    rec.open_fails = true;
    EXPECT_EQ(api.open_external("https://x.test").dump(), R"({"ok":false,"reason":"open_failed"})");
    EXPECT_EQ(api.open_support_email().dump(), R"({"ok":false,"reason":"open_failed"})");
    // An exception thrown from open_address is caught and reported with the general reason failed,
    // not the open_failed of a refused open.
    rec.open_throws = true;
    EXPECT_EQ(api.open_external("https://x.test").dump(), R"({"ok":false,"reason":"failed"})");
}

TEST(JsApi, SaveExportFetchesAsksAndWrites)
{
    test::TempDir dir;
    Recorder rec;
    // The dialog returns two paths; only the first is written, as the check on second.csv below
    // confirms.
    rec.choice = DialogChoice{false, {dir.path() / "out.csv", dir.path() / "second.csv"}};
    JsApi api(rec.services());

    // pdf is asked for, yet the fetch, the suggested name and the filters all use csv, so the pdf
    // format is not kept.
    json saved = api.save_export("pdf", "scope=all&q=rust");
    EXPECT_EQ(
        saved.dump(), json({{"ok", true}, {"cancelled", false}, {"path", (dir.path() / "out.csv").string()}}).dump());
    // The query is appended after format=csv with an ampersand; with an empty query, as in the
    // xlsx call below, nothing follows the format.
    EXPECT_EQ(rec.fetched, (std::vector<std::string>{"/api/results/export?format=csv&scope=all&q=rust"}));
    EXPECT_EQ(rec.suggested, (std::vector<std::string>{"huntloom-matches.csv"}));
    ASSERT_EQ(rec.filters.size(), 1u);
    // The filters list the chosen format first and all files second.
    EXPECT_EQ(rec.filters[0][0].label, "CSV file (*.csv)");
    EXPECT_EQ(rec.filters[0][1].label, "All files (*.*)");
    std::ifstream in(dir.path() / "out.csv");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a,b\n1,2\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "second.csv"));

    (void)api.save_export("xlsx", "");
    EXPECT_EQ(rec.fetched.back(), "/api/results/export?format=xlsx");
    EXPECT_EQ(rec.suggested.back(), "huntloom-matches.xlsx");
    EXPECT_EQ(rec.filters.back()[0].label, "XLSX file (*.xlsx)");
}

TEST(JsApi, SaveExportFailuresAndCancelWriteNothing)
{
    test::TempDir dir;
    // On every failure the path is null, and cancelled is what separates a user's cancel from an
    // error.
    const nlohmann::ordered_json failure = {{"ok", false}, {"cancelled", false}, {"path", nullptr}};
    const nlohmann::ordered_json cancelled = {{"ok", false}, {"cancelled", true}, {"path", nullptr}};

    Recorder cancel;
    // A cancelled choice gives ok false with cancelled true; every other case below reports
    // cancelled false.
    cancel.choice = DialogChoice{true, {}};
    EXPECT_EQ(JsApi(cancel.services()).save_export("csv", ""), cancelled);

    Recorder fetch_fails;
    fetch_fails.fetch_fails = true;
    fetch_fails.choice = DialogChoice{false, {dir.path() / "x.csv"}};
    EXPECT_EQ(JsApi(fetch_fails.services()).save_export("csv", ""), failure);
    // The fetch runs before the dialog, so after a failed fetch the user is never asked for a
    // path.
    EXPECT_TRUE(fetch_fails.suggested.empty()) << "no dialog after a failed fetch";

    Recorder no_window;
    EXPECT_EQ(JsApi(no_window.services(false)).save_export("csv", ""), failure);

    Recorder dialog_fails; // choice unset: the dialog reports an error
    EXPECT_EQ(JsApi(dialog_fails.services()).save_export("csv", ""), failure);

    Recorder unwritable;
    unwritable.choice = DialogChoice{false, {dir.path() / "missing-folder" / "x.csv"}};
    // Writing into a folder that does not exist fails. The is_empty check shows that none of these
    // cases left a file or folder behind.
    EXPECT_EQ(JsApi(unwritable.services()).save_export("csv", ""), failure);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(JsApi, PickBackupAndCallsByName)
{
    Recorder rec;
    rec.choice = DialogChoice{false, {"/home/me/huntloom-backup.zip"}};
    JsApi api(rec.services());
    // call dispatches on the method name and takes its arguments as a JSON array; pick_backup
    // takes none.
    EXPECT_EQ(
        api.call("pick_backup", json::array()).dump(),
        R"({"ok":true,"cancelled":false,"path":"/home/me/huntloom-backup.zip"})");
    EXPECT_EQ(rec.filters.back()[0].label, "Huntloom backup (*.zip)");
    EXPECT_EQ(rec.filters.back()[1].label, "ZIP archive (*.zip)");
    rec.choice = DialogChoice{true, {}};
    EXPECT_EQ(api.pick_backup()["cancelled"], true);
    EXPECT_EQ(JsApi(rec.services(false)).pick_backup()["ok"], false);

    EXPECT_EQ(api.call("open_external", json::array({"https://x.test"}))["ok"], true);
    // A non-string argument, or arguments that are not an array, are refused as bad_url rather
    // than raising an error.
    EXPECT_EQ(api.call("open_external", json::array({42}))["reason"], "bad_url") << "arguments of the wrong type";
    EXPECT_EQ(api.call("open_external", json("not a list"))["reason"], "bad_url");
    // Any name outside the bridge's methods gets unknown_method.
    EXPECT_EQ(api.call("delete_everything", json::array()).dump(), R"({"ok":false,"reason":"unknown_method"})");

    // page_script takes the message handler's name. The script must mention each bridge method and
    // post through the handler with that name.
    const std::string script = JsApi::page_script("huntloom");
    for (const char* name :
         {"open_external",
          "open_support_email",
          "save_export",
          "pick_backup",
          "window.webkit.messageHandlers.huntloom.postMessage"}) {
        EXPECT_NE(script.find(name), std::string::npos) << name;
    }
}

} // namespace
} // namespace huntloom::platform
