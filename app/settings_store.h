#pragma once

// settings.json in the app-data folder: window preferences and a few values that are not user data.
// Reading never fails (a missing or broken file gives the defaults); the file is rewritten whole.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

namespace huntloom::app::settings_store {

// `theme` "dark", `window` {width 1200, height 800, x null, y null}.
[[nodiscard]] nlohmann::json defaults();

// The defaults with the file's top-level keys laid over them (a `window` object replaces the
// default one whole). Defaults when the file is missing, unreadable, not JSON or not an object.
[[nodiscard]] nlohmann::json load(const std::filesystem::path& file);
// Writes the object pretty-printed (indent 2), replacing the file in one step. False on failure.
bool save(const std::filesystem::path& file, const nlohmann::json& object);
// load, lay `changes`' top-level keys over it, save; returns the object.
nlohmann::json update(const std::filesystem::path& file, const nlohmann::json& changes);

// settings.json in the app-data folder.
[[nodiscard]] std::filesystem::path default_path();

} // namespace huntloom::app::settings_store
