/*
 * Drives the company and favicon HTTP routes through a route fixture and checks their JSON
 * answers, refusals and status codes against the database the fixture provides. The fixture
 * registers the company routes with a callback that reads health_job on every call, so a test can
 * switch a running health job on partway through. It registers the favicon routes with a fetcher
 * that records each requested URL and returns no resource, so every fetch looks failed. Tests add
 * companies through the API, then use id_of to read their ids back and build per-company paths.
 */
#include "api/companies.h"
#include "api/favicon.h"
#include "api/route_fixture.h"

namespace huntloom::api {
namespace {

using nlohmann::json;

class CompanyRoutes : public test::RouteFixture
{
protected:
    CompanyRoutes()
    {
        // The lambda captures this, so setting health_job later in a test changes what the routes
        // see on their next call; the recheck_running refusals depend on that.
        add_companies_routes(router, app, [this] { return health_job; });
        // Favicons are stored under the fixture's temporary folder, and the fetcher answers an
        // empty optional for every URL, so the routes can only answer with their fallback while
        // fetched keeps the order of attempts.
        add_favicon_routes(router, app, {dir.path() / "favicons", [this](const std::string& url) {
                                             fetched.push_back(url);
                                             return std::optional<companies::FetchedResource>();
                                         }});
    }

    // The company must already exist: the single-row result is dereferenced and its first column
    // read with no check.
    std::int64_t id_of(const std::string& name)
    {
        auto conn = connect();
        return db::query_one("SELECT id FROM companies WHERE name = ?", {name}, conn)->at(0).as_int();
    }

    // False by default, so routes see no running job unless a test sets it.
    bool health_job = false;
    std::vector<std::string> fetched;
};

TEST_F(CompanyRoutes, AddImportListAndDetail)
{
    // The body carries both a "names" list and a single "name", yet only two companies are added;
    // the later listing shows Acme and Globex, so the lowercase "acme" adds nothing and the "- "
    // list mark does not end up in a name.
    EXPECT_EQ(ok("POST", "/api/companies", {{"names", "Acme\n- Globex\n"}, {"name", "acme"}}), json({{"added", 2}}));
    // The URL line becomes Initech, the CSV's Acme row is counted as a duplicate of the company
    // added above, and the blank ",\n" row counts neither as an addition nor as a warning.
    EXPECT_EQ(
        ok("POST",
           "/api/companies/import",
           {{"urls", "https://careers.initech.example/jobs"},
            {"csv", "name,career_url\nAcme,https://acme.example\n,\n"}}),
        json({{"added", 1}, {"skipped_duplicates", 1}, {"rows_with_warnings", 0}}));
    // An empty body is not refused; it simply adds nothing.
    EXPECT_EQ(ok("POST", "/api/companies", json::object()), json({{"added", 0}}));

    auto listing = ok("GET", "/api/companies");
    // Three companies in all, each effective, since none has been excluded.
    EXPECT_EQ(listing["count"], 3);
    EXPECT_EQ(listing["summary"]["effective"], 3);
    // Indices 0 and 2 agree with name order: Acme, Globex, Initech.
    EXPECT_EQ(listing["companies"][0]["name"], "Acme");
    EXPECT_EQ(listing["companies"][2]["name"], "Initech");

    auto acme = id_of("Acme");
    auto detail = ok("GET", "/api/companies/" + std::to_string(acme) + "/detail");
    EXPECT_EQ(detail["ok"], true);
    EXPECT_EQ(detail["company"]["normalized_name"], "acme");
    // A company in no pack and without an override reads as included individually.
    EXPECT_EQ(detail["company"]["effective_state"], "included_individually");
    // An unknown id gets ok:false with a null company, not an error answer.
    EXPECT_EQ(ok("GET", "/api/companies/999/detail"), json({{"ok", false}, {"company", nullptr}}));

    auto summary = ok("GET", "/api/companies/summary");
    EXPECT_EQ(summary["total_catalog"], 3);
    EXPECT_EQ(summary["pending_pack_updates"], 0);
}

// The detail is the company's row, its columns in the table's order, then what the record adds; the
// source-health record is that table's row in the same way. A column a migration adds must show.
TEST_F(CompanyRoutes, RecordsCarryTheirRowsInTheTablesColumnOrder)
{
    ok("POST", "/api/companies", {{"name", "Acme"}, {"career_url", "https://boards.greenhouse.io/acme"}});
    auto acme = id_of("Acme");
    auto columns = [this](const std::string& table) {
        auto conn = connect();
        std::vector<std::string> names;
        for (const auto& row : db::query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}, conn)) {
            names.push_back(row.at(0).to_text());
        }
        return names;
    };
    {
        // The health row is written directly so the detail has one to show; reason_code is left
        // unset to check that a NULL column comes out as JSON null.
        auto conn = connect();
        db::execute(
            "INSERT INTO company_source_health (company_id, state, http_status, failure_streak, etag)"
            " VALUES (?, 'needs_review', 403, 2, 'W/1')",
            {acme},
            conn);
    }
    // Returns the first count keys in the object's own order. ordered_json keeps the order the
    // server wrote, which is what lets key order be compared at all.
    auto keys = [](const nlohmann::ordered_json& object, std::size_t count) {
        std::vector<std::string> out;
        for (const auto& item : object.items()) {
            if (out.size() < count) {
                out.push_back(item.key());
            }
        }
        return out;
    };
    const auto company_columns = columns("companies");
    const auto detail = call("GET", "/api/companies/" + std::to_string(acme) + "/detail").json()["company"];
    // Only the leading keys are compared, because the record appends its own fields after the
    // table's columns.
    EXPECT_EQ(keys(detail, company_columns.size()), company_columns);
    EXPECT_EQ(detail["url_confirmed"], 0) << "flags read as the integers the table holds";
    EXPECT_EQ(detail["favorite"], false) << "but the star is a boolean";
    const auto& health = detail["source_health"];
    // A limit of 100 takes every key here, so the health object must hold exactly the table's
    // columns in order and nothing more.
    EXPECT_EQ(keys(health, 100), columns("company_source_health"));
    EXPECT_EQ(health["state"], "needs_review");
    EXPECT_EQ(health["http_status"], 403);
    EXPECT_EQ(health["failure_streak"], 2);
    EXPECT_EQ(health["etag"], "W/1");
    EXPECT_EQ(health["reason_code"], nullptr);

