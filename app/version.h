#pragma once

// The product's name and release version: shown in the startup log, /api/live, the database-ready
// line and used by the update check.

#include <string_view>

namespace huntloom {

inline constexpr std::string_view AppName = "Huntloom";
inline constexpr std::string_view AppVersion = "0.1.50";

} // namespace huntloom
