/*
 * Checks settings_store on a settings.json in a temporary folder. load lays the file's top-level
 * keys over the defaults, and falls back to the defaults when the file is missing or is not a JSON
 * object. update merges new top-level keys into what load returns and writes the result back as
 * indented JSON, leaving no temporary behind.
 */
#include "settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace huntloom::app {
namespace {

using nlohmann::json;

// Reads the file's text exactly as written, so the indentation can be checked.
std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsStore, LoadLaysTheFileOverTheDefaults)
{
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    struct Case
    {
        const char* content; // nullptr: no file
        json expected;
    };
    const json defaults = settings_store::defaults();
    // Empty text, broken JSON, an array and a bare string all give the defaults. An object's keys
    // replace the defaults' keys of the same name, even with a window that is not an object, and
    // unknown keys such as discovery_install_secret are kept.
    const Case cases[] = {
        {nullptr, defaults},
        {"", defaults},
        {"{not json", defaults},
        {"[1, 2]", defaults},
        {"\"dark\"", defaults},
        {R"({"theme":"light"})", json{{"theme", "light"}, {"window", defaults["window"]}}},
        // A window object replaces the default one whole.
        {R"({"window":{"width":1300}})", json{{"theme", "dark"}, {"window", {{"width", 1300}}}}},
        {R"({"window":"big","discovery_install_secret":"s"})",
         json{{"theme", "dark"}, {"window", "big"}, {"discovery_install_secret", "s"}}},
    };
    // Pins the defaults the cases are built from.
    EXPECT_EQ(defaults, json::parse(R"({"theme":"dark","window":{"width":1200,"height":800,"x":null,"y":null}})"));
    for (const auto& [content, expected] : cases) {
        // Removing the file first keeps a previous case's file from standing in for "no file".
        std::filesystem::remove(file);
        if (content != nullptr) {
            std::ofstream(file) << content;
        }
        EXPECT_EQ(settings_store::load(file), expected) << (content ? content : "(no file)");
    }
}

TEST(SettingsStore, UpdateMergesTopLevelKeysAndWritesPrettyJson)
{
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    std::ofstream(file) << R"({"theme":"light","discovery_install_secret":"abc"})";

    // Only window is passed, yet theme and the secret carry over from the file.
    json saved = settings_store::update(file, {{"window", {{"width", 1100}, {"height", 700}, {"x", 5}, {"y", 6}}}});
    EXPECT_EQ(saved["theme"], "light");
    EXPECT_EQ(saved["discovery_install_secret"], "abc");
    EXPECT_EQ(saved["window"]["width"], 1100);
    EXPECT_EQ(settings_store::load(file), saved);

    const std::string text = read_text(file);
    // Each top-level key is indented by two spaces.
    EXPECT_NE(text.find("\n  \"theme\": \"light\""), std::string::npos) << text;
    // The folder holds only settings.json, so no temporary is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";

    std::ofstream(file) << "garbage";
    // Over a corrupt file, update starts from the defaults, so window width 1200 comes back.
    EXPECT_EQ(settings_store::update(file, {{"theme", "dark"}})["window"]["width"], 1200)
        << "a corrupt file is replaced";
    EXPECT_EQ(settings_store::load(file)["window"]["height"], 800);
}

} // namespace
} // namespace huntloom::app