    // The list carries only its own columns.
    const auto listed = call("GET", "/api/companies").json()["companies"][0];
    // The list has a fixed shape of its own, independent of the table's columns.
    EXPECT_EQ(
        keys(listed, 10),
        (std::vector<std::string>{
            "id",
            "name",
            "career_url",
            "ats_source",
            "url_status",
            "url_confirmed",
            "pack_id",
            "last_checked",
            "favorite",
            "created_at"}));
    EXPECT_FALSE(listed.contains("normalized_name"));
    // The list embeds the same health object as the detail.
    EXPECT_EQ(listed["source_health"], health);
}

TEST_F(CompanyRoutes, RefusalsAndValidation)
{
    ok("POST", "/api/companies", {{"names", "Acme"}});
    std::string acme = "/api/companies/" + std::to_string(id_of("Acme"));
    struct Case
    {
        const char* method;
        std::string target;
        json body;
        json answer;
    };
    // Requests that are well formed but refused by a rule get a JSON answer carrying a reason.
    const Case cases[] = {
        {"POST", acme + "/search-state", {{"state", "maybe"}}, {{"ok", false}, {"reason", "invalid_state"}}},
        {"POST", "/api/companies/collections", {{"name", "  "}}, {{"ok", false}, {"reason", "empty_name"}}},
        {"PATCH", acme, {{"name", " \t "}}, {{"ok", false}, {"reason", "empty_name"}}},
        {"POST", "/api/companies/999/favorite", {{"favorite", true}}, {{"ok", false}, {"reason", "not_found"}}},
        {"POST",
         "/api/companies/url-preview",
         {{"url", "acme.com"}},
         {{"ok", false}, {"reason", "invalid_url"}, {"message", "Enter a complete website or careers URL."}}},
        {"POST",
         "/api/companies/similar/add",
         {{"name", "X"}, {"pack_key", "no-such-pack"}},
         {{"ok", false}, {"reason", "unknown_pack"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ok(c.method, c.target, c.body), c.answer) << c.method << " " << c.target;
    }

    // Malformed input gets status 422 instead: a missing or non-integer company_ids, a non-boolean
    // favorite, a non-numeric path id or limit, and a PATCH with no fields.
    const std::tuple<const char*, std::string, json> invalid[] = {
        {"POST", "/api/companies/bulk", {{"action", "include"}}},
        {"POST", "/api/companies/bulk", {{"company_ids", {"a"}}, {"action", "include"}}},
        {"POST", acme + "/favorite", {{"favorite", "sometimes"}}},
        {"POST", "/api/companies/abc/search-state", {{"state", "include"}}},
        {"GET", "/api/companies/catalog/search?limit=many", nullptr},
        {"PATCH", acme, json::object()},
    };
    for (const auto& [method, target, body] : invalid) {
        EXPECT_EQ(call(method, target, body).status, 422) << method << " " << target;
    }

    // While a health job runs, scope changes are refused, both for one company and in bulk.
    health_job = true;
    EXPECT_EQ(
        ok("POST", acme + "/search-state", {{"state", "exclude"}}),
        json({{"ok", false}, {"reason", "recheck_running"}}));
    EXPECT_EQ(
        ok("POST", "/api/companies/bulk", {{"company_ids", {1}}, {"action", "exclude"}}),
        json({{"ok", false}, {"reason", "recheck_running"}}));
}

TEST_F(CompanyRoutes, CareersAddressesThatAreNotPublicWebAddressesAreRefusedAndNotStored)
{
    // A non-HTTP(S) career URL fails validation with a field-level detail naming the body field.
    auto added = call("POST", "/api/companies", {{"name", "Acme"}, {"career_url", "file:///etc/passwd"}});
    EXPECT_EQ(added.status, 422);
    EXPECT_EQ(
        json::parse(added.body),
        json::parse(R"({"detail": [{"loc": ["body", "career_url"], "msg": "Only HTTP(S) URLs are allowed",
                                    "type": "bad_scheme"}]})"));

    // One bad line refuses the whole import, and the message numbers lines from 1. The count of 0
    // below confirms that the valid first line was not stored either.
    auto imported = call("POST", "/api/companies/import", {{"urls", "https://acme.example\nhttp://0x7f.1:8080/admin"}});
    EXPECT_EQ(imported.status, 422);
    EXPECT_EQ(json::parse(imported.body), json::parse(R"({"detail": [{"loc": ["body", "urls"],
                                    "msg": "Line 2: Private or local destinations are not allowed",
                                    "type": "blocked_address"}]})"));
    EXPECT_EQ(ok("GET", "/api/companies")["count"], 0);

    // The preview route reports the blocked destination inside its JSON answer rather than as a
    // 422.
    EXPECT_EQ(
        ok("POST", "/api/companies/url-preview", {{"url", "http://169.254.169.254/latest/meta-data/"}}),
        json({{"ok", false}, {"reason", "invalid_url"}, {"message", "Private or local destinations are not allowed"}}));
    EXPECT_EQ(ok("POST", "/api/companies", {{"name", "Acme"}, {"career_url", ""}}), json({{"added", 1}}))
        << "a company known only by name needs no address";
}

