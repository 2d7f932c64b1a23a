/*
 * Reads small reports straight from the database: a digest of recent finished runs and new
 * matches, a summary of the last finished run, and a warning about matches nearing the age
 * clean-up plus long-unanswered applications. The functions run independent queries and share only
 * days_ago, which turns a day count into a SQLite datetime modifier, and retention_days, which
 * reads the clean-up age setting. Nothing here writes.
 */
#include "engine/results/reports.h"

#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/match/ranking.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace huntloom::results {
namespace {

std::optional<std::string> text_or_null(const db::Value& value)
{
    // A null column becomes nullopt rather than text.
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.to_text());
}

std::string days_ago(int days)
{
    // Builds a modifier for datetime('now', ?): 7 gives "-7 days", meaning seven days before now.
    return "-" + std::to_string(days) + " days";
}

} // namespace

int retention_days(db::Connection& conn)
{
    nlohmann::json value = db::get_setting("match_retention_days", DefaultRetentionDays, conn);
    // Only a stored integer from 1 to 99999 is used; 0, a negative number, a string or any other
    // JSON value falls back to DefaultRetentionDays.
    if (value.is_number_integer() && value.get<std::int64_t>() > 0 && value.get<std::int64_t>() < 100000) {
        return static_cast<int>(value.get<std::int64_t>());
    }
    return DefaultRetentionDays;
}

std::optional<Digest> digest(db::Connection& conn)
{
    const std::string window = days_ago(DigestWindowDays);
    // Only runs with status done and a finished_at inside the window count.
    const std::int64_t digs = db::query_one(
                                  "SELECT COUNT(*) FROM runs WHERE status = 'done' AND finished_at IS NOT NULL"
                                  " AND finished_at >= datetime('now', ?)",
                                  {window},
                                  conn)
                                  ->at(0)
                                  .as_int();
    // With no finished run in the window there is no digest, even if new matches exist.
    if (digs == 0) {
        return std::nullopt;
    }
    // The same eligibility fragment, aliased to m and depending on whether location scope is
    // armed, goes into every match query below, so totals, picks and top pack agree on which
    // matches count.
    const std::string gate = review::eligibility_fragment(location::is_armed(conn), "m");
    const std::string from = " FROM job_matches m JOIN companies c ON c.id = m.company_id"
                             " WHERE m.first_seen >= datetime('now', ?)" +
                             gate;
    const db::Row totals =
        *db::query_one("SELECT COUNT(*) AS n, MIN(m.salary_min) AS lo, MAX(m.salary_max) AS hi" + from, {window}, conn);
    Digest out;
    out.digs = digs;
    out.new_matches = totals["n"].as_int();
    // Best picks are the three highest scores, ties broken by newer first_seen, then lower id.
    for (const db::Row& row : db::query(
             "SELECT m.id, m.job_title, c.name AS company, m.score, m.salary_min, m.salary_max" + from +
                 " ORDER BY m.score DESC, m.first_seen DESC, m.id ASC LIMIT 3",
             {window},
             conn)) {
        out.best.push_back(DigestPick{
            row["id"].as_int(),
            row["job_title"].to_text(),
            row["company"].to_text(),
            match::stars_from_score(row["score"].real_or_null().value_or(0.0)),
            salary_label(row["salary_min"].int_or_null(), row["salary_max"].int_or_null())});
    }
    // The range is set only when both ends exist, keeping the both-or-neither rule of Digest.
    if (!totals["lo"].is_null() && !totals["hi"].is_null()) {
        out.salary_lo = totals["lo"].as_int();
        out.salary_hi = totals["hi"].as_int();
    }
    // The pack with the most new eligible matches; ties go to the alphabetically first name, then
    // lower id.
    if (auto pack = db::query_one(
            "SELECT p.name, COUNT(*) AS n" +
                std::string(" FROM job_matches m JOIN companies c ON c.id = m.company_id") +
                " JOIN packs p ON p.id = c.pack_id WHERE m.first_seen >= datetime('now', ?)" + gate +
                " GROUP BY p.id ORDER BY n DESC, p.name ASC, p.id ASC LIMIT 1",
            {window},
            conn)) {
        out.top_pack = TopPack{(*pack)["name"].to_text(), (*pack)["n"].as_int()};
    }
    return out;
}

