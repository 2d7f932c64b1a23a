/*
 * Drives the scan routes through the shared route fixture against a test database. It checks when
 * POST /api/scan refuses or starts a run, the shape of the scan preview, the field order of the
 * status record, and the scan token format. The fixture pins the clock to a Monday at 10:30 and
 * sets TZ to UTC, so next-run times derived from the schedule are fixed. Setup rows go in through
 * raw SQL on short-lived connections before each request, and the routes read them back. Tests
 * that start a worker wait on the runner before reading status, and lock tests take the scan lock
 * file directly to act as another process.
 */
#include "api/scan.h"
#include "db/settings.h"
#include "engine/scan/scan_lock.h"
#include "route_fixture.h"
#include "support/scoped_env.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <fstream>

namespace huntloom::api {
namespace {

using nlohmann::json;
using namespace std::chrono;

// Registers the scan routes on the fixture's router once per test. The recheck probe reads the
// recheck field, so a test can flip it between requests.
class ScanRoutes : public test::RouteFixture
{
protected:
    ScanRoutes()
    {
        // Monday 2026-12-14 10:30 UTC, read in UTC.
        clock.set_now(sys_days{year{2026} / 12 / 14} + hours(10) + minutes(30));
        ScanRouteOptions options;
        // The lambda captures this rather than the value, so the route sees later assignments to
        // recheck instead of the false it held at construction.
        options.recheck_running = [this] { return recheck; };
        add_scan_routes(router, app, std::move(options));
    }

    // The answer as plain JSON, so it compares regardless of key order.
    json okj(const std::string& method, const std::string& target, const json& body = nullptr)
    {
        return json::parse(ok(method, target, body).dump());
    }

    // Each statement runs on its own connection, which goes away when the helper returns and
    // before the route under test opens its own.
    void sql(const std::string& statement, const db::Params& params = {})
    {
        db::Connection conn = connect();
        db::execute(statement, params, conn);
    }

    void add_title(const std::string& text, bool must_have = false)
    {
        // Title keywords feed the preview's active_titles, and must_have is stored as 1 or 0 in
        // is_must_have.
        sql("INSERT INTO keywords (text, kind, is_must_have) VALUES (?, 'title', ?)", {text, must_have ? 1 : 0});
    }

    std::int64_t add_company(const std::string& name)
    {
        db::Connection conn = connect();
        return test::add_company(conn, name);
    }

    // The runner's snapshot is how a test tells whether a request actually launched a worker.
    ScanRunner& runner() { return *app.scan_runner; }

