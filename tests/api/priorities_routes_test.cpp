/*
 * Tests the priority routes on a fixture of its own: a temporary folder, a fake clock, an app
 * context, a migrated schema and a router holding only these routes. The tests cover how values
 * are cleaned, the order of the answer's fields, deletes that can be repeated, refusals with their
 * status and reason, the cap of 30 priorities and its company exemption, and suggestion search
 * where underscores match only themselves.
 */
#include "api/priorities.h"
#include "db/migrations.h"
#include "http/request.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::api {
namespace {

using nlohmann::json;

class PriorityRoutes : public ::testing::Test
{
protected:
    // Members are built in declaration order: dir and clock come before app, which this
    // initializer builds from both.
    PriorityRoutes()
        : app(clock, dir.path() / "app.db")
    {
        db::Connection conn = db::connect(app.db_path);
        // The schema is migrated before the routes are registered and any request runs.
        db::migrate(conn, test::schema_script());
        add_priorities_routes(router, app);
    }

    http::Response call(const std::string& method, const std::string& target, const json& body = nullptr)
    {
        // A null body is sent as an empty string; any other body is serialized.
        return router.dispatch(http::make_request(method, target, body.is_null() ? std::string() : body.dump()));
    }

    test::TempDir dir;
    test::FakeClock clock;
    AppContext app;
    http::Router router;
};

TEST_F(PriorityRoutes, AddListAndDelete)
{
    http::Response added = call("POST", "/api/priorities", {{"kind", "title"}, {"value", "  Staff  Engineer "}});
    ASSERT_EQ(added.status, 200) << added.body;
    json body = json::parse(added.body);
    EXPECT_EQ(body["ok"], true);
    // The value is trimmed and its inner spaces collapsed, the first priority gets id 1 and
    // position 0, and fields that don't apply are null.
    EXPECT_EQ(
        body["priority"],
        json(
            {{"id", 1},
             {"kind", "title"},
             {"value", "Staff Engineer"},
             {"company_id", nullptr},
             {"pay_min", nullptr},
             {"position", 0}}));

    http::Response listed = call("GET", "/api/priorities");
    json listing = json::parse(listed.body);
    EXPECT_EQ(listing["ok"], true);
    EXPECT_EQ(listing["max"], 30);
    EXPECT_EQ(listing["priorities"].size(), 1U);
    // The raw body has "ok" at offset 1, right after the opening brace, so it is serialized first.
    EXPECT_EQ(listed.body.find("\"ok\""), 1U); // fields in the documented order

    EXPECT_EQ(json::parse(call("DELETE", "/api/priorities/1").body), json({{"ok", true}}));
    // Deleting an already deleted id still answers ok.
    EXPECT_EQ(json::parse(call("DELETE", "/api/priorities/1").body), json({{"ok", true}}));
    EXPECT_EQ(json::parse(call("GET", "/api/priorities").body)["priorities"], json::array());
}

TEST_F(PriorityRoutes, RefusalsCarryTheirStatus)
{
    const struct
    {
        json body;
        int status;
        const char* reason; // nullptr: the validator's own 422
    } cases[] = {
        {{{"kind", "title"}, {"value", "!!!"}}, 422, "empty"},
        {{{"kind", "title"}, {"value", "x"}}, 422, "too_short"},
        {{{"kind", "title"}, {"value", "the"}}, 422, "too_broad"},
        {{{"kind", "company"}, {"company_id", 77}}, 404, "not_found"},
        {{{"kind", "pay"}, {"pay_min", 0}}, 422, "empty"},
        {{{"kind", "salary"}, {"value", "x"}}, 422, nullptr},
        {{{"value", "x"}}, 422, nullptr},
        {{{"kind", "pay"}, {"pay_min", true}}, 422, nullptr},
        {{{"kind", "pay"}, {"pay_min", "100000"}}, 422, nullptr},
        {{{"kind", "pay"}, {"pay_min", 1.5}}, 422, nullptr},
        {json::parse(R"({"kind": "pay", "pay_min": 9223372036854775808})"), 422, nullptr},
        {{{"kind", "company"}, {"company_id", "1"}}, 422, nullptr},
    };
    // The cases trace the refusals. "!!!" is empty once cleaned, "x" is too short, "the" is too
    // broad, and an unknown company is 404. Wrong types, an unknown kind, a missing kind, and one
    // past the largest signed 64-bit value are left to the validator's 422 with a detail field.
    for (const auto& c : cases) {
        http::Response response = call("POST", "/api/priorities", c.body);
        EXPECT_EQ(response.status, c.status) << c.body.dump();
        json answer = json::parse(response.body);
        if (c.reason != nullptr) {
            EXPECT_EQ(answer, json({{"ok", false}, {"reason", c.reason}})) << c.body.dump();
        } else {
            EXPECT_TRUE(answer.contains("detail")) << c.body.dump() << " -> " << response.body;
        }
    }
    EXPECT_EQ(call("DELETE", "/api/priorities/abc").status, 422);
}

TEST_F(PriorityRoutes, TheThirtyFirstIsAConflictButCompaniesAreNotCapped)
{
    // Thirty keyword priorities fill the cap.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(
            call("POST", "/api/priorities", {{"kind", "keyword"}, {"value", "kw " + std::to_string(i)}}).status, 200);
    }
    http::Response over = call("POST", "/api/priorities", {{"kind", "title"}, {"value", "Designer"}});
    // The 31st priority is refused with 409 and reason too_many.
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(json::parse(over.body), json({{"ok", false}, {"reason", "too_many"}}));

    db::Connection conn = db::connect(app.db_path);
    std::int64_t acme = test::add_company(conn, "Acme");
    // A company priority is still accepted past the cap, and it takes the company's name as its
    // value.
    http::Response company = call("POST", "/api/priorities", {{"kind", "company"}, {"company_id", acme}});
    ASSERT_EQ(company.status, 200);
    EXPECT_EQ(json::parse(company.body)["priority"]["value"], "Acme");
}

TEST_F(PriorityRoutes, SuggestionsEscapeWildcards)
{
    db::Connection conn = db::connect(app.db_path);
    test::add_company(conn, "Half_Moon Bay");
    test::add_company(conn, "HalfXMoon");
    // "f_m" must match the underscore literally. "HalfXMoon" would also match if it acted as a
    // wildcard, so only "Half_Moon Bay" is returned, matched without regard to case.
    json answer = json::parse(call("GET", "/api/priorities/suggest?q=f_m").body);
    EXPECT_EQ(answer, json({{"companies", {{{"id", 1}, {"name", "Half_Moon Bay"}}}}, {"titles", json::array()}}));
    // With no query, every company is suggested.
    EXPECT_EQ(json::parse(call("GET", "/api/priorities/suggest").body)["companies"].size(), 2U);
}

} // namespace
} // namespace huntloom::api
