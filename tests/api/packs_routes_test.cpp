/*
 * Tests the pack routes: the first listing syncs the bundled catalog into the database,
 * activation, pause and delete report how company coverage changes, and there are personal packs,
 * presets, location-based suggestions and recorded updates. The fixture adds a scalar helper that
 * reads one integer by direct SQL, so answers can be checked against table counts. Several tests
 * call the listing first because the pack and membership rows exist only after that sync.
 */
#include "api/packs.h"
#include "db/settings.h"
#include "route_fixture.h"

#include <gtest/gtest.h>

namespace huntloom::api {
namespace {

using nlohmann::json;

class PacksRoutes : public test::RouteFixture
{
protected:
    PacksRoutes() { add_packs_routes(router, app); }

    // Opens its own connection, runs the query with no parameters and returns the first column of
    // the first row as an integer. The query must yield a row.
    std::int64_t scalar(const std::string& sql)
    {
        db::Connection conn = connect();
        return db::query_one(sql, {}, conn)->at(0).as_int();
    }
};

TEST_F(PacksRoutes, ListingSyncsTheCatalogAndShowsKeyedPacksAsAvailable)
{
    // On a fresh database every catalog pack is listed as inactive and available, and there are
    // more than 10 of them.
    const auto answer = ok("GET", "/api/packs");
    ASSERT_GT(answer["packs"].size(), 10U);
    bool saw_keyed = false;
    for (const auto& pack : answer["packs"]) {
        EXPECT_EQ(pack["active"], false);
        EXPECT_EQ(pack["section"], "available");
        if (pack["key"] == "government-federal") {
            saw_keyed = true;
            // A keyed pack has no row yet, so its id is null.
            EXPECT_TRUE(pack["id"].is_null());
        }
    }
    EXPECT_TRUE(saw_keyed);
    EXPECT_EQ(answer["summary"]["effective"], 0);

    // A keyed pack cannot be activated directly; the answer gives the reason and what unlocks it.
    const auto keyed = ok("POST", "/api/packs/government-federal/activate");
    EXPECT_EQ(keyed["reason"], "keyed_pack");
    EXPECT_EQ(keyed["unlock"], "usajobs");
    EXPECT_EQ(ok("POST", "/api/packs/no-such-pack/activate")["reason"], "unknown_pack");
    EXPECT_EQ(ok("GET", "/api/packs/no-such-pack/preview")["reason"], "unknown_pack");
}

TEST_F(PacksRoutes, CoverageChangesOnlyByCompaniesNoOtherActivePackHolds)
{
    // The listing syncs the catalog, so the membership count below has rows to count.
    ok("GET", "/api/packs");
    const std::int64_t members =
        scalar("SELECT COUNT(*) FROM company_pack_memberships m JOIN packs p ON p.id = m.pack_id WHERE p.key = 'tech'");
    ASSERT_GT(members, 0);
    // With nothing active yet, the preview gain equals the pack's member count.
    EXPECT_EQ(ok("GET", "/api/packs/tech/preview")["coverage_delta"], members);

    const auto first = ok("POST", "/api/packs/tech/activate");
    EXPECT_EQ(first["coverage_delta"], members);
    EXPECT_EQ(first["coverage"]["effective"], members);
    // Posting the bare pack path on a pack that is already active changes coverage by 0.
    EXPECT_EQ(ok("POST", "/api/packs/tech")["coverage_delta"], 0) << "activating an active pack changes nothing";

    // A personal pack holding every tech member: pausing it loses nothing while tech stays active.
    json ids = json::array();
    // Ids 1 through MAX(id) include every existing company id, so the personal pack covers all
    // companies.
    for (std::int64_t id = 1; id <= scalar("SELECT MAX(id) FROM companies"); ++id) {
        ids.push_back(id);
    }
    const auto made = ok("POST", "/api/packs/custom", {{"name", "My List"}, {"company_ids", ids}});
    ASSERT_EQ(made["ok"], true);
    // The key comes from the name: "My List" becomes "custom-my-list".
    EXPECT_EQ(made["key"], "custom-my-list");
    // "My  List", with a double space, collides with the existing name, so name comparison ignores
    // extra spaces.
    EXPECT_EQ(ok("POST", "/api/packs/custom", {{"name", "My  List"}})["reason"], "name_exists");
    EXPECT_EQ(ok("POST", "/api/packs/custom", {{"name", "   "}})["reason"], "empty_name");

    ok("POST", "/api/packs/tech/pause");
    ok("POST", "/api/packs/tech/activate");
    // Companies that only the personal pack holds.
    const std::int64_t outside_tech = scalar("SELECT COUNT(*) FROM companies") - members;
    // Previewing a pack that is already active reports what removing it would lose. For example,
    // with 100 companies and 30 in tech, the delta is −70.
    EXPECT_EQ(ok("GET", "/api/packs/custom-my-list/preview")["coverage_delta"], -outside_tech);
    // Removing tech loses nothing, because the personal pack holds all of its members.
    EXPECT_EQ(ok("DELETE", "/api/packs/tech")["coverage_delta"], 0) << "every tech member is in the personal pack";

    const auto removed = ok("DELETE", "/api/packs/custom/custom-my-list");
    EXPECT_EQ(removed["message"], "The personal Pack was removed. Its companies and history were kept.");
    EXPECT_EQ(ok("DELETE", "/api/packs/custom/custom-my-list")["reason"], "not_found");
    // Deleting the personal pack keeps its companies: the total is unchanged.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies"), outside_tech + members);
}

// ordered_json keeps insertion order, so this returns the keys in the order they were serialized.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Returns the first pack with that key, or a JSON null when none matches, which the is_object
// check below catches.
nlohmann::ordered_json pack_named(const nlohmann::ordered_json& answer, const std::string& key)
{
    for (const auto& pack : answer["packs"]) {
        if (pack["key"] == key) {
            return pack;
        }
    }
    return nullptr;
}

// A pack with a row shows its columns first; a personal pack has no file and says so; a keyed pack
// file without a row has its own order; an update event is its row.
TEST_F(PacksRoutes, PackRecordsInTheirOwnShapes)
{
    ok("POST", "/api/packs/custom", {{"name", "My List"}, {"company_ids", json::array()}});
    const auto listed = call("GET", "/api/packs").json();
    const auto personal = pack_named(listed, "custom-my-list");
    ASSERT_TRUE(personal.is_object());
    // A pack backed by a row lists its table columns first, followed by the fields derived for
    // display.
    EXPECT_EQ(
        keys_of(personal),
        (std::vector<std::string>{
            "id",
            "key",
            "name",
            "version",
            "active",
            "kind",
            "last_updated_at",
            "count",
            "installed_version",
            "bundled_version",
            "update_available",
            "section",
            "description",
            "category",
            "sectors",
            "extras_count",
            "examples",
            "updated_date",
            "keyed",
            "unlock",
            "unlock_label",
            "unlock_message",
            "active_count"}));
    EXPECT_EQ(personal["kind"], "custom");
    EXPECT_EQ(personal["section"], "active") << "made active";
    EXPECT_EQ(personal["description"], "Personal company Pack.");
    EXPECT_EQ(personal["category"], "Personal");
    EXPECT_EQ(personal["updated_date"], personal["last_updated_at"]);
    // The personal pack was made with no companies, so its active count is 0.
    EXPECT_EQ(personal["active_count"], 0) << "no members";
    ok("POST", "/api/packs/custom-my-list/pause");
    EXPECT_EQ(pack_named(call("GET", "/api/packs").json(), "custom-my-list")["section"], "paused");

    const auto keyed = pack_named(listed, "government-federal");
    // A keyed pack without a row follows the catalog file's field order, so its keys differ in
    // order and in set from those of a personal pack.
    EXPECT_EQ(
        keys_of(keyed),
        (std::vector<std::string>{
            "id",
            "key",
            "name",
            "description",
            "count",
            "version",
            "release_version",
            "starter_preset_tags",
            "kind",
            "active",
            "active_count",
            "installed_version",
            "bundled_version",
            "update_available",
            "section",
            "category",
            "sectors",
            "extras_count",
            "examples",
            "updated_date",
            "keyed",
            "unlock",
            "unlock_label",
            "unlock_message"}));
    EXPECT_EQ(keyed["kind"], "bundled");
    EXPECT_EQ(keyed["keyed"], true);

    // Updating tech writes one update event, and the preview shows it under recent_changes with
    // the event's own columns.
    ok("POST", "/api/packs/tech/update");
    const auto changes = call("GET", "/api/packs/tech/preview").json()["recent_changes"];
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(
        keys_of(changes[0]),
        (std::vector<std::string>{
            "id",
            "pack_id",
            "from_version",
            "to_version",
            "added_count",
            "removed_count",
            "changed_count",
            "details_json",
            "applied_at"}));
    // details_json is passed through as the stored string, not parsed into JSON.
    EXPECT_TRUE(changes[0]["details_json"].is_string()) << "the stored text, not decoded";
}

TEST_F(PacksRoutes, PresetsSwitchPacksOnAndUnknownOnesAreRefused)
{
    // An unknown preset key is refused with a reason instead of an error status.
    EXPECT_EQ(ok("POST", "/api/packs/presets/activate", {{"preset", "everything"}})["reason"], "unknown_preset");
    const auto answer = ok("POST", "/api/packs/presets/activate", {{"preset", "technology"}});
    EXPECT_GT(answer["coverage_delta"].get<std::int64_t>(), 0);
    // The technology preset turns the tech pack on in the database.
    EXPECT_EQ(scalar("SELECT active FROM packs WHERE key = 'tech'"), 1);
    for (const auto& preset : ok("GET", "/api/packs/presets")["presets"]) {
        EXPECT_FALSE(preset["pack_keys"].empty()) << preset["key"];
    }
}

TEST_F(PacksRoutes, ATexasLocationPutsTheFederalPackFirst)
{
    {
        db::Connection conn = connect();
        // A location setting naming specific cities. The connection closes before the listing
        // request opens its own.
        db::set_setting("location", json{{"mode", "specific"}, {"cities", {"Austin, Texas"}}}, conn);
    }
    // The listing syncs the catalog first, so suggestions have packs to rank.
    ok("GET", "/api/packs");
    const auto suggested = ok("GET", "/api/packs/suggest")["suggested"];
    ASSERT_FALSE(suggested.empty());
    EXPECT_EQ(suggested[0], "government-federal");
    // Recommendations are capped at 6.
    EXPECT_LE(ok("GET", "/api/packs/recommendations")["recommendations"].size(), 6U);
}

TEST_F(PacksRoutes, EveryUpdateIsRecorded)
{
    ok("GET", "/api/packs");
    const auto first = ok("POST", "/api/packs/tech/update");
    const auto second = ok("POST", "/api/packs/tech/update");
    // Updating again when nothing is newer still records an event, with equal from and to
    // versions.
    EXPECT_EQ(second["from_version"], second["to_version"]);
    EXPECT_EQ(first["to_version"], second["to_version"]);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pack_update_events"), 2);
    EXPECT_EQ(ok("GET", "/api/packs/tech/preview")["recent_changes"].size(), 2U);
    EXPECT_EQ(ok("POST", "/api/packs/no-such-pack/update")["reason"], "unknown_pack");
    // With nothing newer to apply, update-all names no packs as updated.
    EXPECT_TRUE(ok("POST", "/api/packs/update-all")["updated"].empty());
}

} // namespace
} // namespace huntloom::api
