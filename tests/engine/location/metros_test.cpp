/*
 * Tests the metro table loader. The shipped metros.json, read from the platform resources
 * directory, must load with the expected row count, unique normalized names and resolvable states.
 * Through evaluate_detailed it must widen profile places to nearby cities without merging
 * same-named cities in other states. Malformed documents passed to parse_metros must fail as
 * ErrorKind::invalid with a message starting "metros". A missing file fails as
 * ErrorKind::unavailable, and an empty array gives an empty table.
 */
#include "engine/location/geo.h"
#include "engine/location/metros.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace huntloom::location {
namespace {

TEST(Metros, ShippedTableIsValidAndLarge)
{
    auto table = load_metros(platform::get_platform().resources_dir() / "metros.json");
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(table->rows().size(), 100U);
    std::set<std::string> names;
    for (std::size_t i = 0; i < table->rows().size(); ++i) {
        // Every row's state must resolve through state_of to a non-negative index.
        EXPECT_GE(table->state_of(i), 0) << table->rows()[i].metro;
        // set::insert reports false on a repeat, so this fails if two rows' names normalize to the
        // same text.
        EXPECT_TRUE(names.insert(table->normalized_name(i)).second) << table->rows()[i].metro;
    }
    // Known areas resolve from a principal city.
    std::string text = normalized_form("Seattle, WA");
    // rows_in takes the normalized text split into words and returns the indices of matching rows.
    // Seattle must land in exactly one row, and that row's state must be WA.
    std::vector<std::size_t> rows = table->rows_in(split_words(text));
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(table->rows()[rows[0]].state, "WA");
}

TEST(Metros, ShippedAreasWidenWithoutCrossingSameNamedCities)
{
    auto table = load_metros(platform::get_platform().resources_dir() / "metros.json");
    ASSERT_TRUE(table.has_value());
    const struct
    {
        std::vector<std::string> places;
        std::string_view location;
        std::string_view reason;
    } cases[] = {
        {{"Portland, OR"}, "Beaverton, OR", "city"},
        {{"Portland, OR"}, "Portland, ME", "outside_scope"},
        {{"Portland, ME"}, "Hillsboro, OR", "outside_scope"},
        {{"New York, NY"}, "Brooklyn, NY", "city"},
        {{"Washington, DC"}, "Washington, D.C.", "city"},
        {{"Washington, DC"}, "Columbia, SC", "outside_scope"},
        {{"San Francisco"}, "Remote (Oakland, CA)", "remote"},
        {{"Austin, TX"}, "Round Rock, Texas", "city"},
        {{"Richmond, VA"}, "Richmond, CA", "outside_scope"},
    };
    for (const auto& c : cases) {
        LocationSettings settings;
        settings.cities = c.places;
        GeoContext context(settings, *table);
        // Only cities is set, so widening stays on. "Richmond, VA" against "Richmond, CA" shows
        // that a state qualifier blocks a same-named city in another state.
        EXPECT_EQ(evaluate_detailed(c.location, context).reason, c.reason) << c.places[0] << " / " << c.location;
    }
}

TEST(Metros, RefusesMalformedRows)
{
    using nlohmann::json;
    // Each document is wrong in one way: an object instead of an array, a lower-case state, empty
    // aliases, an empty metro name, or a non-string alias.
    const json bad[] = {
        json::object(),
        json::array({json{{"metro", "X"}, {"state", "co"}, {"aliases", {"X"}}}}),
        json::array({json{{"metro", "X"}, {"state", "CO"}, {"aliases", json::array()}}}),
        json::array({json{{"metro", ""}, {"state", "CO"}, {"aliases", {"X"}}}}),
        json::array({json{{"metro", "X"}, {"state", "CO"}, {"aliases", {1}}}}),
    };
    for (const json& document : bad) {
        auto parsed = parse_metros(document);
        ASSERT_FALSE(parsed.has_value()) << document.dump();
        EXPECT_EQ(parsed.error().kind, ErrorKind::invalid);
        // rfind with position 0 returns 0 only when the message begins with "metros".
        EXPECT_EQ(parsed.error().message.rfind("metros", 0), 0U) << parsed.error().message;
    }
    EXPECT_EQ(parse_metros(bad[1]).error().message, "metros row 0: state must be two upper-case letters");
    auto missing = load_metros(std::filesystem::path("no-such-folder") / "metros.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::unavailable);
    auto empty = parse_metros(json::array());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

} // namespace
} // namespace huntloom::location
