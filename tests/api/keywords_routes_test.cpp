/*
 * Drives the keyword and role HTTP routes end to end through the shared route fixture, which here
 * registers both route sets on one router and app context so that adding a role can seed keywords
 * seen through the keyword listing. Requests go through the fixture's helpers and the tests check
 * the JSON answers: how keyword text is normalized and checked for duplicates, 422 answers with a
 * detail array, the experience level setting and resets, role editing and the primary role, bulk
 * import, and the role template library. The last test builds its own context around a temporary
 * resources folder to show that templates and role seeding come from that folder.
 */
#include "api/keywords.h"
#include "api/roles.h"
#include "api/route_fixture.h"

#include <fstream>

namespace huntloom::api {
namespace {

using nlohmann::json;

// Both route sets share one app context, so a role added through the role routes shows its seeded
// keywords in the keyword listing.
class KeywordRoutes : public test::RouteFixture
{
protected:
    KeywordRoutes()
    {
        add_keywords_routes(router, app);
        add_roles_routes(router, app);
    }
};

TEST_F(KeywordRoutes, KeywordLifecycle)
{
    // The text has outer and doubled inner spaces. The listing below shows it stored as "Data
    // Analyst" under kind "title", although it was posted as "skill".
    auto added = ok("POST", "/api/keywords", {{"text", " Data  Analyst "}, {"kind", "skill"}});
    EXPECT_EQ(added["added"], 1);
    auto id = added["id"].get<std::int64_t>();
    // The same text posted again, now with kind title, is found as a duplicate: nothing is added
    // and the existing id comes back.
    EXPECT_EQ(
        ok("POST", "/api/keywords", {{"text", "Data Analyst"}, {"kind", "title"}}), json({{"added", 0}, {"id", id}}));
    // Text that is only whitespace adds nothing, and the answer carries no id at all.
    EXPECT_EQ(ok("POST", "/api/keywords", {{"text", "   "}, {"kind", "title"}}), json({{"added", 0}}));
    // An explicit null role_id is accepted like a missing one.
    ok("POST", "/api/keywords", {{"text", "SQL"}, {"kind", "description"}, {"role_id", nullptr}});

    EXPECT_EQ(ok("PATCH", "/api/keywords/" + std::to_string(id), {{"is_must_have", true}}), json({{"ok", true}}));
    auto listing = ok("GET", "/api/keywords");
    // Only one title entry exists, which confirms that the second post above was not stored.
    ASSERT_EQ(listing["title"].size(), 1u);
    EXPECT_EQ(listing["title"][0]["text"], "Data Analyst");
    EXPECT_EQ(listing["title"][0]["kind"], "title");
    EXPECT_EQ(listing["title"][0]["is_must_have"], true);
    // Title entries carry in_scope, while description entries leave the key out (checked below).
    EXPECT_EQ(listing["title"][0]["in_scope"], true);
    EXPECT_EQ(listing["description"][0]["text"], "SQL");
    EXPECT_EQ(listing["counts"], json({{"title", 1}, {"description", 1}}));
    EXPECT_EQ(listing["experience_level"], "any");
    // The limits are fixed per kind: a recommended range text and a count at which the user is
    // nudged.
    EXPECT_EQ(
        listing["limits"],
        json(
            {{"title", {{"recommended", "4–10"}, {"nudge_at", 12}}},
             {"description", {{"recommended", "6–15"}, {"nudge_at", 20}}}}));
    EXPECT_FALSE(listing["description"][0].contains("in_scope"));

    EXPECT_EQ(ok("DELETE", "/api/keywords/" + std::to_string(id)), json({{"ok", true}}));
    // Deleting an id that does not exist still answers ok, so deletion can be repeated.
    EXPECT_EQ(ok("DELETE", "/api/keywords/9999"), json({{"ok", true}}));
    EXPECT_EQ(ok("GET", "/api/keywords")["counts"]["title"], 0);
}

TEST_F(KeywordRoutes, BadBodiesAre422)
{
    // Each case breaks one rule: text or kind is missing, role_id is not a number, the patch is
    // empty, the path id is not numeric, the role has no name, or the import has no text.
    const std::tuple<const char*, const char*, json> cases[] = {
        {"POST", "/api/keywords", {{"kind", "title"}}},
        {"POST", "/api/keywords", {{"text", "x"}}},
        {"POST", "/api/keywords", {{"text", "x"}, {"kind", "title"}, {"role_id", "abc"}}},
        {"PATCH", "/api/keywords/1", json::object()},
        {"DELETE", "/api/keywords/abc", nullptr},
        {"POST", "/api/roles", json::object()},
        {"POST", "/api/roles/import", {{"format", "csv"}}},
    };
    for (const auto& [method, target, body] : cases) {
        auto response = call(method, target, body);
        // The streamed method, target and body name the failing case in the test output.
        EXPECT_EQ(response.status, 422) << method << " " << target << " " << body.dump();
        EXPECT_TRUE(response.json()["detail"].is_array());
    }
}

TEST_F(KeywordRoutes, ExperienceLevelAndReset)
{
    EXPECT_EQ(ok("GET", "/api/keywords/experience-level"), json({{"level", "any"}}));
    EXPECT_EQ(ok("POST", "/api/keywords/experience-level", {{"level", "senior"}}), json({{"level", "senior"}}));
    // An unknown level is not refused; it falls back to "any", and so does a post with no body.
    EXPECT_EQ(ok("POST", "/api/keywords/experience-level", {{"level", "guru"}}), json({{"level", "any"}}));
    EXPECT_EQ(ok("POST", "/api/keywords/experience-level"), json({{"level", "any"}}));
    // Senior is set before the role is created, so seeding picks that level's curated list.
    ok("POST", "/api/keywords/experience-level", {{"level", "senior"}});

    // The shipped library: a role with a curated senior list seeds only that list.
    auto role = ok("POST", "/api/roles", {{"name", "data analyst"}});
    EXPECT_EQ(role["ok"], true);
    auto listing = ok("GET", "/api/keywords");
    ASSERT_FALSE(listing["title"].empty());
    for (const auto& keyword : listing["title"]) {
        // Every seeded title belongs to the new role and is in scope.
        EXPECT_EQ(keyword["role_id"], role["id"]);
        EXPECT_EQ(keyword["in_scope"], true) << keyword["text"];
    }
    // A keyword the user added, which the resets below must tell apart from seeded suggestions.
    ok("POST", "/api/keywords", {{"text", "Mine"}, {"kind", "title"}});

    EXPECT_EQ(
        ok("POST", "/api/keywords/reset", {{"mode", "suggestions"}}), json({{"ok", true}, {"mode", "suggestions"}}));
    // A suggestions reset keeps the user's own keyword, so it is now the first title.
    EXPECT_EQ(ok("GET", "/api/keywords")["title"][0]["text"], "Mine");
    // With no body the reset mode defaults to "full", and an unknown mode is also treated as full.
    EXPECT_EQ(ok("POST", "/api/keywords/reset"), json({{"ok", true}, {"mode", "full"}}));
    EXPECT_EQ(ok("POST", "/api/keywords/reset", {{"mode", "other"}})["mode"], "full");
    // After a full reset the user's keyword is gone and the title count equals what the role
    // seeding alone produced before it was added.
    EXPECT_EQ(ok("GET", "/api/keywords")["counts"]["title"], listing["counts"]["title"]);
}

TEST_F(KeywordRoutes, RoleRoutes)
{
    // A blank name is refused in the body (ok false, null id) rather than by status.
    EXPECT_EQ(ok("POST", "/api/roles", {{"name", "  "}}), json({{"ok", false}, {"id", nullptr}}));
    // This role opts out of keyword loading, so the title keywords counted below come from the
    // second role.
    auto first = ok("POST", "/api/roles", {{"name", "Registered Nurse"}, {"load_keywords", false}})["id"];
    auto second = ok("POST", "/api/roles", {{"name", "Welder"}, {"category", "Metal"}})["id"];
    std::string second_path = "/api/roles/" + std::to_string(second.get<std::int64_t>());

    auto roles = ok("GET", "/api/roles");
    EXPECT_EQ(roles["count"], 2);
    // The first role was given no category, yet it gets one and a SOC code, matched from the
    // template library.
    EXPECT_EQ(roles["roles"][0]["category"], "Healthcare and Nursing");
    EXPECT_EQ(roles["roles"][0]["soc_code"], "29-1141");
    // The first role added becomes primary on its own.
    EXPECT_EQ(roles["roles"][0]["is_primary"], true);
    // An explicit category is kept as given.
    EXPECT_EQ(roles["roles"][1]["category"], "Metal");
    EXPECT_EQ(ok("GET", "/api/keywords")["counts"]["title"].get<int>() > 0, true);

    EXPECT_EQ(ok("PATCH", second_path, {{"name", "Pipe Welder"}}), json({{"ok", true}, {"id", second}}));
    // Renaming to a blank name or renaming an unknown id both answer ok false with a null id, not
    // an error status.
    EXPECT_EQ(ok("PATCH", second_path, {{"name", " "}}), json({{"ok", false}, {"id", nullptr}}));
    EXPECT_EQ(ok("PATCH", "/api/roles/777", {{"name", "Ghost"}}), json({{"ok", false}, {"id", nullptr}}));

    EXPECT_EQ(ok("POST", second_path + "/primary"), json({{"ok", true}}));
    // Making the second role primary moves the flag to it.
    EXPECT_EQ(ok("GET", "/api/roles")["roles"][1]["is_primary"], true);
    EXPECT_EQ(ok("DELETE", second_path), json({{"ok", true}}));
    EXPECT_EQ(ok("GET", "/api/roles")["roles"][0]["id"], first);
    // Deleting the primary role leaves the remaining role, and it is primary again.
    EXPECT_EQ(ok("GET", "/api/roles")["roles"][0]["is_primary"], true);
    // Deleting an unknown role still answers ok.
    EXPECT_EQ(ok("DELETE", "/api/roles/555"), json({{"ok", true}}));
}

TEST_F(KeywordRoutes, ImportAndTemplates)
{
    // The text format takes one role per line, written as name, colon, titles, bar, skills. A bare
    // name line such as "Teacher" also counts, giving 2 roles.
    EXPECT_EQ(
        ok("POST", "/api/roles/import", {{"text", "Nurse: RN, Charge Nurse | patient care, EMR\nTeacher\n"}}),
        json({{"ok", true}, {"count", 2}, {"message", "Successfully processed 2 roles."}}));
    // A CSV that holds only its header row parses no roles and reports ok false with count 0.
    EXPECT_EQ(
        ok("POST", "/api/roles/import", {{"text", "Role,Titles,Skills\n"}, {"format", "csv"}}),
        json({{"ok", false}, {"count", 0}, {"message", "No valid roles parsed."}}));

    auto templates = ok("GET", "/api/roles/templates");
    EXPECT_FALSE(templates["source"].get<std::string>().empty());
    // The shipped library has at least 15 categories, and its first role carries the four fields a
    // template needs.
    EXPECT_GE(templates["categories"].size(), 15u);
    const auto& role = templates["categories"][0]["roles"][0];
    for (const char* key : {"name", "soc_code", "title_keywords", "description_keywords"}) {
        EXPECT_TRUE(role.contains(key)) << key;
    }
}

// The routes read the templates of the resources folder their context names, not the program's.
TEST(RoleTemplateRoutes, ComeFromTheContextsResourcesFolder)
{
    // A resources folder of its own, whose data/role_templates.json holds two categories. The
    // second category's role has only a name and a SOC code.
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    std::ofstream(dir.path() / "data" / "role_templates.json")
        << (R"({"version": 1, "source": "test lib", "categories": [
      {"category": "Education", "roles": [
        {"name": "teacher", "soc_code": "25-2031", "title_keywords": ["Teacher", "Senior Teacher"],
         "description_keywords": ["lesson planning"], "levels": {"entry": ["Student Teacher"], "mid": [], "senior": []}}]},
      {"category": "Care", "roles": [{"name": "Nurse", "soc_code": "29-1141"}]}]})");
    test::FakeClock clock;
    // The context is given the database path and that resources folder, which is the folder the
    // template route reads.
    AppContext app(clock, dir.path() / "app.db", dir.path() / "data");
    {
        // The schema is migrated on a connection that closes at the end of this block, before any
        // route runs.
        db::Connection conn = db::connect(app.db_path);
        db::migrate(conn, test::schema_script());
    }
    http::Router router;
    add_roles_routes(router, app);

