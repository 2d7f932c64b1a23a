/*
 * Tests the location-eligibility rules. Each case builds a GeoContext from settings and a metro
 * table, passes a posting's location text and source to evaluate_detailed, and compares the
 * returned status, strength and reason. One table-driven helper runs every case and also checks
 * that passes follows the status. The cases first run against an empty metro table, which isolates
 * the ordered rules, and then against a two-row table that shows metro widening. Further tests
 * cover the older two-value evaluate form, the whole-word is_remote check, and how
 * normalize_location_settings reads loosely typed JSON.
 */
#include "engine/location/geo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::location {
namespace {

// An empty table built once as a function-local static, so it outlives every GeoContext that
// refers to it. With it, no place can widen into a metro area, and a bare city name carries no
// state.
const MetroTable& no_metros()
{
    static const MetroTable table;
    return table;
}

// Two areas, enough to show widening and the same-name guard.
const MetroTable& test_metros()
{
    // Each row is a metro name, a two-letter state and its principal cities. Portland sits under
    // Oregon so that the tests can show a Maine qualifier keeping Beaverton and Hillsboro out.
    static const MetroTable table({
        {"Portland-Vancouver-Hillsboro", "OR", {"Portland", "Beaverton", "Hillsboro", "Gresham"}},
        {"Denver-Aurora-Lakewood", "CO", {"Denver", "Aurora", "Lakewood", "Boulder"}},
    });
    return table;
}

// Sets only mode, cities and the unscoped-remote flag, and leaves every other field at its
// default. include_metro therefore stays at its default, which the metro test relies on being on:
// its "alias city" case widens without setting it. Mode defaults to "both".
LocationSettings places(std::vector<std::string> cities, std::string mode = "both", bool unscoped = false)
{
    LocationSettings settings;
    settings.mode = std::move(mode);
    settings.cities = std::move(cities);
    settings.include_unscoped_remote = unscoped;
    return settings;
}

// One table row: a label printed on failure, the settings, the posting's location text and source,
// and the three strings evaluate_detailed is expected to return.
struct Case
{
    const char* name;
    LocationSettings settings;
    std::string location;
    std::string source;
    // These string_view fields are only ever filled from string literals in the case tables, so
    // they stay valid for the whole test.
    std::string_view status;
    std::string_view strength;
    std::string_view reason;
};

// Builds a fresh GeoContext for each case, because every case carries its own settings. The case
// name is streamed into each expectation so a failure points at its row.
void check(const std::vector<Case>& cases, const MetroTable& metros)
{
    for (const Case& c : cases) {
        GeoContext context(c.settings, metros);
        Eligibility got = evaluate_detailed(LocationEvidence{c.location, c.source}, context);
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.strength, c.strength) << c.name;
        EXPECT_EQ(got.reason, c.reason) << c.name;
        // passes is derived from the expected status rather than stored per case. It must be true
        // exactly when the status is "eligible", so no case can expect an eligible result that
        // fails.
        EXPECT_EQ(got.passes, c.status == "eligible") << c.name;
    }
}

