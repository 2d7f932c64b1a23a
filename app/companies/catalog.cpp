/*
 * Writes the bundled catalog into the database. sync_full_catalog opens one transaction and passes
 * each pack that is not keyed to sync_pack, which makes sure the `packs` row exists. For each
 * company entry with a non-empty normalised key, sync_pack then makes sure the company exists and
 * records its confirmed address, its pack membership and its aliases. Existing rows only have
 * their gaps filled, and every other write is an insert that is ignored or merged on conflict, so
 * a repeated run adds nothing. The three counters of one CatalogSyncCounts are shared across all
 * packs by reference.
 */
#include "companies/catalog.h"

#include "companies/source_detection.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace huntloom::companies {

namespace {

// Every entry has four slots; shorter lists are padded with empty views, which curated_aliases
// skips.
struct CuratedAliases
{
    std::string_view normalized_name;
    std::array<std::string_view, 4> aliases;
};

// Keys are compared exactly with the key sync_pack derives through text::normalize_name, so they
// must be written in that normalised form.
constexpr std::array<CuratedAliases, 4> Curated = {{
    {"jpmorgan chase", {"JP Morgan", "JPMorgan", "JPMorgan Chase", "JPMC"}},
    {"international business machines", {"IBM", "", "", ""}},
    {"pricewaterhousecoopers", {"PwC", "PWC", "", ""}},
    {"ernst young", {"EY", "", "", ""}},
}};

// An existing row gets its name refreshed and its kind forced to 'bundled', but its version and
// `active` flag are left alone. A new row starts inactive (active 0), so whether a pack is active
// stays the user's choice.
std::int64_t ensure_pack_row(const PackFile& pack, db::Connection& conn)
{
    auto row = db::query_one("SELECT id FROM packs WHERE key = ?", {pack.key}, conn);
    if (row) {
        db::execute("UPDATE packs SET name = ?, kind = 'bundled' WHERE id = ?", {pack.name, row->at(0)}, conn);
        return row->at(0).as_int();
    }
    return db::write(
               "INSERT INTO packs (key, name, version, active, kind) VALUES (?, ?, ?, 0, 'bundled')",
               {pack.key, pack.name, pack.version},
               conn)
        .last_insert_id;
}

// The company of that key, created from the entry when missing; gaps in an existing row are
// filled, never overwritten. Returns the id and whether it was created.
std::pair<std::int64_t, bool>
ensure_company(const PackEntry& entry, const std::string& key, const std::string& sectors, db::Connection& conn)
{
    // The lookup is by normalised name, so two entries whose names normalise alike share one
    // company row.
    auto row = db::query_one("SELECT id FROM companies WHERE normalized_name = ?", {key}, conn);
    if (row) {
        std::int64_t id = row->at(0).as_int();
        // Each CASE keeps any non-empty stored value, and sector_tags is replaced only while it is
        // exactly '[]'. An empty entry value binds NULL.
        db::execute(
            "UPDATE companies SET"
            " career_url = CASE WHEN career_url IS NULL OR career_url = '' THEN ? ELSE career_url END,"
            " ats_source = CASE WHEN ats_source IS NULL OR ats_source = '' THEN ? ELSE ats_source END,"
            " sector_tags = CASE WHEN sector_tags = '[]' THEN ? ELSE sector_tags END"
            " WHERE id = ?",
            {entry.career_url.empty() ? db::Value() : db::Value(entry.career_url),
             entry.ats_source.empty() ? db::Value() : db::Value(entry.ats_source),
             sectors,
             id},
            conn);
        return {id, false};
    }
    // A company created from the catalog starts with its address marked 'confident' and confirmed.
    auto id = db::write(
                  "INSERT INTO companies (name, normalized_name, career_url, ats_source, url_status, url_confirmed,"
                  " sector_tags) VALUES (?, ?, ?, ?, 'confident', 1, ?)",
                  {text::normalize_whitespace(entry.name),
                   key,
                   entry.career_url.empty() ? db::Value() : db::Value(entry.career_url),
                   entry.ats_source.empty() ? db::Value() : db::Value(entry.ats_source),
                   sectors},
                  conn)
                  .last_insert_id;
    return {id, true};
}

// Gathers the entry's own aliases, the curated ones for its key and, when it has an address, its
// host as a "domain" alias. Trimmed blanks are skipped. INSERT OR IGNORE reports 0 changes for an
// alias the table refuses as a duplicate, so the sum counts only new rows.
std::int64_t add_aliases(std::int64_t company_id, const PackEntry& entry, const std::string& key, db::Connection& conn)
{
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const auto& alias : entry.aliases) {
        aliases.emplace_back(alias, "alias");
    }
    for (const auto& alias : curated_aliases(key)) {
        aliases.emplace_back(alias, "alias");
    }
    if (!entry.career_url.empty()) {
        aliases.emplace_back(domain_alias(entry.career_url), "domain");
    }
    std::int64_t added = 0;
    for (const auto& [alias, kind] : aliases) {
        std::string clean(util::trim(alias));
        if (clean.empty()) {
            continue;
        }
        added += db::write(
                     "INSERT OR IGNORE INTO company_aliases (company_id, alias, normalized_alias, kind)"
                     " VALUES (?, ?, ?, ?)",
                     {company_id, clean, text::normalize_name(clean), kind},
                     conn)
                     .changes;
    }
    return added;
}

