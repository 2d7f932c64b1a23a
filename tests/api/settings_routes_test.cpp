/*
 * Exercises the settings and first-run routes through the shared route fixture. It checks the
 * answers a fresh install gives, how out-of-range choices fall back, how the stored API key stays
 * out of responses, and how location saving re-checks stored matches. It also covers how reset,
 * backup, restore, diagnostics and readiness answer. Where a write has to be proven, the test
 * reads the database through its own connection. In the restore test, the scan lock is held only
 * inside one block, and the second restore attempt comes after that block ends.
 */
#include "api/settings.h"
#include "db/settings.h"
#include "engine/scan/scan_lock.h"
#include "route_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace huntloom::api {
namespace {

using nlohmann::json;

class SettingsRoutes : public test::RouteFixture
{
protected:
    SettingsRoutes()
    {
        add_settings_routes(router, app);
        add_first_run_routes(router, app);
    }
};

// A new database answers the default choices and starts with both first-run flags false; each flag
// flips only after its own POST, which takes no body.
TEST_F(SettingsRoutes, DefaultsOfAFreshInstall)
{
    const auto answer = ok("GET", "/api/settings");
    EXPECT_EQ(answer["location"]["mode"], "both");
    EXPECT_EQ(answer["location"]["cities"], json::array());
    EXPECT_EQ(answer["location"]["include_metro"], true);
    EXPECT_EQ(answer["usajobs"], json({{"email", ""}, {"has_key", false}}));
    EXPECT_EQ(answer["notify_on_scan"], true);
    EXPECT_EQ(answer["pack_update_preference"], "ask");
    EXPECT_EQ(answer["match_retention_days"], 30);
    EXPECT_EQ(answer["reset_scopes"].size(), 4U);

    const auto boot = ok("GET", "/api/boot");
    EXPECT_EQ(boot["eula_accepted"], false);
    EXPECT_EQ(boot["onboarded"], false);
    EXPECT_EQ(boot["pack_growth"]["added"], 0);
    ok("POST", "/api/eula/accept");
    ok("POST", "/api/tour/seen");
    EXPECT_EQ(ok("GET", "/api/boot")["eula_accepted"], true);
    EXPECT_EQ(ok("GET", "/api/boot")["tour_seen"], true);
}

// Retention accepts a string or a number when it names an allowed choice (60 and 90 here) and
// otherwise stores 30, the default seen above; an unknown update preference stores ask.
TEST_F(SettingsRoutes, ChoicesFallBackToTheirDefaults)
{
    struct Case
    {
        const char* route;
        json value;
        json stored;
    };
    for (const Case& c :
         {Case{"/api/settings/match-retention-days", "60", 60},
          Case{"/api/settings/match-retention-days", 90, 90},
          Case{"/api/settings/match-retention-days", "45", 30},
          Case{"/api/settings/pack-update-preference", "automatic", "automatic"},
          Case{"/api/settings/pack-update-preference", "sometimes", "ask"}}) {
        const auto answer = ok("POST", c.route, {{"value", c.value}});
        EXPECT_EQ(answer["value"], c.stored) << c.route << " " << c.value;
    }
    // The fallback case ran last, so ask replaced the automatic written just before it.
    EXPECT_EQ(ok("GET", "/api/settings")["pack_update_preference"], "ask");
    // A body without value is refused by validation with 422 instead of falling back.
    EXPECT_EQ(call("POST", "/api/settings/notify-on-scan", json::object()).status, 422);
}

// A second save with an empty api_key keeps the first key, and the response reports only has_key.
TEST_F(SettingsRoutes, TheKeyIsKeptWhenLeftEmptyAndNeverSent)
{
    ok("POST", "/api/settings/usajobs", {{"email", " me@example.org "}, {"api_key", "k3y-secret"}});
    const auto answer = ok("POST", "/api/settings/usajobs", {{"email", "me@example.org"}, {"api_key", ""}});
    EXPECT_EQ(answer["usajobs"], json({{"email", "me@example.org"}, {"has_key", true}}));
    db::Connection conn = connect();
    EXPECT_EQ(db::get_setting("usajobs_api_key", conn), "k3y-secret");
    // Searches the whole serialised body, not just the usajobs object, for the key text.
    EXPECT_EQ(call("GET", "/api/settings").body.find("k3y-secret"), std::string::npos);
}

TEST_F(SettingsRoutes, LocationIsNormalisedAndStored)
{
    ok("POST", "/api/settings/location", {{"mode", "specific"}, {"cities", {"Austin, TX"}}, {"include_metro", false}});
    const auto location = ok("GET", "/api/settings")["location"];
    EXPECT_EQ(location["mode"], "specific");
    EXPECT_EQ(location["cities"], json({"Austin, TX"}));
    EXPECT_EQ(location["include_metro"], false);
}

// Saving a location re-evaluates stored matches with the metro table of the context that handles
// the request. The fixture's context leaves the alias town ineligible, while a context whose
// resources folder lists it as an alias of Springfield marks the same match eligible.
TEST_F(SettingsRoutes, LocationSaveWidensByTheMetroAreasOfTheContextsResources)
{
    // A resources folder whose only metro area joins two towns the shipped table does not know.
    std::filesystem::create_directories(dir.path() / "resources");
    std::ofstream(dir.path() / "resources" / "metros.json")
        << R"([{"metro": "Springfield", "state": "IL", "aliases": ["Shelbyville"]}])";
    // Shares the fixture's clock and database, so both routers see the same match, but reads
    // resources from the temporary folder.
    AppContext local(clock, app.db_path, dir.path() / "resources");
    http::Router local_router;
    add_settings_routes(local_router, local);

    std::int64_t match = 0;
    {
        auto conn = connect();
        match = db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, location) VALUES (?, 'Planner', 'u', 'Shelbyville, "
            "IL')",
            {test::add_company(conn, "Acme")},
            conn);
    }
    auto geo_status = [&] {
        auto conn = connect();
        return db::query_one("SELECT geo_status FROM job_matches WHERE id = ?", {match}, conn)->at(0).to_text();
    };
    const json places = {{"mode", "specific"}, {"cities", {"Springfield, IL"}}};

