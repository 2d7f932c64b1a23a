/*
 * Serves the shell's liveness, health and focus routes. The health route opens a connection to the
 * app database and reads the scheduler settings, the federal search settings and the system
 * counts. It combines them with the schema version and the last scan summary into one ordered JSON
 * object. If building that record throws, the error is logged and the minimal record is sent
 * instead. The two helpers read settings stored as loose JSON, so a missing or oddly typed value
 * still yields a flag or a text. The liveness route never touches the database.
 */
#include "api/shell.h"

#include "api/scan_report.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/health/system_counts.h"
#include "util/log.h"
#include "version.h"

#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::api {

using nlohmann::ordered_json;

namespace {

// Reads a stored setting as a boolean. A boolean is used as it is, and any number is true unless
// it is zero, so 2 or 0.5 give true and 0 gives false. Anything else, including null and a string
// such as "true", gives the fallback.
bool setting_flag(const nlohmann::json& value, bool fallback)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0;
    }
    return fallback;
}

// Reads a stored setting as text. A string is used as it is, and null gives the empty string. Any
// other value gives its JSON serialization, so the number 5 becomes "5".
std::string setting_text(const nlohmann::json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

} // namespace

ordered_json minimal_health_record()
{
    return {{"ok", true}, {"version", AppVersion}, {"app", AppName}};
}

ordered_json build_health_record(AppContext& app)
{
    db::Connection conn = db::connect(app.db_path);

    const bool registered = setting_flag(db::get_setting("schedule_registered", conn), false);
    const nlohmann::json schedule = db::get_setting("schedule", conn);
    // The schedule counts as enabled unless it is an object whose `enabled` member reads false. A
    // missing schedule, a value that is not an object, or an object without `enabled` all give
    // true.
    const bool schedule_enabled =
        schedule.is_object() && schedule.contains("enabled") ? setting_flag(schedule["enabled"], true) : true;
    const std::string last_error = setting_text(db::get_setting("schedule_last_error", conn));

    const std::string usajobs_email = setting_text(db::get_setting("usajobs_email", conn));
    // Only whether a key is present is reported, never its text. An empty stored key counts as no
    // key.
    const bool usajobs_key = !setting_text(db::get_setting("usajobs_api_key", conn)).empty();

    const health::SystemCounts counts = health::read_system_counts(conn);
    const std::int64_t matches = counts.matches;
    const std::int64_t weak = counts.weak_matches;
    const std::int64_t needs_review = counts.needs_review;
    const std::int64_t resumes = counts.resumes;

    // The AI engine statuses and the automation browser's state belong to their own subsystems;
    // until those report here the record says "not ready" rather than guessing.
    const ordered_json engines = ordered_json::array();
    const bool ai_ready = false;

    ordered_json record;
    record["ok"] = true;
    record["version"] = AppVersion;
    record["app"] = AppName;
    record["schema"] = {{"ok", true}, {"version", db::CurrentVersion}};
    record["scheduler"] = {{"registered", registered}, {"enabled", schedule_enabled}, {"last_error", last_error}};
    const auto last_run = scan::read_last_run_summary(conn);
    // `last_scan` is null when no run summary is stored.
    record["last_scan"] = last_run ? to_json(*last_run) : ordered_json(nullptr);
    record["ai"] = {{"ready", ai_ready}, {"active_engine", nullptr}, {"engines", engines}};
    record["usajobs"] = {
        {"configured", !usajobs_email.empty() && usajobs_key}, {"email", usajobs_email}, {"has_key", usajobs_key}};
    record["browser_automation"] = {{"ready", false}, {"state", "unknown"}};
    record["counts"] = {
        {"matches", matches}, {"weak_matches", weak}, {"needs_review", needs_review}, {"resumes", resumes}};
    record["flags"] = {
        {"no_matches_found", matches == 0},
        {"many_weak_matches", matches >= 5 && weak * 10 >= matches * 6},
        {"no_resume_uploaded", resumes == 0},
        {"ai_cli_missing", !ai_ready},
        {"scheduler_not_registered", schedule_enabled && !registered},
        {"companies_need_review", needs_review > 0}};
    return record;
}

void add_shell_routes(http::Router& router, AppContext& app)
{
    router.get("/api/live", [](const http::Request&) {
        return http::json_response({{"ok", true}, {"app", AppName}, {"version", AppVersion}});
    });
    // The handler captures the context by reference, so the context must outlive the router.
    router.get("/api/health", [&app](const http::Request&) {
        try {
            return http::json_response(build_health_record(app));
        } catch (const std::exception& error) {
            // The client still gets `ok` true with the version and name, while the warning keeps
            // the failure in the log.
            log::warning("huntloom.main", "health record failed: {}", error.what());
            return http::json_response(minimal_health_record());
        }
    });
    router.post("/api/_focus", [&app](const http::Request&) {
        // The request body is not read; the route answers `ok` once the context's focus action
        // returns.
        app.focus.run();
        return http::json_response({{"ok", true}});
    });
}

} // namespace huntloom::api