    // A member, so TZ stays UTC0 for every request the test makes.
    test::ScopedEnv tz{"TZ", "UTC0"};
    bool recheck = false;
};

// Keeps only each blocker's id, in order, so a test can compare the blocker sequence without the
// messages.
json blocker_ids(const json& preview)
{
    json ids = json::array();
    for (const auto& blocker : preview["blockers"]) {
        ids.push_back(blocker["id"]);
    }
    return ids;
}

TEST_F(ScanRoutes, AStartWithABodyOnAFreshInstallAsksForThePreviewThenNamesBothBlockers)
{
    // An object body without preview_accepted is refused with the preview attached, before any
    // setup check decides the outcome.
    json first = okj("POST", "/api/scan", json::object());
    EXPECT_EQ(first["started"], false);
    EXPECT_EQ(first["reason"], "preview_required");
    EXPECT_EQ(first["preview"]["can_start"], false);

    // Accepting the preview moves the refusal on to the setup checks: no title keyword gives the
    // titles blocker, and no pack or included company gives the scope blocker, in that order.
    json second = okj("POST", "/api/scan", {{"preview_accepted", true}});
    EXPECT_EQ(second["started"], false);
    EXPECT_EQ(second["reason"], "setup_blocked");
    EXPECT_EQ(second["preview"]["blockers"], json::parse(R"([
            {"id": "titles", "message": "Add at least one Job Title.", "view": "keywords", "target": "job-title-input"},
            {"id": "scope", "message": "Choose a Pack or include a company.", "view": "companies",
             "target": "company-search"}])"));
    EXPECT_EQ(runner().snapshot().status, scan::ScanStatus::idle) << "a refusal never starts the worker";
    {
        db::Connection conn = connect();
        // A refusal stores nothing, so the remembered setting stays absent and reads as null.
        EXPECT_EQ(db::get_setting("scan_preview_remembered", conn), nullptr);
    }

    // A specific-area search without a city is the third blocker, after the other two.
    sql("INSERT INTO settings (key, value) VALUES ('location', '{\"mode\": \"specific\", \"cities\": []}')");
    // remember is sent to show that even a request asking to remember stores nothing while
    // blocked.
    json third = okj("POST", "/api/scan", {{"preview_accepted", true}, {"remember", true}});
    EXPECT_EQ(blocker_ids(third["preview"]), json({"titles", "scope", "location"}));
    EXPECT_EQ(third["preview"]["blockers"][2]["message"], "Add a city for your specific-area search.");
    db::Connection conn = connect();
    EXPECT_EQ(db::get_setting("scan_preview_remembered", conn), nullptr) << "a blocked start remembers nothing";
}

TEST_F(ScanRoutes, ABodyThatIsNotJsonOrHasAWrongTypeIsRefusedAsInvalid)
{
    // Dispatches raw text because call and ok take JSON. Malformed JSON and a string in
    // preview_accepted both get 422 rather than a started-false answer.
    auto response = router.dispatch(http::make_request("POST", "/api/scan", "{not json"));
    EXPECT_EQ(response.status, 422);
    auto wrong_type = call("POST", "/api/scan", {{"preview_accepted", "maybe"}});
    EXPECT_EQ(wrong_type.status, 422);
}

TEST_F(ScanRoutes, ThePreviewDescribesTheScopeInItsDocumentedShape)
{
    // Two of the three titles are must-haves, so ordering has to break ties: the must-haves sort
    // by text ahead of the plain one.
    add_title("Nurse");
    add_title("RN", true);
    add_title("Charge Nurse", true);
    sql("INSERT INTO keywords (text, kind, is_must_have) VALUES ('triage', 'description', 1)");
    // The inactive pack is left out of active_packs, and alpha comes before zeta regardless of
    // insert order.
    sql("INSERT INTO packs (key, name, active) VALUES ('zeta', 'Zeta Health', 1), ('alpha', 'Alpha Care', 1),"
        " ('paused', 'Paused Pack', 0)");
    const auto included = add_company("Included Co");
    const auto excluded = add_company("Excluded Co");
    const auto stale = add_company("Stale Co");
    const auto review = add_company("Review Co");
    // One include and one exclude override, plus two health states, give one of each in
    // individual_overrides and a single source-health exclusion.
    sql("INSERT INTO company_search_overrides (company_id, state) VALUES (?, 'include'), (?, 'exclude')",
        {included, excluded});
    sql("INSERT INTO company_source_health (company_id, state) VALUES (?, 'confirmed_stale'), (?, 'needs_review')",
        {stale, review});
    sql("INSERT INTO settings (key, value) VALUES ('usajobs_email', 'me@example.org')");

    json preview = okj("GET", "/api/scan/preview");
    EXPECT_EQ(preview["active_titles"], json({"Charge Nurse", "RN", "Nurse"})) << "must-haves first, then by text";
    // With no location setting stored, the preview reports the default: both mode, no cities,
    // metro included.
    EXPECT_EQ(preview["location"]["mode"], "both");
    EXPECT_EQ(preview["location"]["cities"], json::array());
    EXPECT_EQ(preview["location"]["include_metro"], true);
    EXPECT_EQ(preview["effective_company_count"], 3);
    EXPECT_EQ(
        preview["active_packs"],
        json::parse(R"([{"key": "alpha", "name": "Alpha Care"}, {"key": "zeta", "name": "Zeta Health"}])"));
    EXPECT_EQ(preview["individual_overrides"], json({{"included", 1}, {"excluded", 1}}));
    EXPECT_EQ(preview["source_health_exclusions"], 1);
    EXPECT_EQ(preview["keyed_sources"], json::parse(R"([{"id": "usajobs", "label": "USAJOBS", "connected": false}])"))
        << "the e-mail alone does not connect the source";
    EXPECT_EQ(preview["schedule"]["enabled"], true);
    // Derived from the pinned Monday 10:30 and the default daily 09:00 schedule, so the next run
    // is the following morning.
    EXPECT_EQ(preview["schedule"]["next_run"], "2026-12-15T09:00");
    EXPECT_EQ(preview["blockers"], json::array());
    // Warnings do not block, so can_start stays true even with the coverage and source warnings
    // present.
    EXPECT_EQ(preview["warnings"], json::parse(R"([
            {"id": "coverage", "message": "Your company scope is narrow; adding a Pack may find more openings.",
             "view": "companies"},
            {"id": "sources", "message": "2 sources need review and may be skipped.", "view": "review"}])"));
    EXPECT_EQ(preview["can_start"], true);
    EXPECT_EQ(preview["remembered"], false);

    // Only the API key setting flips connected for the keyed source.
    sql("INSERT INTO settings (key, value) VALUES ('usajobs_api_key', 'k')");
    EXPECT_EQ(okj("GET", "/api/scan/preview")["keyed_sources"][0]["connected"], true);
}

// Twenty in-scope companies and no health problems give neither warning.
TEST_F(ScanRoutes, TwentyCompaniesInScopeNoLongerCountAsNarrow)
{
    add_title("Nurse");
    for (int i = 0; i < 20; ++i) {
        add_company("Company " + std::to_string(i));
    }
    json preview = okj("GET", "/api/scan/preview");
    EXPECT_EQ(preview["effective_company_count"], 20);
    EXPECT_EQ(preview["warnings"], json::array());
}

TEST_F(ScanRoutes, AScanHeldByAnotherProcessOrARecheckRefusesTheStartWithoutTouchingTheRecord)
{
    // Another holder of the lock file is what a headless `--scan` process looks like from here.
    auto other = scan::try_lock_scan(app.db_path);
    ASSERT_TRUE(other && other->has_value());
    // A request with no body, unlike an object body, is not sent to the preview step. The lock
    // refuses it before the runner is touched, so the snapshot keeps no token.
    json held = okj("POST", "/api/scan");
    EXPECT_EQ(held, json({{"started", false}, {"reason", "already_running"}}));
    EXPECT_EQ(runner().snapshot().status, scan::ScanStatus::idle);
    EXPECT_EQ(runner().snapshot().token, std::nullopt);
    // Releases the lock first so that only the recheck flag can cause the next refusal.
    other->reset();

    recheck = true;
    EXPECT_EQ(okj("POST", "/api/scan"), json({{"started", false}, {"reason", "recheck_running"}}));
    EXPECT_EQ(runner().snapshot().status, scan::ScanStatus::idle);
}

TEST_F(ScanRoutes, StatusIsTheIdleRecordInItsFieldOrderAndStopAlwaysAnswersOk)
{
    auto response = call("GET", "/api/scan/status");
    ASSERT_EQ(response.status, 200);
    // Parsed as ordered_json so the key order from the response survives; plain json would sort
    // the keys.
    auto status = nlohmann::ordered_json::parse(response.body);
    std::vector<std::string> keys;
    for (const auto& item : status.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "status",
            "total",
            "checked",
            "jobs_found",
            "new_count",
            "needs_review_count",
            "run_id",
            "token",
            "current_company",
            "message",
            "error",
            "fixed",
            "percent",
            "reading",
            "postings_read",
            "title_matches",
            "outside_places",
            "location_unclear",
            "sources_unread"}));
    EXPECT_EQ(status["status"], "idle");
    EXPECT_EQ(status["percent"], 0);
    EXPECT_EQ(status["run_id"], nullptr);
    // Stop answers ok even with nothing running.
    EXPECT_EQ(okj("POST", "/api/scan/stop"), json({{"ok", true}}));
}

