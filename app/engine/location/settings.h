#pragma once

// The user's location wishes (settings key "location"), always read through the normaliser.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace huntloom::location {

inline constexpr const char* LocationSettingKey = "location";

struct LocationSettings
{
    std::string mode = "both"; // "both", "remote" or "specific"
    std::vector<std::string> cities;
    bool include_metro = true;
    bool include_unscoped_remote = false;

    friend bool operator==(const LocationSettings&, const LocationSettings&) = default;
};

// The normalized record from any value; a value that is not an object gives the defaults. Never fails.
[[nodiscard]] LocationSettings normalize_location_settings(const nlohmann::json& value);
[[nodiscard]] nlohmann::json to_json(const LocationSettings& settings);

// The stored setting, normalized; missing or unreadable gives the defaults.
[[nodiscard]] LocationSettings load_location_settings(db::Connection& conn);

} // namespace huntloom::location
