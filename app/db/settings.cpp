/*
 * Stores settings as text in the settings table, encoding JSON values to text on write and
 * decoding them back on read.
 */
#include "db/settings.h"

#include "util/json.h"

#include <nlohmann/json.hpp>

namespace huntloom::db {

std::string encode_setting(const nlohmann::json& value)
{
    // Strings are stored bare, without JSON quotes; everything else is stored as its JSON dump, so
    // 42 stays 42 and "dark" is stored as dark.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

nlohmann::json decode_setting(std::string_view stored)
{
    // Text that is not valid JSON, such as dark, comes back as a string.
    if (auto parsed = util::parse_json(stored)) {
        return *std::move(parsed);
    }
    return std::string(stored);
}

nlohmann::json get_setting(std::string_view key, Connection& conn)
{
    return get_setting(key, nullptr, conn);
}

nlohmann::json get_setting(std::string_view key, const nlohmann::json& fallback, Connection& conn)
{
    auto row = query_one("SELECT value FROM settings WHERE key = ?", {key}, conn);
    // A missing row or a NULL value returns the fallback, which is JSON null in the one-argument
    // form.
    if (!row || (*row)["value"].is_null()) {
        return fallback;
    }
    return decode_setting((*row)["value"].to_text());
}

void set_setting(std::string_view key, const nlohmann::json& value, Connection& conn)
{
    execute(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, encode_setting(value)},
        conn);
}

} // namespace huntloom::db