Summary summary(db::Connection& conn)
{
    Summary out;
    // Latest done run by finished_at, then highest id; no done run leaves last_run empty.
    if (auto run = db::query_one(
            "SELECT companies_checked, jobs_found, new_count, needs_review_count, finished_at FROM runs"
            " WHERE status = 'done' ORDER BY finished_at DESC, id DESC LIMIT 1",
            {},
            conn)) {
        // A null count column reads as 0.
        auto count = [&](const char* name) {
            const db::Value& value = (*run)[name];
            return value.is_null() ? std::int64_t{0} : value.as_int();
        };
        out.last_run = LastRun{
            count("companies_checked"),
            count("jobs_found"),
            count("new_count"),
            count("needs_review_count"),
            text_or_null((*run)["finished_at"])};
    }
    // Counts every stored match, with no eligibility gate.
    out.total_matches = db::query_one("SELECT COUNT(*) FROM job_matches", {}, conn)->at(0).as_int();
    return out;
}

RetentionWarning retention(db::Connection& conn)
{
    RetentionWarning out;
    const int days = retention_days(conn);
    out.retention_days = days;
    const std::vector<std::int64_t> active = review::active_session_match_ids(conn);
    // Matches in an active review session are never listed as expiring.
    const std::set<std::int64_t> exempt(active.begin(), active.end());

    // The same age test as the clean-up itself, brought forward by the warning days.
    for (const db::Row& row : db::query(
             "SELECT m.id, m.job_title, c.name AS company, m.track_status, m.last_seen,"
             " julianday(m.last_seen) + ? - julianday('now') AS left_days"
             " FROM job_matches m LEFT JOIN companies c ON c.id = m.company_id"
             " WHERE m.last_seen < datetime('now', ?) AND (m.track_status IS NULL OR m.track_status = 'rejected')"
             " ORDER BY m.last_seen ASC, m.id ASC",
             {days, days_ago(days - RetentionWarnDays)},
             conn)) {
        if (exempt.contains(row["id"].as_int())) {
            continue;
        }
        // A null left_days counts as 0, and negative values clamp to 0 days left.
        const double left = row["left_days"].real_or_null().value_or(0.0);
        out.expiring.push_back(ExpiringMatch{
            row["id"].as_int(),
            row["job_title"].to_text(),
            text_or_null(row["company"]),
            text_or_null(row["track_status"]),
            text_or_null(row["last_seen"]),
            std::max<std::int64_t>(0, static_cast<std::int64_t>(std::nearbyint(left)))});
    }
    // Empty or null application dates are excluded; only applications older than StaleAppliedDays
    // are listed.
    for (const db::Row& row : db::query(
             "SELECT m.id, m.job_title, c.name AS company, m.date_applied,"
             " julianday('now') - julianday(m.date_applied) AS since"
             " FROM job_matches m LEFT JOIN companies c ON c.id = m.company_id"
             " WHERE m.track_status = 'applied' AND m.date_applied IS NOT NULL AND m.date_applied != ''"
             " AND m.date_applied < datetime('now', ?) ORDER BY m.date_applied ASC, m.id ASC",
             {days_ago(StaleAppliedDays)},
             conn)) {
        out.stale_applied.push_back(StaleApplication{
            row["id"].as_int(),
            row["job_title"].to_text(),
            text_or_null(row["company"]),
            text_or_null(row["date_applied"]),
            static_cast<std::int64_t>(std::trunc(row["since"].real_or_null().value_or(0.0)))});
    }
    return out;
}

} // namespace huntloom::results