void sync_pack(const PackFile& pack, db::Connection& conn, CatalogSyncCounts& counts)
{
    std::int64_t pack_id = ensure_pack_row(pack, conn);
    // Serialised once per pack and given to every company in it.
    std::string sectors = nlohmann::json(pack.sectors).dump();
    for (const auto& entry : pack.companies) {
        std::string key = text::normalize_name(entry.name);
        // A name that normalises to empty text has no key and is skipped entirely.
        if (key.empty()) {
            continue;
        }
        auto [company_id, created] = ensure_company(entry, key, sectors, conn);
        counts.companies_added += created ? 1 : 0;
        if (!entry.career_url.empty()) {
            // On a name that already has a confirmed address only `origin` changes; the stored
            // address and source stay as they were.
            db::execute(
                "INSERT INTO confirmed_urls (normalized_name, career_url, ats_source, origin) VALUES (?, ?, ?, 'user')"
                " ON CONFLICT (normalized_name) DO UPDATE SET origin = 'user'",
                {key, entry.career_url, entry.ats_source.empty() ? db::Value() : db::Value(entry.ats_source)},
                conn);
        }
        // Counts 0 for a membership that already exists, so a re-run adds nothing here.
        counts.memberships_added +=
            db::write(
                "INSERT OR IGNORE INTO company_pack_memberships (company_id, pack_id) VALUES (?, ?)",
                {company_id, pack_id},
                conn)
                .changes;
        counts.aliases_added += add_aliases(company_id, entry, key, conn);
    }
}

} // namespace

// Example: "pricewaterhousecoopers" yields {"PwC", "PWC"} in table order; a name not in the table
// yields an empty vector.
std::vector<std::string> curated_aliases(std::string_view normalized_name)
{
    std::vector<std::string> out;
    for (const auto& curated : Curated) {
        if (curated.normalized_name == normalized_name) {
            for (auto alias : curated.aliases) {
                if (!alias.empty()) {
                    out.emplace_back(alias);
                }
            }
        }
    }
    return out;
}

std::string domain_alias(std::string_view career_url)
{
    std::string host = hostname(career_url);
    if (auto end = host.find_first_of("/:"); end != std::string::npos) {
        host = host.substr(0, end);
    }
    if (host.rfind("www.", 0) == 0) {
        host = host.substr(4);
    }
    return host;
}

CatalogSyncCounts sync_full_catalog(db::Connection& conn, const std::vector<PackFile>& packs)
{
    CatalogSyncCounts counts;
    db::transaction(conn, [&] {
        for (const auto& pack : packs) {
            // Keyed packs are skipped and contribute nothing to the counts.
            if (!pack.keyed) {
                sync_pack(pack, conn, counts);
            }
        }
    });
    return counts;
}

} // namespace huntloom::companies