// The rows follow the rule order. A "conflict" source yields unresolved even for a place that
// would otherwise pass. Then come blank text, modes, same-named cities, states, remote scopes,
// unreadable places and countries. States are matched by code only after a comma, which is why
// "Work in Chicago" does not count as Indiana. A listed city switches off state-wide matching for
// that profile. Punctuation-only places are reported as profile_unclassifiable rather than
// matched.
TEST(EvaluateDetailed, OrderedRulesWithoutMetroRows)
{
    const std::vector<Case> cases = {
        // No places: everything passes, remote with its own strength, blank as recall.
        {"open remote", places({}), "Remote - US", "", "eligible", "remote", "remote"},
        {"open on-site", places({}), "Denver, CO", "", "eligible", "unknown", "unknown"},
        {"open blank", places({}), "  ", "", "eligible", "unknown", "recall_no_profile"},
        {"conflict first", places({}), "Denver, CO", "conflict", "unresolved", "unknown", "conflict"},
        {"blank with places", places({"Denver"}), "", "", "unresolved", "unknown", "blank_configured"},
        // Modes.
        {"specific refuses remote",
         places({}, "specific"),
         "Remote - US",
         "",
         "ineligible",
         "unknown",
         "specific_rejects_remote"},
        {"remote refuses local",
         places({}, "remote"),
         "Denver, CO",
         "",
         "ineligible",
         "unknown",
         "remote_only_rejects_local"},
        {"remote refuses blank", places({}, "remote"), "", "", "ineligible", "unknown", "blank_remote_only"},
        {"remote mode, broad", places({"Denver"}, "remote"), "Worldwide", "", "eligible", "remote", "remote"},
        // Same-named cities.
        {"Portland ME is not Portland OR",
         places({"Portland, OR"}),
         "Portland, ME",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"bare Portland passes", places({"Portland, OR"}), "Portland", "", "eligible", "city", "city"},
        {"Portland OR passes", places({"Portland, OR"}), "Portland, OR 97201", "", "eligible", "city", "city"},
        {"hyphenated tail is another city",
         places({"Salem"}),
         "Winston-Salem, NC",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"hyphens for spaces", places({"Winston Salem"}), "Winston-Salem, NC", "", "eligible", "city", "city"},
        // States.
        {"state-wide", places({"Ohio"}), "Columbus, OH", "", "eligible", "state", "state"},
        {"state by full name", places({"Ohio"}), "Dayton, Ohio, United States", "", "eligible", "state", "state"},
        {"listed city disables state-wide",
         places({"Columbus, OH", "Ohio"}),
         "Cleveland, OH",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"code only after a comma",
         places({"Indiana"}),
         "Work in Chicago",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        // Remote scopes.
        {"remote shares state", places({"Texas"}), "Remote - Texas", "", "eligible", "remote", "remote"},
        {"remote naming a city must share it",
         places({"Texas"}),
         "Remote (Austin, TX)",
         "",
         "ineligible",
         "unknown",
         "remote_outside_scope"},
        {"remote city shared", places({"Austin, TX"}), "Remote (Austin, TX)", "", "eligible", "remote", "remote"},
        {"unscoped remote refused", places({"Denver"}), "Remote", "", "ineligible", "unknown", "remote_outside_scope"},
        {"unscoped remote allowed", places({"Denver"}, "both", true), "Remote", "", "eligible", "remote", "remote"},
        {"remote anywhere", places({"Denver"}), "Remote - Anywhere", "", "eligible", "remote", "remote"},
        {"worldwide", places({"Denver"}, "remote"), "Worldwide", "", "eligible", "remote", "remote"},
        {"US scope, state profile", places({"Ohio"}), "Remote - United States", "", "eligible", "remote", "remote"},
        {"US scope, qualified city",
         places({"Denver, CO"}),
         "Remote - United States",
         "",
         "eligible",
         "remote",
         "remote"},
        {"US scope, bare city",
         places({"Denver"}),
         "Remote - United States",
         "",
         "ineligible",
         "unknown",
         "remote_outside_scope"},
        {"second alternative matches",
         places({"Ohio"}),
         "Remote - Canada or Remote - Ohio",
         "",
         "eligible",
         "remote",
         "remote"},
        // The District is never the state of Washington.
        {"DC is not Washington state (on-site)",
         places({"Washington"}),
         "Washington, DC",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"DC is not Washington state (remote)",
         places({"Washington"}),
         "Remote - Washington, D.C.",
         "",
         "ineligible",
         "unknown",
         "remote_outside_scope"},
        {"DC profile", places({"Washington, DC"}), "Washington, D.C.", "", "eligible", "city", "city"},
        {"DC profile vs Seattle",
         places({"Washington, DC"}),
         "Seattle, Washington",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"Washington state", places({"Washington"}), "Seattle, WA", "", "eligible", "state", "state"},
        // Places that cannot be read.
        {"punctuation place", places({"!!!"}), "Denver, CO", "", "unresolved", "unknown", "profile_unclassifiable"},
        {"punctuation place, remote", places({"..."}), "Remote", "", "unresolved", "unknown", "profile_unclassifiable"},
        // Countries listed alone still match postings inside them.
        {"country profile, on-site inside",
         places({"Canada"}),
         "Toronto, Ontario, Canada",
         "",
         "eligible",
         "unknown",
         "country"},
        {"country profile, elsewhere",
         places({"Canada"}),
         "Paris, France",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"US profile, posting names a state",
         places({"United States"}),
         "Austin, TX",
         "",
         "eligible",
         "unknown",
         "country"},
        {"implied US is not a named country",
         places({"Texas"}),
         "Seattle, WA, USA",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"country with a city stays city-bound",
         places({"London, UK", "Canada"}),
         "Toronto, Canada",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"country profile, remote inside",
         places({"United Kingdom"}),
         "Remote - UK",
         "",
         "eligible",
         "remote",
         "remote"},
    };
    // Without metro rows, a bare "Denver" has no state or country, so "US scope, bare city" is
    // refused here but passes in the metro test.
    check(cases, no_metros());
}

TEST(EvaluateDetailed, MetroAreasWidenPlaces)
{
    // A copy of the Portland settings with widening turned off, so the Beaverton posting that
    // passes as "alias city" is refused.
    LocationSettings narrow = places({"Portland, OR"});
    narrow.include_metro = false;
    // A posting may name a metro area itself or any of its cities. A remote scope naming a city in
    // the area also matches.
    const std::vector<Case> cases = {
        {"alias city", places({"Portland, OR"}), "Beaverton, OR", "", "eligible", "city", "city"},
        {"no widening when off", narrow, "Beaverton, OR", "", "ineligible", "unknown", "outside_scope"},
        {"metro name in posting", places({"Denver"}), "Denver-Aurora-Lakewood area", "", "eligible", "city", "city"},
        {"remote scope with area city", places({"Denver"}), "Remote (Boulder, CO)", "", "eligible", "remote", "remote"},
        // A metro row adds its state and the US even to a bare city.
        {"area adds the US", places({"Denver"}), "Remote - United States", "", "eligible", "remote", "remote"},
        // A qualifier naming another state keeps the same-named area out.
        {"Portland ME does not widen to Oregon",
         places({"Portland, ME"}),
         "Beaverton, OR",
         "",
         "ineligible",
         "unknown",
         "outside_scope"},
        {"Portland ME itself", places({"Portland, ME"}), "Portland, ME", "", "eligible", "city", "city"},
    };
    // The test table is passed in, so every GeoContext here can widen through the Portland and
    // Denver rows.
    check(cases, test_metros());
}

// evaluate_detailed accepts any record that has location and location_source members, not only
// LocationEvidence.
TEST(EvaluateDetailed, PostingRecordsHonourConflict)
{
    // A local struct whose members are named like a stored posting's columns.
    struct Sighting
    {
        std::string location;
        std::string location_source;
    };
    GeoContext context(places({}), no_metros());
    // With no places, the "conflict" source still decides the outcome, while "jsonld" lets Berlin
    // pass.
    EXPECT_EQ(evaluate_detailed(Sighting{"Berlin", "conflict"}, context).reason, "conflict");
    EXPECT_EQ(evaluate_detailed(Sighting{"Berlin", "jsonld"}, context).status, "eligible");
}

// Unlike evaluate_detailed, which gives unresolved/blank_configured for blank text when places are
// set, the older form lets blank text pass. Remote mode still refuses blank text, and specific
// mode refuses "Remote".
TEST(EvaluateOlderForm, BlankPassesEvenWithPlaces)
{
    const struct
    {
        LocationSettings settings;
        std::string location;
        bool passes;
        std::string_view strength;
    } cases[] = {
        {places({"Denver"}), "", true, "unknown"},
        {places({"Denver"}, "remote"), "", false, "unknown"},
        {places({"Denver"}, "specific"), "Remote", false, "unknown"},
        {places({"Denver"}, "both", true), "Remote", true, "remote"},
        {places({"Denver"}, "remote"), "Denver, CO", false, "unknown"},
        {places({"Denver"}), "Denver, CO", true, "city"},
    };
    for (const auto& c : cases) {
        GeoContext context(c.settings, no_metros());
        // evaluate returns a pass flag and a strength, unpacked here with a structured binding.
        auto [passes, strength] = evaluate(c.location, context);
        EXPECT_EQ(passes, c.passes) << c.location;
        EXPECT_EQ(strength, c.strength) << c.location;
    }
}

// Whole words only: "Remoteville" and "Anywhereville" contain the words only as prefixes and are
// refused. Hyphenated "Work-from-home", "Home based", "Global" and upper-case "TELECOMMUTING" all
// count, and empty text is not remote.
TEST(IsRemote, WholeWordsOnly)
{
    EXPECT_TRUE(is_remote("Remote - US"));
    EXPECT_TRUE(is_remote("Work-from-home (Ohio)"));
    EXPECT_TRUE(is_remote("Home based, UK"));
    EXPECT_TRUE(is_remote("Global"));
    EXPECT_TRUE(is_remote("TELECOMMUTING"));
    EXPECT_FALSE(is_remote("Remoteville, TX"));
    EXPECT_FALSE(is_remote("Virtually Anywhereville"));
    EXPECT_FALSE(is_remote(""));
}

TEST(NormalizeLocationSettings, ReadsAnyValue)
{
    using nlohmann::json;
    // JSON that is not an object, such as a string or an array, yields the default settings.
    EXPECT_EQ(normalize_location_settings(json("nonsense")), LocationSettings{});
    EXPECT_EQ(normalize_location_settings(json::array()), LocationSettings{});

    // The expected cities list is trimmed, empties are dropped, and duplicates differing only in
    // case keep the first spelling. Entries made of remote words ("Remote", "remote roles",
    // "Remote Only") are dropped, the number 42 becomes the text "42", and null is dropped. The
    // unknown mode "anywhere" falls back to "both". "off" reads as false and " YES " as true,
    // ignoring space and case.
    LocationSettings got = normalize_location_settings(json{
        {"mode", "anywhere"},
        {"cities",
         {" Denver ", "", "denver", "DENVER", "Remote", "remote roles", "Remote Only", "Austin, TX", 42, nullptr}},
        {"include_metro", "off"},
        {"include_unscoped_remote", " YES "}});
    EXPECT_EQ(got.mode, "both");
    EXPECT_EQ(got.cities, (std::vector<std::string>{"Denver", "Austin, TX", "42"}));
    EXPECT_FALSE(got.include_metro);
    EXPECT_TRUE(got.include_unscoped_remote);

    // cities given as a single string instead of an array leaves the list empty. A recognised mode
    // is kept even when cities is missing.
    EXPECT_EQ(normalize_location_settings(json{{"mode", "specific"}, {"cities", "Denver"}}).cities.size(), 0U);
    EXPECT_EQ(normalize_location_settings(json{{"mode", "specific"}}).mode, "specific");
    // The truth table for flags: booleans are read as they are. The strings "1", "On" and "true "
    // count as true, ignoring case and surrounding space, while "no" and "2" are false. Numbers
    // are true when nonzero, null is false, and a non-empty array is true.
    const struct
    {
        json value;
        bool expected;
    } flags[] = {
        {true, true},
        {false, false},
        {"1", true},
        {"On", true},
        {"true ", true},
        {"no", false},
        {"2", false},
        {0, false},
        {3, true},
        {nullptr, false},
        {json::array({1}), true}};
    for (const auto& flag : flags) {
        EXPECT_EQ(normalize_location_settings(json{{"include_metro", flag.value}}).include_metro, flag.expected)
            << flag.value.dump();
    }
    // A missing include_metro defaults to true.
    EXPECT_TRUE(normalize_location_settings(json::object()).include_metro);
}

} // namespace
} // namespace huntloom::location
