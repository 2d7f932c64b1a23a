/*
 * Registers the settings routes and the first-run routes. Stored settings are read back through
 * tolerant helpers (text_of, flag_of, pack_update_preference, retention_days) that map any stored
 * JSON onto a fixed set of answers, so an unknown or malformed value gives a default instead of an
 * error. Writes go through db::set_setting, and save_usajobs and save_location run their steps
 * inside a db::connection callback. Reset, backup and restore work on the database file and its
 * parent folder, and restore takes the scan lock first. Health, readiness and diagnostics reshape
 * the record from build_health_record.
 */
#include "api/settings.h"

#include "api/shell.h"
#include "appdata/backup.h"
#include "appdata/diagnostics.h"
#include "appdata/reset.h"
#include "companies/pack_sync.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/location/settings.h"
#include "engine/review/review_sessions.h"
#include "engine/scan/scan_lock.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "util/log.h"
#include "util/unicode.h"
#include "version.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Logger name used for this file's info and warning lines.
constexpr const char* LogName = "huntloom.settings";

std::string text_of(const nlohmann::json& value)
{
    // Null gives empty text. A non-string value gives its JSON text, so a stored number 60 and a
    // stored string "60" both read as "60".
    if (value.is_null()) {
        return {};
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

bool flag_of(const nlohmann::json& value, bool fallback)
{
    // Booleans pass through, any non-zero number (0.5 included) is true, and
    // "true"/"1"/"false"/"0" are read as text. Anything else, such as "yes" or an object, gives
    // the fallback.
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0;
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        return text == "true" || text == "1" ? true : (text == "false" || text == "0" ? false : fallback);
    }
    return fallback;
}

std::string pack_update_preference(const nlohmann::json& value)
{
    const std::string text = text_of(value);
    // Only "manual" and "automatic" survive; every other value, empty included, becomes "ask".
    return text == "manual" || text == "automatic" ? text : "ask";
}

int retention_days(const nlohmann::json& value)
{
    const std::string text = text_of(value);
    // Only 60 and 90 are recognised, as a number or as text; 45, "abc" or null give 30.
    return text == "60" ? 60 : (text == "90" ? 90 : 30);
}

Json usajobs_record(db::Connection& conn)
{
    // The stored key itself never leaves the server; only whether one is set.
    return {
        {"email", text_of(db::get_setting("usajobs_email", conn))},
        {"has_key", !text_of(db::get_setting("usajobs_api_key", conn)).empty()}};
}

http::Response get_settings(AppContext& app)
{
    db::Connection conn = db::connect(app.db_path);
    Json scopes = Json::object();
    for (const appdata::ResetScope& scope : appdata::reset_scopes()) {
        // Scope keys map to their descriptions, so the client can show what each reset removes.
        scopes[scope.key] = scope.description;
    }
    Json answer;
    answer["version"] = AppVersion;
    answer["location"] = location::to_json(location::load_location_settings(conn));
    answer["usajobs"] = usajobs_record(conn);
    answer["reset_scopes"] = std::move(scopes);
    // Notifications default to on when the stored value is unreadable, while the first-run flags
    // in boot default to off.
    answer["notify_on_scan"] = flag_of(db::get_setting("notify_on_scan", conn), true);
    answer["pack_update_preference"] = pack_update_preference(db::get_setting("pack_update_preference", conn));
    answer["match_retention_days"] = retention_days(db::get_setting("match_retention_days", conn));
    return http::json_response(answer);
}

http::Response save_pack_preference(AppContext& app, const http::Values& fields)
{
    // Normalised before storing, so "weekly" is saved as "ask", and the answer echoes the stored
    // value rather than the request.
    const std::string value = pack_update_preference(fields.get_string("value"));
    db::Connection conn = db::connect(app.db_path);
    db::set_setting("pack_update_preference", value, conn);
    return http::json_response({{"ok", true}, {"value", value}});
}

http::Response save_retention(AppContext& app, const http::Values& fields)
{
    // The schema accepts any JSON type here; retention_days reduces it to 30, 60 or 90.
    const int days = retention_days(fields.at("value"));
    db::Connection conn = db::connect(app.db_path);
    db::set_setting("match_retention_days", days, conn);
    return http::json_response({{"ok", true}, {"value", days}});
}

http::Response save_notify(AppContext& app, const http::Values& fields)
{
    const bool enabled = fields.get_bool("enabled");
    db::Connection conn = db::connect(app.db_path);
    db::set_setting("notify_on_scan", enabled, conn);
    return http::json_response({{"ok", true}, {"enabled", enabled}});
}

// The e-mail is always replaced; an empty key field keeps the stored key.
http::Response save_usajobs(AppContext& app, const http::Values& fields)
{
    // Both values are trimmed, so a key of only spaces counts as empty and keeps the stored key.
    const std::string email(util::trim(fields.get_string("email")));
    const std::string key(util::trim(fields.get_string("api_key")));
    Json record = db::connection(
        [&](db::Connection& conn) {
            db::set_setting("usajobs_email", email, conn);
            if (!key.empty()) {
                db::set_setting("usajobs_api_key", key, conn);
            }
            // The answer is read back after the writes, so has_key reflects the key as stored.
            return usajobs_record(conn);
        },
        app.db_path);
    return http::json_response({{"ok", true}, {"usajobs", std::move(record)}});
}

http::Response save_location(AppContext& app, const http::Values& fields)
{
    // The whole body is normalised and turned back into JSON, so the saved profile is the
    // normalised form of every field.
    const nlohmann::json profile = location::to_json(location::normalize_location_settings(fields.json()));
    db::connection(
        [&](db::Connection& conn) {
            // The session-healing function is handed in as a callback for the save-and-reconcile
            // step, together with the metro resources.
            location::save_location_and_reconcile(
                profile, review::heal_emptied_active_session, conn, app.resources.metros());
        },
        app.db_path);
    return http::json_response({{"ok", true}});
}

http::Response reset(AppContext& app, const http::Values& fields)
{
    const std::string scope = fields.get_string("scope");
    // An unknown scope is refused with the full list of valid scopes; a body without "scope" gets
    // the schema default "full".
    if (!appdata::is_reset_scope(scope)) {
        Json scopes = Json::object();
        for (const appdata::ResetScope& known : appdata::reset_scopes()) {
            scopes[known.key] = known.description;
        }
        return http::refusal_with("invalid_scope", {{"scopes", std::move(scopes)}});
    }
    const std::filesystem::path& db_path = app.db_path;
    // The data folder is the database's parent directory (see appdata_folder).
    appdata::reset_data(scope, db_path, appdata_folder(app));
    log::info(LogName, "data reset: scope={}", scope);
    return http::json_response({{"ok", true}, {"scope", scope}});
}

Json to_json(const appdata::BackupMetadata& metadata)
{
    return {
        {"created_at", metadata.created_at}, {"app_version", metadata.app_version}, {"contains", metadata.contains}};
}

http::Response backup(AppContext& app)
{
    const std::filesystem::path& db_path = app.db_path;
    // The backup's timestamp comes from app.clock, not the system clock directly.
    const appdata::BackupResult made = appdata::make_backup(db_path, appdata_folder(app), app.clock.now());
    log::info(LogName, "backup written");
    return http::json_response({{"ok", true}, {"path", made.path.string()}, {"metadata", to_json(made.metadata)}});
}

http::Response restore(AppContext& app, const http::Values& fields)
{
    const auto archive = appdata::resolve_archive_path(fields.get_string("path"));
    // A path that does not resolve to an archive is refused before any lock is taken or data
    // touched.
    if (!archive) {
        return http::refusal("not_found");
    }
    const std::filesystem::path& db_path = app.db_path;
    // A scan writes the database from start to end: refuse while one runs, and hold its lock so
    // none starts while the restore replaces the data under it.
    auto scan_lock = scan::try_lock_scan(db_path);
    // A lock attempt that succeeds but holds no lock means a scan holds it, so the restore is
    // refused.
    if (scan_lock && !scan_lock->has_value()) {
        return http::refusal("scan_running", "A scan is running. Restore the backup when it has finished.");
    }
    // Failing to attempt the lock at all is only logged, and the restore goes on.
    if (!scan_lock) {
        log::warning(LogName, "restoring without the scan lock: {}", scan_lock.error().message);
    }
    // scan_lock stays in scope until the function returns, so the lock is held for the whole of
    // restore_backup.
    const auto restored = appdata::restore_backup(*archive, db_path, appdata_folder(app), app.clock.now());
    if (!restored) {
        log::info(LogName, "backup restore refused: {}", restored.error().reason);
        return http::error_response(restored.error());
    }
    log::info(LogName, "backup restored");
    return http::json_response({{"ok", true}, {"path", archive->string()}});
}

Json readiness(AppContext& app)
{
    const Json health = build_health_record(app);
    const Json& ai = health["ai"];
    return {
        {"ok", true},
        {"ai",
         {{"state", ai.value("ready", false) ? "ready" : "unknown"},
          {"active_engine", ai["active_engine"]},
          {"engines", ai["engines"]}}},
        {"browser_automation", health["browser_automation"]},
        {"scheduler", health["scheduler"]}};
}

Json platform_record()
{
    const auto system = platform::describe_system();
    return {{"system", system.system}, {"release", system.release}, {"version", system.version}};
}

http::Response diagnostics(AppContext& app)
{
    const Json health = build_health_record(app);
    std::vector<std::string> logs;
    // Recent log lines are included only when the platform reports a logs folder; otherwise the
    // list is empty.
    if (auto folder = platform::get_platform().logs_dir()) {
        logs = appdata::recent_log_lines(*folder / "huntloom.log");
    }
    Json bundle;
    bundle["app_version"] = AppVersion;
    bundle["platform"] = platform_record();
    bundle["scheduler"] = health["scheduler"];
    bundle["health_flags"] = health["flags"];
    bundle["db_schema_version"] = db::CurrentVersion;
    bundle["recent_logs"] = logs;
    // Two-space indented text, built before the bundle is moved into the answer, so both carry the
    // same content.
    const std::string text = bundle.dump(2);
    return http::json_response({{"ok", true}, {"bundle", std::move(bundle)}, {"text", text}});
}

http::Response boot(AppContext& app)
{
    db::Connection conn = db::connect(app.db_path);
    const nlohmann::json growth = companies::last_growth(conn);
    return http::json_response(
        {{"eula_accepted", flag_of(db::get_setting("eula_accepted", conn), false)},
         {"onboarded", flag_of(db::get_setting("onboarded", conn), false)},
         {"tour_seen", flag_of(db::get_setting("tour_seen", conn), false)},
         {"pack_growth", growth},
         // No update hand-off exists in this build, so no start follows one.
         {"update_restart", nullptr}});
}

http::Response set_flag(AppContext& app, const char* key)
{
    // Only ever writes true; the routes in this file offer no way to clear these flags.
    db::Connection conn = db::connect(app.db_path);
    db::set_setting(key, true, conn);
    return http::json_response({{"ok", true}});
}

http::Schema value_body()
{
    // Accepts a value of any JSON type, but the field must be present.
    return http::Schema().add(http::Field::any("value").required());
}

http::Schema enabled_body()
{
    return http::Schema().add(http::Field::boolean("enabled").required());
}

} // namespace

