#include "api/shell.h"

#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "util/log.h"
#include "version.h"

#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::api {

using nlohmann::ordered_json;

namespace {

// A fixed cut for "weak" in the health counts, not the scan doctor's weak-match threshold.
constexpr double WeakScoreCut = 0.45;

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

std::string setting_text(const nlohmann::json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

std::int64_t count(db::Connection& conn, std::string_view sql, const db::Params& params = {})
{
    auto row = db::query_one(sql, params, conn);
    return row ? row->at(0).as_int() : 0;
}

ordered_json last_scan(db::Connection& conn)
{
    auto row = db::query_one(
        "SELECT started_at, finished_at, status, companies_checked, jobs_found, new_count "
        "FROM runs ORDER BY id DESC LIMIT 1",
        {},
        conn);
    return row ? db::row_to_json(row) : ordered_json(nullptr);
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
    const bool schedule_enabled =
        schedule.is_object() && schedule.contains("enabled") ? setting_flag(schedule["enabled"], true) : true;
    const std::string last_error = setting_text(db::get_setting("schedule_last_error", conn));

    const std::string usajobs_email = setting_text(db::get_setting("usajobs_email", conn));
    const bool usajobs_key = !setting_text(db::get_setting("usajobs_api_key", conn)).empty();

    const std::int64_t matches = count(conn, "SELECT COUNT(*) FROM job_matches");
    const std::int64_t weak = count(conn, "SELECT COUNT(*) FROM job_matches WHERE score < ?", {WeakScoreCut});
    const std::int64_t needs_review = count(
        conn,
        "SELECT COUNT(*) FROM companies WHERE url_status IN "
        "('needs_review', 'not_found', 'blocked', 'unreadable', 'error') OR needs_attention = 1");
    const std::int64_t resumes = count(conn, "SELECT COUNT(*) FROM resumes");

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
    record["last_scan"] = last_scan(conn);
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
    router.get("/api/health", [&app](const http::Request&) {
        try {
            return http::json_response(build_health_record(app));
        } catch (const std::exception& error) {
            log::warning("huntloom.main", "health record failed: {}", error.what());
            return http::json_response(minimal_health_record());
        }
    });
    router.post("/api/_focus", [&app](const http::Request&) {
        app.focus.run();
        return http::json_response({{"ok", true}});
    });
}

} // namespace huntloom::api