    auto templates = router.dispatch(http::make_request("GET", "/api/roles/templates", "")).json();
    EXPECT_EQ(templates["source"], "test lib");
    ASSERT_EQ(templates["categories"].size(), 2u);
    EXPECT_EQ(templates["categories"][0]["category"], "Education");
    // The template's title_keywords are merged with its level lists ("Student Teacher" from entry
    // is appended), and the levels object itself is left out of the answer.
    EXPECT_EQ(
        templates["categories"][0]["roles"][0].dump(),
        R"({"name":"teacher","soc_code":"25-2031","title_keywords":["Teacher","Senior Teacher","Student Teacher"],)"
        R"("description_keywords":["lesson planning"]})")
        << "the full title set, levels included";

    // Adding a role seeds from the same library.
    auto added = router.dispatch(http::make_request("POST", "/api/roles", R"({"name": "Teacher"})")).json();
    EXPECT_EQ(added["ok"], true);
    auto listing = router.dispatch(http::make_request("GET", "/api/roles", "")).json();
    // The new role "Teacher" matches the template "teacher" despite the case difference, and takes
    // its category and SOC code.
    EXPECT_EQ(listing["roles"][0]["category"], "Education");
    EXPECT_EQ(listing["roles"][0]["soc_code"], "25-2031");
}

} // namespace
} // namespace huntloom::api
