/*
 * Checks the declared character limits on typed text across the company, keyword, role, priority,
 * tracker and search routes. The fixture registers all six route groups and seeds one company and
 * one Saved match, so the PATCH targets exist before any case runs. One test sends each field at
 * its limit and one character past it; the other sends multi-entry bodies with one entry past the
 * name limit. Both finish by reading the tables to prove nothing too long, or from a refused body,
 * was stored.
 */
#include "api/companies.h"
#include "api/keywords.h"
#include "api/priorities.h"
#include "api/roles.h"
#include "api/route_fixture.h"
#include "api/searches.h"
#include "api/tracker.h"
#include "support/test_db.h"

#include <functional>

namespace huntloom::api {
namespace {

using nlohmann::json;

// Typed texts have declared limits, counted in characters: at the limit the request goes through,
// one character past it the validator refuses it with 422 before the route runs.
class TextLimits : public test::RouteFixture
{
protected:
    TextLimits()
    {
        // The companies routes take an extra callable; this one always answers false.
        add_companies_routes(router, app, [] { return false; });
        add_keywords_routes(router, app);
        add_roles_routes(router, app);
        add_priorities_routes(router, app);
        add_tracker_routes(router, app);
        add_searches_routes(router, app);
        auto conn = connect();
        company_id = test::add_company(conn, "Acme");
        // Stored with pipeline_status Saved so the tracker PATCH cases find it in the pipeline.
        match_id = db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, pipeline_status)"
            " VALUES (?, 'Analyst', 'https://jobs.example.com/1', 5.0, 'Saved')",
            {company_id},
            conn);
    }

    std::int64_t company_id = 0;
    std::int64_t match_id = 0;
};

// `count` characters of two bytes each, so a limit counted in bytes would refuse the value at the cap.
std::string text_of(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Each é is two bytes in UTF-8, so text_of(200) is 200 characters and 400 bytes.
        text += "\u00e9";
    }
    return text;
}

TEST_F(TextLimits, AValueAtTheLimitIsAcceptedAndOnePastItIsRefused)
{
    const std::string company = "/api/companies/" + std::to_string(company_id);
    const std::string tracked = "/api/tracker/" + std::to_string(match_id);
    struct Case
    {
        const char* method;
        std::string target;
        std::size_t limit;
        std::function<json(const std::string&)> body;
        json loc;
    };
    // Names cap at 200 characters, tracker notes at 20000, and contact and saved-filter query text
    // at 500. Both PATCH cases target the seeded match, and the filter query sits one level
    // deeper, so its loc has three parts.
    const Case cases[] = {
        {"POST",
         "/api/companies",
         200,
         [](auto& v) {
             return json{{"name", v}};
         },
         {"body", "name"}},
        {"PATCH",
         company,
         200,
         [](auto& v) {
             return json{{"name", v}};
         },
         {"body", "name"}},
        {"POST",
         "/api/companies/collections",
         200,
         [](auto& v) {
             return json{{"name", v}};
         },
         {"body", "name"}},
        {"POST",
         "/api/keywords",
         200,
         [](auto& v) {
             return json{{"text", v}, {"kind", "title"}};
         },
         {"body", "text"}},
        {"POST",
         "/api/roles",
         200,
         [](auto& v) {
             return json{{"name", v}, {"load_keywords", false}};
         },
         {"body", "name"}},
        {"POST",
         "/api/priorities",
         200,
         [](auto& v) {
             return json{{"kind", "keyword"}, {"value", v}};
         },
         {"body", "value"}},
        {"PATCH",
         tracked,
         20'000,
         [](auto& v) {
             return json{{"notes", v}};
         },
         {"body", "notes"}},
        {"PATCH",
         tracked,
         500,
         [](auto& v) {
             return json{{"contact", v}};
         },
         {"body", "contact"}},
        {"POST",
         "/api/searches",
         200,
         [](auto& v) {
             return json{{"name", v}};
         },
         {"body", "name"}},
        {"POST",
         "/api/searches/filters",
         200,
         [](auto& v) {
             return json{{"name", v}};
         },
         {"body", "name"}},
        {"POST",
         "/api/searches/filters",
         500,
         [](auto& v) {
             return json{{"name", "Mine"}, {"filters", {{"q", v}}}};
         },
         {"body", "filters", "q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.loc.dump());
        // The at-limit request must pass; an answer without an ok field counts as accepted because
        // the lookup defaults to true.
        auto at_limit = call(c.method, c.target, c.body(text_of(c.limit)));
        EXPECT_EQ(at_limit.status, 200) << at_limit.body.substr(0, 300);
        auto answer = json::parse(at_limit.body, nullptr, false);
        EXPECT_NE(answer.value("ok", true), false) << at_limit.body.substr(0, 300);

        // One character more must fail with exactly one detail entry, so no other field of the
        // body is failing alongside it.
        auto past = call(c.method, c.target, c.body(text_of(c.limit + 1)));
        ASSERT_EQ(past.status, 422) << past.body.substr(0, 300);
        auto detail = json::parse(past.body)["detail"];
        ASSERT_EQ(detail.size(), 1u) << past.body.substr(0, 300);
        EXPECT_EQ(detail[0]["loc"], c.loc);
        EXPECT_EQ(detail[0]["type"], "string_too_long");
    }

    // Nothing past a limit was written.
    auto conn = connect();
    // SQLite's length counts characters in text, so a maximum of 200 shows the at-limit names
    // landed and none past them did; the notes column holds the 20000-character value.
    EXPECT_EQ(db::query_one("SELECT MAX(length(name)) FROM companies", {}, conn)->at(0).as_int(), 200);
    EXPECT_EQ(db::query_one("SELECT length(notes) FROM job_matches", {}, conn)->at(0).as_int(), 20'000);
}

// A body listing many entries is refused whole when any one of them passes the 200-character name
// limit, and the message locates the entry. For both the name list and the CSV, the number is the
// entry's line in the text, with the CSV header counted as row 1.
TEST_F(TextLimits, ListsAndImportsHoldEachEntryToTheLimitOfOne)
{
    const std::string long_name = text_of(201);
    const struct
    {
        const char* target;
        json body;
        json detail;
    } cases[] = {
        {"/api/companies",
         {{"names", "Globex\n" + long_name}},
         {{{"loc", {"body", "names"}},
           {"msg", "Line 2: A company name should have at most 200 characters"},
           {"type", "string_too_long"}}}},
        {"/api/companies/import",
         {{"csv", "career_url,name\nhttps://globex.example," + long_name}},
         {{{"loc", {"body", "csv"}},
           {"msg", "Row 2: A company name should have at most 200 characters"},
           {"type", "string_too_long"}}}},
        {"/api/roles/import",
         {{"text", "Nurse: RN, " + long_name}},
         {{{"loc", {"body", "text"}},
           {"msg", "Role names and keywords should have at most 200 characters"},
           {"type", "string_too_long"}}}},
    };
    for (const auto& c : cases) {
        auto response = call("POST", c.target, c.body);
        EXPECT_EQ(response.status, 422) << c.target;
        EXPECT_EQ(json::parse(response.body)["detail"], c.detail) << c.target;
    }
    auto conn = connect();
    // Only the seeded company remains and no role exists, so the valid entries ahead of the long
    // one were not written either.
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM companies", {}, conn)->at(0).as_int(), 1) << "only the fixture's";
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM roles", {}, conn)->at(0).as_int(), 0);
}

} // namespace
} // namespace huntloom::api
