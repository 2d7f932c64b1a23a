/*
 * Reads, upserts and deletes rows of confirmed_urls keyed by the normalized company name, with one
 * statement each through the db helpers. The upsert's ON CONFLICT target needs normalized_name to
 * be unique in the table. An empty ats_source is stored as NULL and read back as text, and the
 * timestamp comes from SQLite's datetime('now').
 */
#include "engine/discovery/confirmed_cache.h"

namespace huntloom::discovery {

std::optional<ConfirmedUrl> cached_confirmed(std::string_view normalized_name, db::Connection& conn)
{
    if (normalized_name.empty()) {
        return std::nullopt;
    }
    auto row = db::query_one(
        "SELECT career_url, ats_source, origin FROM confirmed_urls WHERE normalized_name = ?", {normalized_name}, conn);
    if (!row) {
        return std::nullopt;
    }
    // An empty or NULL origin is read as "user", so such a row counts as pinned.
    std::string origin = (*row)["origin"].to_text();
    return ConfirmedUrl{
        .career_url = (*row)["career_url"].to_text(),
        .ats_source = (*row)["ats_source"].to_text(),
        .origin = origin.empty() ? std::string(OriginUser) : origin,
    };
}

bool cache_confirmed(
    std::string_view normalized_name,
    std::string_view career_url,
    std::string_view ats_source,
    std::string_view origin,
    db::Connection& conn)
{
    // Any origin other than the two constants is refused before the database is touched.
    if (normalized_name.empty() || career_url.empty() || (origin != OriginUser && origin != OriginAuto)) {
        return false;
    }
    // The WHERE of the update keeps a pinned row: only another user confirmation replaces it.
    auto outcome = db::write(
        "INSERT INTO confirmed_urls (normalized_name, career_url, ats_source, origin, confirmed_at)"
        " VALUES (?, ?, ?, ?, datetime('now'))"
        " ON CONFLICT(normalized_name) DO UPDATE SET career_url = excluded.career_url,"
        " ats_source = excluded.ats_source, origin = excluded.origin, confirmed_at = excluded.confirmed_at"
        " WHERE confirmed_urls.origin = 'auto' OR excluded.origin = 'user'",
        {normalized_name, career_url, ats_source.empty() ? db::Value(nullptr) : db::Value(ats_source), origin},
        conn);
    // When the conflict clause's WHERE rejects an "auto" write over a "user" row, no row changes,
    // so the result is false.
    return outcome.changes > 0;
}

bool forget_auto_confirmed(std::string_view normalized_name, db::Connection& conn)
{
    if (normalized_name.empty()) {
        return false;
    }
    // The origin test in the WHERE means a user-confirmed row is never deleted here.
    return db::execute(
               "DELETE FROM confirmed_urls WHERE normalized_name = ? AND origin = 'auto'", {normalized_name}, conn) > 0;
}

} // namespace huntloom::discovery