std::filesystem::path appdata_folder(const AppContext& app)
{
    // The parent directory of the database path, used for backups, restores and resets.
    return app.db_path.parent_path();
}

void add_settings_routes(http::Router& router, AppContext& app)
{
    router.get("/api/settings", [&app](const http::Request&) { return get_settings(app); });
    router
        .post(
            "/api/settings/pack-update-preference",
            [&app](const http::Request& req) { return save_pack_preference(app, req.fields()); })
        .body(http::Schema().add(http::Field::string("value").required()));
    router
        .post(
            "/api/settings/match-retention-days",
            [&app](const http::Request& req) { return save_retention(app, req.fields()); })
        .body(value_body());
    router
        .post(
            "/api/settings/notify-on-scan", [&app](const http::Request& req) { return save_notify(app, req.fields()); })
        .body(enabled_body());
    // Both fields default to empty; the e-mail is limited to 320 and the key to 512 characters.
    router.post("/api/settings/usajobs", [&app](const http::Request& req) { return save_usajobs(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("email").default_string("").max_length(320))
                  .add(http::Field::string("api_key").default_string("").max_length(512)));
    router.post("/api/settings/location", [&app](const http::Request& req) { return save_location(app, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::string("mode").default_string("both"))
                  .add(http::Field::list("cities", http::FieldType::string).default_json("[]").max_items(200))
                  .add(http::Field::boolean("include_metro").default_bool(true))
                  .add(http::Field::boolean("include_unscoped_remote").default_bool(false)));
    router.post("/api/settings/reset", [&app](const http::Request& req) { return reset(app, req.fields()); })
        .body(http::Schema().add(http::Field::string("scope").default_string("full")));
    router.get(
        "/api/settings/health", [&app](const http::Request&) { return http::json_response(build_health_record(app)); });
    router.get("/api/settings/readiness", [&app](const http::Request&) { return http::json_response(readiness(app)); });
    router.get("/api/settings/diagnostics", [&app](const http::Request&) { return diagnostics(app); });
    router.post("/api/settings/backup", [&app](const http::Request&) { return backup(app); });
    router.post("/api/settings/restore", [&app](const http::Request& req) { return restore(app, req.fields()); })
        .body(http::Schema().add(http::Field::string("path").required().max_length(4096)));
}

void add_first_run_routes(http::Router& router, AppContext& app)
{
    router.get("/api/boot", [&app](const http::Request&) { return boot(app); });
    // Each route sets one flag to true; boot reads them back with a default of false.
    router.post("/api/eula/accept", [&app](const http::Request&) { return set_flag(app, "eula_accepted"); });
    router.post("/api/tour/seen", [&app](const http::Request&) { return set_flag(app, "tour_seen"); });
}

} // namespace huntloom::api
