/*
 * Suggests pack-file entries near a company and adds a chosen one. `similar_companies` finds the
 * company's pack: first its stored pack link, then its name in any pack's company list. It pools
 * that pack's companies and extras; without a pack it pools every company of files sharing a
 * category with an installed pack. It then drops names already in the catalog, and repeats.
 * `add_similar` looks a name up in one pack and inserts that entry as a confirmed, individually
 * included company. Pool pointers point into the caller's `packs`, which must outlive each call.
 */
#include "companies/similar.h"

#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <set>

namespace huntloom::companies {

namespace {

// The suggestion loop stops as soon as this many entries are collected.
constexpr std::size_t MaxSuggestions = 6;

// The stored `pack_id` is used only when that pack's key matches a loaded file. The fallback
// compares normalised names against companies lists only, not extras, and the first file in vector
// order wins.
const PackFile* pack_of_company(
    const db::Row& company, const std::string& key, const std::vector<PackFile>& packs, db::Connection& conn)
{
    if (auto pack_id = company["pack_id"].int_or_null()) {
        if (auto row = db::query_one("SELECT key FROM packs WHERE id = ?", {*pack_id}, conn)) {
            if (const PackFile* pack = find_pack(packs, row->at(0).to_text())) {
                return pack;
            }
        }
    }
    for (const auto& pack : packs) {
        for (const auto& entry : pack.companies) {
            if (text::normalize_name(entry.name) == key) {
                return &pack;
            }
        }
    }
    return nullptr;
}

// Collects the categories of installed packs (rows in `packs` whose key matches a loaded file). It
// then pools the companies, not extras, of every file in those categories. The result is empty
// when no installed pack has a category.
std::vector<std::pair<const PackEntry*, const PackFile*>>
pool_without_pack(const std::vector<PackFile>& packs, db::Connection& conn)
{
    std::set<std::string> categories;
    for (const auto& row : db::query("SELECT key FROM packs", {}, conn)) {
        // Skipping empty categories keeps an uncategorised installed pack from pulling in every
        // other uncategorised file.
        if (const PackFile* pack = find_pack(packs, row.at(0).to_text()); pack && !pack->category.empty()) {
            categories.insert(pack->category);
        }
    }
    std::vector<std::pair<const PackEntry*, const PackFile*>> pool;
    for (const auto& pack : packs) {
        if (categories.count(pack.category) > 0) {
            for (const auto& entry : pack.companies) {
                pool.emplace_back(&entry, &pack);
            }
        }
    }
    return pool;
}

// Searches companies, then extras; the first entry whose normalised name equals `key` wins.
const PackEntry* entry_named(const PackFile& pack, const std::string& key)
{
    for (const auto* list : {&pack.companies, &pack.extras}) {
        for (const auto& entry : *list) {
            if (text::normalize_name(entry.name) == key) {
                return &entry;
            }
        }
    }
    return nullptr;
}

} // namespace

SimilarCompanies similar_companies(std::int64_t company_id, db::Connection& conn, const std::vector<PackFile>& packs)
{
    // An unknown id gives an empty result: no suggestions and an empty pack name.
    auto company = db::query_one("SELECT * FROM companies WHERE id = ?", {company_id}, conn);
    if (!company) {
        return {};
    }
    const PackFile* pack = pack_of_company(*company, (*company)["normalized_name"].to_text(), packs, conn);
    std::vector<std::pair<const PackEntry*, const PackFile*>> pool;
    if (pack) {
        for (const auto* list : {&pack->companies, &pack->extras}) {
            for (const auto& entry : *list) {
                pool.emplace_back(&entry, pack);
            }
        }
    } else {
        pool = pool_without_pack(packs, conn);
    }
    // Every normalised name already in the catalog. Suggestions with one of these keys are
    // skipped.
    std::set<std::string> held;
    for (const auto& row : db::query("SELECT normalized_name FROM companies", {}, conn)) {
        held.insert(row.at(0).to_text());
    }
    SimilarCompanies similar;
    similar.pack_name = pack ? pack->name : "";
    std::set<std::string> seen;
    for (const auto& [entry, from] : pool) {
        std::string key = text::normalize_name(entry->name);
        // `seen` removes entries listed twice, across lists or packs. The first occurrence wins,
        // so a company entry beats an extra with the same name.
        if (key.empty() || held.count(key) > 0 || !seen.insert(key).second) {
            continue;
        }
        similar.suggestions.push_back({entry->name, entry->career_url, entry->ats_source, from->key});
        if (similar.suggestions.size() == MaxSuggestions) {
            break;
        }
    }
    return similar;
}

// The name must match an entry of that one pack after normalisation. The entry's own name, URL and
// source are stored, not the caller's text.
Result<bool>
add_similar(std::string_view name, std::string_view pack_key, db::Connection& conn, const std::vector<PackFile>& packs)
{
    const PackFile* pack = find_pack(packs, pack_key);
    if (!pack) {
        return fail(ErrorKind::refused, "unknown_pack");
    }
    std::string key = text::normalize_name(name);
    // A name that normalises to empty is refused as not_in_pack without searching.
    const PackEntry* entry = key.empty() ? nullptr : entry_named(*pack, key);
    if (!entry) {
        return fail(ErrorKind::refused, "not_in_pack");
    }
    // One transaction, so the company, its include override and its confirmed URL land together or
    // not at all.
    bool added = db::transaction(conn, [&] {
        std::string clean_name(util::trim(entry->name));
        std::string url(util::trim(entry->career_url));
        std::string ats(util::trim(entry->ats_source));
        // When the insert is ignored, `changes` is 0 and `last_insert_id` still holds an earlier
        // insert's id. That is why `changes` is tested before the id is used.
        auto outcome = db::write(
            "INSERT OR IGNORE INTO companies (name, normalized_name, career_url, ats_source, url_status, url_confirmed)"
            " VALUES (?, ?, ?, ?, 'confident', 1)",
            {clean_name,
             text::normalize_name(clean_name),
             url.empty() ? db::Value() : db::Value(url),
             ats.empty() ? db::Value() : db::Value(ats)},
            conn);
        if (outcome.changes == 0) {
            return false;
        }
        // An explicit include keeps the company in scans whatever packs it later joins.
        db::execute(
            "INSERT OR REPLACE INTO company_search_overrides (company_id, state, updated_at)"
            " VALUES (?, 'include', datetime('now'))",
            {outcome.last_insert_id},
            conn);
        // Recorded only when the entry has a URL. REPLACE overwrites any earlier confirmation for
        // the same normalised name.
        if (!url.empty()) {
            db::execute(
                "INSERT OR REPLACE INTO confirmed_urls (normalized_name, career_url, ats_source, origin, confirmed_at)"
                " VALUES (?, ?, ?, 'user', datetime('now'))",
                {text::normalize_name(clean_name), url, ats.empty() ? db::Value() : db::Value(ats)},
                conn);
        }
        return true;
    });
    // False means the company was already held, and nothing was written.
    return added;
}

} // namespace huntloom::companies