TEST_F(CompanyRoutes, ScopeChangesReportCoverage)
{
    // Three companies in no pack, so all three start out searched.
    ok("POST", "/api/companies", {{"names", "A\nB\nC"}});
    auto a = id_of("A");
    auto b = id_of("B");
    // Excluding A drops the effective count from 3 to 2, hence a delta of -1.
    auto excluded = ok("POST", "/api/companies/" + std::to_string(a) + "/search-state", {{"state", "exclude"}});
    EXPECT_EQ(excluded["ok"], true);
    EXPECT_EQ(excluded["state"], json({{"searched", false}, {"reason", "excluded"}, {"packs", json::array()}}));
    EXPECT_EQ(excluded["coverage"]["effective"], 2);
    EXPECT_EQ(excluded["coverage_delta"], -1);

    // An unknown id is answered, not refused; nothing changes, so the delta is 0.
    auto unknown = ok("POST", "/api/companies/999/search-state", {{"state", "include"}});
    EXPECT_EQ(unknown["state"]["reason"], "not_searched");
    EXPECT_EQ(unknown["coverage_delta"], 0);

    // Duplicates collapse and the unknown id 999 and -1 are dropped, leaving b and a, so changed
    // is 2. A was already excluded, though, so only b leaves the search and the delta is -1.
    auto bulk = ok("POST", "/api/companies/bulk", {{"company_ids", {b, a, b, 999, -1}}, {"action", "exclude"}});
    EXPECT_EQ(bulk["changed"], 2);
    EXPECT_EQ(bulk["coverage_delta"], -1);
    // Inheriting puts both back because a company in no pack is searched by default: effective
    // goes from 1 to 3, a delta of 2.
    auto back = ok("POST", "/api/companies/bulk", {{"company_ids", {a, b}}, {"action", "inherit"}});
    EXPECT_EQ(back["coverage_delta"], 2) << "companies in no pack are searched without an override";

    EXPECT_EQ(
        ok("POST", "/api/companies/" + std::to_string(a) + "/favorite", {{"favorite", true}}),
        json({{"ok", true}, {"favorite", true}}));
    auto collection = ok("POST", "/api/companies/collections", {{"name", "Dream"}});
    EXPECT_EQ(collection["name"], "Dream");
    std::string members = "/api/companies/collections/" + std::to_string(collection["id"].get<int>()) + "/companies";
    // Repeated and unknown ids are accepted without complaint; the count of 1 below shows that
    // only A was stored.
    EXPECT_EQ(ok("POST", members, {{"company_ids", {a, a, 999}}}), json({{"ok", true}}));
    // Adding to a collection that does not exist still answers ok.
    EXPECT_EQ(ok("POST", "/api/companies/collections/777/companies", {{"company_ids", {a}}}), json({{"ok", true}}));
    EXPECT_EQ(ok("GET", "/api/companies/collections")["collections"][0]["company_count"], 1);

    // limit=0 does not mean zero rows: the one favourite is still returned.
    auto found = ok("GET", "/api/companies/catalog/search?favorite=true&limit=0");
    EXPECT_EQ(found["count"], 1);
    EXPECT_EQ(found["companies"][0]["name"], "A");
    auto in_collection =
        ok("GET", "/api/companies/catalog/search?collection_id=" + std::to_string(collection["id"].get<int>()));
    EXPECT_EQ(in_collection["count"], 1);

    // The new name is trimmed before it is stored and echoed back.
    EXPECT_EQ(
        ok("PATCH", "/api/companies/" + std::to_string(a), {{"name", " Alpha "}}),
        json({{"ok", true}, {"name", "Alpha"}}));
    EXPECT_EQ(ok("DELETE", "/api/companies/" + std::to_string(a)), json({{"ok", true}}));
    // Deleting an unknown id answers ok as well.
    EXPECT_EQ(ok("DELETE", "/api/companies/999"), json({{"ok", true}}));
    EXPECT_EQ(ok("GET", "/api/companies")["count"], 2);
    EXPECT_EQ(ok("GET", "/api/companies/999/similar"), json({{"suggestions", json::array()}, {"pack_name", ""}}));
}

TEST_F(CompanyRoutes, FaviconAlwaysAnswersAnImage)
{
    // The first target is repeated so the second request can only be served from the first one's
    // failure. The last two have no usable host, and the fetch record shows they fetch nothing.
    for (const char* target :
         {"/api/favicon?u=dead.example", "/api/favicon?u=dead.example", "/api/favicon", "/api/favicon?u="}) {
        auto response = call("GET", target);
        EXPECT_EQ(response.status, 200) << target;
        // rfind at position 0 checks for a prefix, so a charset parameter after the media type
        // still passes.
        EXPECT_EQ(response.content_type.rfind("image/svg+xml", 0), 0u) << target;
        EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(response.body, companies::fallback_icon_svg());
    }
    // A failed host is tried at /favicon.ico and then at its root page, once in all, across both
    // identical requests.
    EXPECT_EQ(fetched, (std::vector<std::string>{"https://dead.example/favicon.ico", "https://dead.example/"}))
        << "a failed host is fetched once";
}

} // namespace
} // namespace huntloom::api
