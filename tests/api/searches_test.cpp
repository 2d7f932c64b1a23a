/*
 * Tests the saved-search routes, which keep two kinds of rows in one saved_searches table.
 * Location profiles live under /api/searches and can be activated to replace the live location
 * settings. Filter searches live under /api/searches/filters, store cleaned job filters and feed
 * the per-search counts of new matches. Each route sees only rows of its own kind, so an id of the
 * other kind is not found and a delete of it changes nothing. Tests compare answers as plain JSON
 * and read the live location back through the location settings loader after each activation.
 */
#include "api/searches.h"
#include "db/settings.h"
#include "engine/location/settings.h"
#include "route_fixture.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::api {
namespace {

using Json = nlohmann::json;

class SearchesRoutes : public test::RouteFixture
{
protected:
    // The answer as plain JSON, so comparisons ignore the order of keys.
    Json body_of(const std::string& method, const std::string& target, const Json& body = nullptr)
    {
        // Converting to plain json makes comparisons ignore the order of keys.
        return Json(ok(method, target, body));
    }

    SearchesRoutes() { add_searches_routes(router, app); }

    // Loads and serializes the current location settings, so a test can see whether an activation
    // replaced them.
    nlohmann::json live_location()
    {
        db::Connection conn = connect();
        return location::to_json(location::load_location_settings(conn));
    }
};

TEST_F(SearchesRoutes, LocationProfilesSaveListActivateAndDelete)
{
    // The name is trimmed before saving, and a name that is blank after trimming is refused with
    // empty_name.
    Json saved = body_of(
        "POST", "/api/searches", {{"name", "  zurich "}, {"location", {{"mode", "specific"}, {"cities", {"Zurich"}}}}});
    ASSERT_EQ(saved["ok"], true);
    const std::int64_t zurich = saved["id"].get<std::int64_t>();
    const std::int64_t remote =
        body_of("POST", "/api/searches", {{"name", "Anywhere"}, {"location", {{"mode", "remote"}}}})["id"];
    EXPECT_EQ(body_of("POST", "/api/searches", {{"name", "   "}}), Json({{"ok", false}, {"reason", "empty_name"}}));

    // Anywhere is listed before zurich, and the stored location comes back filled out with
    // defaults such as include_metro.
    Json list = body_of("GET", "/api/searches");
    ASSERT_EQ(list["searches"].size(), 2U);
    EXPECT_EQ(list["searches"][0]["name"], "Anywhere");
    EXPECT_EQ(list["searches"][1]["name"], "zurich");
    EXPECT_EQ(list["searches"][1]["is_active"], false);
    EXPECT_EQ(list["searches"][1]["location"]["mode"], "specific");
    EXPECT_EQ(list["searches"][1]["location"]["include_metro"], true);

    EXPECT_EQ(body_of("POST", "/api/searches/" + std::to_string(zurich) + "/activate"), Json({{"ok", true}}));
    EXPECT_EQ(live_location()["mode"], "specific");
    // Activating a second profile clears the first, so the earlier one is no longer active.
    body_of("POST", "/api/searches/" + std::to_string(remote) + "/activate");
    list = body_of("GET", "/api/searches");
    EXPECT_EQ(list["searches"][0]["is_active"], true);
    EXPECT_EQ(list["searches"][1]["is_active"], false);
    EXPECT_EQ(live_location()["mode"], "remote");

    // An unknown id answers ok false inside a normal response rather than an HTTP error.
    EXPECT_EQ(body_of("POST", "/api/searches/999/activate"), Json({{"ok", false}, {"reason", "not_found"}}));
    EXPECT_EQ(body_of("DELETE", "/api/searches/" + std::to_string(zurich)), Json({{"ok", true}}));
    // Deleting an id that is already gone still answers ok.
    EXPECT_EQ(body_of("DELETE", "/api/searches/" + std::to_string(zurich)), Json({{"ok", true}}));
    EXPECT_EQ(body_of("GET", "/api/searches")["searches"].size(), 1U);
}

// A filter search has no location of its own: activating one must not replace the user's places.
TEST_F(SearchesRoutes, AFilterSearchIsNeverActivatedAsALocation)
{
    const std::int64_t profile = body_of(
        "POST",
        "/api/searches",
        {{"name", "Home"}, {"location", {{"mode", "specific"}, {"cities", {"Denver, CO"}}}}})["id"];
    body_of("POST", "/api/searches/" + std::to_string(profile) + "/activate");
    const nlohmann::json before = live_location();

    const std::int64_t filter =
        body_of("POST", "/api/searches/filters", {{"name", "Python"}, {"filters", {{"q", "python"}}}})["search"]["id"];
    // Still status 200: the refusal is in the body, and neither the live location nor the active
    // profile changes.
    http::Response answer = call("POST", "/api/searches/" + std::to_string(filter) + "/activate");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(Json::parse(answer.body), Json({{"ok", false}, {"reason", "not_found"}}));
    EXPECT_EQ(live_location(), before);
    EXPECT_EQ(body_of("GET", "/api/searches")["searches"][0]["is_active"], true);

    // Deletes keep to their own kind.
    body_of("DELETE", "/api/searches/" + std::to_string(filter));
    EXPECT_EQ(body_of("GET", "/api/searches/filters")["searches"].size(), 1U);
    body_of("DELETE", "/api/searches/filters/" + std::to_string(profile));
    EXPECT_EQ(body_of("GET", "/api/searches")["searches"].size(), 1U);
}

TEST_F(SearchesRoutes, FilterSearchesCleanTheirFiltersAndUpsertByName)
{
    // Unknown filter keys such as sql are dropped, missing keys get defaults, the numeric string
    // salary is parsed and 1 becomes true.
    Json first =
        ok("POST",
           "/api/searches/filters",
           {{"name", "Remote Python"},
            {"filters", {{"q", "python"}, {"sql", "DROP TABLE"}, {"min_salary", "120000"}, {"new_only", 1}}}});
    ASSERT_EQ(first["ok"], true);
    const Json& search = first["search"];
    EXPECT_EQ(search["name"], "Remote Python");
    EXPECT_EQ(
        search["filters"],
        Json(
            {{"q", "python"},
             {"company", ""},
             {"location", ""},
             {"context", ""},
             {"min_salary", 120000},
             {"include_unlisted", true},
             {"new_only", true}}));
    EXPECT_TRUE(search["created_at"].is_string());

    // The name matches case-insensitively, so this updates the same row and keeps the first
    // spelling. A bool q becomes empty, a non-numeric salary becomes 0 and an empty-string
    // include_unlisted becomes false.
    Json second = body_of(
        "POST",
        "/api/searches/filters",
        {{"name", "remote PYTHON"}, {"filters", {{"q", false}, {"min_salary", "lots"}, {"include_unlisted", ""}}}});
    EXPECT_EQ(second["search"]["id"], search["id"]);
    EXPECT_EQ(second["search"]["filters"]["q"], "");
    EXPECT_EQ(second["search"]["filters"]["min_salary"], 0);
    EXPECT_EQ(second["search"]["filters"]["include_unlisted"], false);

    // Names are cut to 60 characters.
    Json long_name = body_of("POST", "/api/searches/filters", {{"name", std::string(70, 'n')}});
    EXPECT_EQ(long_name["search"]["name"], std::string(60, 'n'));
    EXPECT_EQ(
        body_of("POST", "/api/searches/filters", {{"name", ""}}), Json({{"ok", false}, {"reason", "empty_name"}}));
    // A filters value that is not an object, and a profile with no name key at all, get 422 rather
    // than an ok-false answer.
    EXPECT_EQ(call("POST", "/api/searches/filters", {{"name", "x"}, {"filters", "q=1"}}).status, 422);
    EXPECT_EQ(call("POST", "/api/searches", {{"location", Json::object()}}).status, 422);

    // Two filter searches remain, with the upserted one second, and no location profile was
    // created.
    Json list = body_of("GET", "/api/searches/filters");
    ASSERT_EQ(list["searches"].size(), 2U);
    EXPECT_EQ(list["searches"][1]["name"], "Remote Python");
    EXPECT_EQ(body_of("GET", "/api/searches")["searches"], Json::array());

    EXPECT_EQ(
        body_of("DELETE", "/api/searches/filters/" + std::to_string(search["id"].get<std::int64_t>())),
        Json({{"ok", true}}));
    EXPECT_EQ(body_of("GET", "/api/searches/filters")["searches"].size(), 1U);
}

TEST_F(SearchesRoutes, UnreadableStoredValuesFallBackToDefaults)
{
    db::Connection conn = connect();
    // Unparseable location and filters text is read back as defaults instead of failing the list.
    db::execute("INSERT INTO saved_searches (name, location, kind) VALUES ('Broken', '{oops', 'location')", {}, conn);
    db::execute(
        "INSERT INTO saved_searches (name, location, kind, filters) VALUES ('Odd', '', 'filter', '[1')", {}, conn);
    Json profile = body_of("GET", "/api/searches")["searches"][0];
    EXPECT_EQ(profile["location"]["mode"], "both");
    EXPECT_EQ(profile["location"]["cities"], Json::array());
    Json filter = body_of("GET", "/api/searches/filters")["searches"][0];
    EXPECT_EQ(filter["filters"]["include_unlisted"], true);
    EXPECT_EQ(filter["filters"]["q"], "");
}

TEST_F(SearchesRoutes, AlertsCountNewMatchesPerFilterSearch)
{
    db::Connection conn = connect();
    const std::int64_t company = test::add_company(conn, "Acme");
    // Each row is one match with its score and new flag, and every url is unique per title.
    auto add = [&](const char* title, double score, int is_new) {
        db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, is_new) VALUES (?, ?, ?, ?, ?)",
            {company, title, std::string("u/") + title, score, is_new},
            conn);
    };
    add("Python Engineer", 6.0, 1);
    add("Python Developer", 6.0, 1);
    add("Python Weak", 2.0, 1);
    add("Python Old", 6.0, 0);
    add("Go Engineer", 6.0, 1);
    // Python should count its two new strong matches and skip the weak and the old ones. Rust
    // matches nothing and is left out. All has no q and counts all three new strong matches, and
    // it is listed ahead of Python.
    body_of("POST", "/api/searches/filters", {{"name", "Python"}, {"filters", {{"q", "python"}}}});
    body_of("POST", "/api/searches/filters", {{"name", "Rust"}, {"filters", {{"q", "rust"}}}});
    const std::int64_t all = body_of("POST", "/api/searches/filters", {{"name", "All"}})["search"]["id"];

    Json alerts = body_of("GET", "/api/searches/alerts");
    ASSERT_EQ(alerts["alerts"].size(), 2U);
    EXPECT_EQ(alerts["alerts"][0], Json({{"id", all}, {"name", "All"}, {"new_count", 3}}));
    EXPECT_EQ(alerts["alerts"][1]["name"], "Python");
    EXPECT_EQ(alerts["alerts"][1]["new_count"], 2);
}

} // namespace
} // namespace huntloom::api
