/*
 * Reads, writes and merges the settings JSON file. load starts from the defaults and lays the
 * file's top-level keys over them, falling back to the defaults on any read or parse failure. save
 * writes a temporary file and renames it over the target, and update chains the two.
 */
#include "settings_store.h"

#include "platform/platform.h"
#include "platform/system.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>

namespace huntloom::app::settings_store {

namespace fs = std::filesystem;
using nlohmann::json;

json defaults()
{
    return {{"theme", "dark"}, {"window", {{"width", 1200}, {"height", 800}, {"x", nullptr}, {"y", nullptr}}}};
}

json load(const fs::path& file)
{
    json result = defaults();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return result;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = util::parse_json(text.str());
    if (!parsed || !parsed->is_object()) {
        return result;
    }
    // Only top-level keys merge: a file holding window {width 900} replaces the whole default
    // window, so height, x and y are gone.
    for (auto& [key, value] : parsed->items()) {
        result[key] = value;
    }
    return result;
}

bool save(const fs::path& file, const json& object)
{
    // Written beside the target and renamed over it, so a crash never leaves half a file.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temp = file;
    // The process id in the name keeps two processes saving the same file from sharing one
    // temporary file.
    temp += ".tmp" + std::to_string(platform::process_id());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << object.dump(2, ' ', false, json::error_handler_t::replace);
        if (!out.flush()) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

json update(const fs::path& file, const json& changes)
{
    json object = load(file);
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items()) {
            object[key] = value;
        }
    }
    // The result of save is ignored, so the caller gets the merged object whether or not it
    // reached disk.
    save(file, object);
    return object;
}

fs::path default_path()
{
    auto dir = platform::get_platform().appdata_dir();
    return (dir ? *dir : fs::current_path()) / "settings.json";
}

} // namespace huntloom::app::settings_store
