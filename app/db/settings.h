#pragma once

// The key/value `settings` table. Text is stored as it is; every other value (booleans, numbers,
// lists, objects, null) as JSON text. Reading is loose: a stored text that parses as JSON comes
// back parsed, anything else comes back as the text itself, so a text setting such as "1" or
// "[1]" reads back as a number or a list and readers that need text convert back.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace huntloom::db {

// The decoded value, or JSON null when there is no row or its value is null. Never fails on a
// malformed value.
[[nodiscard]] nlohmann::json get_setting(std::string_view key, Connection& conn);
// The same with a fallback for a missing row or a null value.
[[nodiscard]] nlohmann::json get_setting(std::string_view key, const nlohmann::json& fallback, Connection& conn);

// Inserts the key, or replaces the value of an existing one.
void set_setting(std::string_view key, const nlohmann::json& value, Connection& conn);

// The stored form of a value: text unchanged, anything else as JSON.
[[nodiscard]] std::string encode_setting(const nlohmann::json& value);
// The loose reading of a stored text.
[[nodiscard]] nlohmann::json decode_setting(std::string_view stored);

} // namespace huntloom::db