TEST(ScanToken, IsThirtyTwoLowercaseHexDigitsAndNeverRepeats)
{
    const std::string first = new_scan_token();
    const std::string second = new_scan_token();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
}

TEST_F(ScanRoutes, AScanThatFailsOutsideTheCompanyStepsEndsFailedWithItsKindAndTheFixedMessage)
{
    // A file that is not a database: the scan's first query fails.
    {
        // Overwriting the database file makes the scan's first query fail inside the worker. The
        // start itself still answers started.
        std::ofstream garbage(app.db_path, std::ios::trunc);
        garbage << "this is not a database file, just text that is long enough to be read as a header";
    }
    json started = okj("POST", "/api/scan");
    ASSERT_EQ(started, json({{"started", true}}));
    // Waits for the worker so the status read sees its final state rather than running.
    runner().wait();
    json status = okj("GET", "/api/scan/status");
    EXPECT_EQ(status["status"], "failed");
    EXPECT_EQ(status["message"], "Something went wrong during the scan.");
    EXPECT_EQ(status["error"], "Error") << "the kind of the database failure";
    EXPECT_EQ(status["token"].get<std::string>().size(), 32u);
    // The failed worker let go of the lock.
    auto lock = scan::try_lock_scan(app.db_path);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->has_value());
}

} // namespace
} // namespace huntloom::api