    ok("POST", "/api/settings/location", places);
    EXPECT_EQ(geo_status(), "ineligible");
    auto saved = local_router.dispatch(http::make_request("POST", "/api/settings/location", places.dump()));
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(geo_status(), "eligible");
}

// An unknown scope is answered in the body with ok false, invalid_scope and the list of accepted
// scopes, while a reset with no body runs the full scope.
TEST_F(SettingsRoutes, ResetRefusesAnUnknownScopeWithTheList)
{
    const auto refused = ok("POST", "/api/settings/reset", {{"scope", "all"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["reason"], "invalid_scope");
    EXPECT_TRUE(refused["scopes"].contains("matches_only"));

    {
        db::Connection conn = connect();
        // Stores tour_seen directly so the full reset has a set flag to clear.
        db::set_setting("tour_seen", true, conn);
    }
    EXPECT_EQ(ok("POST", "/api/settings/reset")["scope"], "full");
    EXPECT_EQ(ok("GET", "/api/boot")["tour_seen"], false);
}

// Restoring a backup brings back the retention it held (30) after it was changed to 90, and the
// backup's metadata names the version the settings report.
TEST_F(SettingsRoutes, BackupAndRestoreRoundTrip)
{
    const auto made = ok("POST", "/api/settings/backup");
    ASSERT_EQ(made["ok"], true);
    EXPECT_EQ(made["metadata"]["app_version"], ok("GET", "/api/settings")["version"]);
    const std::string path = made["path"];
    ok("POST", "/api/settings/match-retention-days", {{"value", "90"}});

    EXPECT_EQ(ok("POST", "/api/settings/restore", {{"path", path}})["ok"], true);
    EXPECT_EQ(ok("GET", "/api/settings")["match_retention_days"], 30);
    EXPECT_EQ(ok("POST", "/api/settings/restore", {{"path", path + ".missing.zip"}})["reason"], "not_found");
}

TEST_F(SettingsRoutes, RestoreIsRefusedWhileAScanRunsAndForAFileThatIsNotABackup)
{
    const std::string path = ok("POST", "/api/settings/backup")["path"];
    ok("POST", "/api/settings/match-retention-days", {{"value", "90"}});
    {
        // Both the returned value and the value inside it must be present for the lock to count as
        // held; leaving the block drops it.
        auto held = scan::try_lock_scan(app.db_path);
        ASSERT_TRUE(held.has_value() && held->has_value()) << "the test holds the scan lock as a scan would";
        const auto refused = ok("POST", "/api/settings/restore", {{"path", path}});
        EXPECT_EQ(refused["ok"], false);
        EXPECT_EQ(refused["reason"], "scan_running");
        EXPECT_FALSE(refused.value("message", "").empty());
        EXPECT_EQ(ok("GET", "/api/settings")["match_retention_days"], 90) << "nothing was restored";
    }
    EXPECT_EQ(ok("POST", "/api/settings/restore", {{"path", path}})["ok"], true) << "the scan has ended";
    EXPECT_EQ(ok("GET", "/api/settings")["match_retention_days"], 30);

    // A file named like an archive but holding plain text is refused by its content, with
    // invalid_backup.
    const auto text = dir.path() / "notes.zip";
    std::ofstream(text) << "just text";
    const auto invalid = ok("POST", "/api/settings/restore", {{"path", text.string()}});
    EXPECT_EQ(invalid["ok"], false);
    EXPECT_EQ(invalid["reason"], "invalid_backup");
    EXPECT_EQ(invalid["message"], "This file is not a Huntloom backup.");
}

// The diagnostics text is the bundle serialised, so parsing it gives back the same object;
// readiness starts with an unknown AI state.
TEST_F(SettingsRoutes, DiagnosticsAndReadinessAnswerTheirRecords)
{
    const auto bundle = ok("GET", "/api/settings/diagnostics");
    EXPECT_EQ(bundle["bundle"]["db_schema_version"], db::CurrentVersion);
    EXPECT_TRUE(bundle["bundle"]["recent_logs"].is_array());
    EXPECT_EQ(json::parse(bundle["text"].get<std::string>()), bundle["bundle"]);
    const auto ready = ok("GET", "/api/settings/readiness");
    EXPECT_EQ(ready["ai"]["state"], "unknown");
    EXPECT_TRUE(ready["scheduler"].contains("registered"));
}

} // namespace
} // namespace huntloom::api
