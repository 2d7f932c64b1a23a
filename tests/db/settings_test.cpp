/*
 * Checks how set_setting writes a JSON value as text in the settings table and how get_setting
 * reads it back. Strings are stored bare, other values as their JSON text. On reading, text that
 * parses as JSON becomes that value, and anything else stays a string. A missing key, or a key
 * whose value is SQL NULL, gives the fallback. Setting a key twice leaves one row.
 */
#include "db/settings.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::db {
namespace {

using nlohmann::json;

TEST(Settings, ValuesRoundTripThroughTheLooseCodec)
{
    Connection conn = test::migrated_db();
    // stored is what is written, raw is the text in the value column, and read is what comes back.
    // stored and read differ when a stored string is itself valid JSON: "1" returns as the number
    // 1.
    struct Case
    {
        const char* key;
        json stored;
        std::string raw;
        json read;
    };
    const Case cases[] = {
        {"text", "on", "on", "on"},
        {"text_json_list", "[1,2]", "[1,2]", json::array({1, 2})},
        {"text_one", "1", "1", 1},
        {"flag", true, "true", true},
        {"number", 30, "30", 30},
        {"object", json{{"mode", "both"}}, R"({"mode":"both"})", json{{"mode", "both"}}},
        {"null", nullptr, "null", nullptr},
        {"empty_text", "", "", ""},
    };
    for (const auto& c : cases) {
        set_setting(c.key, c.stored, conn);
        auto raw = query_one("SELECT value FROM settings WHERE key = ?", {c.key}, conn);
        EXPECT_EQ((*raw)["value"].as_text(), c.raw) << c.key;
        // The loose codec does not round-trip every value: the string "[1,2]" returns as a
        // two-element array.
        EXPECT_EQ(get_setting(c.key, conn), c.read) << c.key;
    }
}

TEST(Settings, MissingKeysAndNullValuesGiveTheFallback)
{
    Connection conn = test::migrated_db();
    // Without a fallback an absent key reads as JSON null; with 30 it reads as 30.
    EXPECT_EQ(get_setting("absent", conn), nullptr);
    EXPECT_EQ(get_setting("absent", 30, conn), 30);
    execute("INSERT INTO settings (key, value) VALUES ('nulled', NULL)", {}, conn);
    // The key exists, but its NULL value still yields the fallback.
    EXPECT_EQ(get_setting("nulled", "any", conn), "any");
    // A raw timestamp written with plain SQL reads back as text.
    execute("INSERT INTO settings (key, value) VALUES ('last_run_at', '2026-12-01 09:00:00')", {}, conn);
    // The timestamp is not valid JSON, so it comes back as the same string.
    EXPECT_EQ(get_setting("last_run_at", conn), "2026-12-01 09:00:00");
}

TEST(Settings, SetReplacesTheValueOfAnExistingKey)
{
    Connection conn = test::migrated_db();
    set_setting("experience_level", "entry", conn);
    set_setting("experience_level", "senior", conn);
    EXPECT_EQ(get_setting("experience_level", conn), "senior");
    // A count of one row shows that the second set replaced the first rather than adding a row.
    EXPECT_EQ(query("SELECT key FROM settings WHERE key = 'experience_level'", {}, conn).size(), 1u);
}

} // namespace
} // namespace huntloom::db
