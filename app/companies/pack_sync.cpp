/*
 * Runs the full catalog sync in one transaction and measures, per pack, how many memberships it
 * gained by counting before and after. The totals and per-pack gains are stored as JSON under one
 * setting, and `last_growth` reads that setting back with a default.
 */
#include "companies/pack_sync.h"

#include "companies/catalog.h"
#include "db/settings.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <map>

namespace huntloom::companies {

namespace {

// The single setting both written by `sync_active_packs` and read by `last_growth`.
constexpr const char* GrowthKey = "pack_growth_last";

// Packs with no memberships get no entry, which `grown_packs` treats as zero.
std::map<std::int64_t, std::int64_t> members_by_pack(db::Connection& conn)
{
    std::map<std::int64_t, std::int64_t> counts;
    for (const db::Row& row :
         db::query("SELECT pack_id, COUNT(*) AS members FROM company_pack_memberships GROUP BY pack_id", {}, conn)) {
        counts[row["pack_id"].as_int()] = row["members"].as_int();
    }
    return counts;
}

// A missing earlier count counts as 0: before {3: 10}, after {3: 14, 7: 2} gives pack 3 +4 and
// pack 7 +2. Packs that did not grow, or whose row is gone, are left out, and the map order makes
// the result ascend by pack id.
std::vector<GrownPack> grown_packs(
    const std::map<std::int64_t, std::int64_t>& before,
    const std::map<std::int64_t, std::int64_t>& after,
    db::Connection& conn)
{
    std::vector<GrownPack> packs;
    for (const auto& [pack_id, members] : after) {
        const auto old = before.find(pack_id);
        const std::int64_t added = members - (old == before.end() ? 0 : old->second);
        if (added <= 0) {
            continue;
        }
        if (auto row = db::query_one("SELECT key, name FROM packs WHERE id = ?", {pack_id}, conn)) {
            packs.push_back({(*row)["key"].to_text(), (*row)["name"].to_text(), added});
        }
    }
    return packs;
}

// The stored form of the growth record, which the start-up answer hands on as it is.
nlohmann::ordered_json stored_growth(const PackGrowth& growth)
{
    nlohmann::ordered_json packs = nlohmann::ordered_json::array();
    for (const GrownPack& pack : growth.packs) {
        packs.push_back({{"key", pack.key}, {"name", pack.name}, {"added", pack.added}});
    }
    return {
        {"added", growth.added},
        {"memberships_added", growth.memberships_added},
        {"aliases_added", growth.aliases_added},
        {"packs", std::move(packs)}};
}

} // namespace

PackGrowth sync_active_packs(db::Connection& conn, const std::vector<PackFile>& packs)
{
    return db::transaction(conn, [&] {
        // Both counts are taken inside the same transaction as the sync, so the difference
        // reflects this sync's inserts.
        const auto before = members_by_pack(conn);
        const CatalogSyncCounts counts = sync_full_catalog(conn, packs);
        PackGrowth growth{
            counts.companies_added,
            counts.memberships_added,
            counts.aliases_added,
            grown_packs(before, members_by_pack(conn), conn)};
        // Overwrites the previous record on every run, so a sync that added nothing stores zero
        // totals and an empty pack list.
        db::set_setting(GrowthKey, stored_growth(growth), conn);
        log::info(
            "huntloom.packs",
            "full bundled catalog synchronized: added={} memberships_added={} aliases_added={}",
            counts.companies_added,
            counts.memberships_added,
            counts.aliases_added);
        return growth;
    });
}

nlohmann::json last_growth(db::Connection& conn)
{
    nlohmann::json growth = db::get_setting(GrowthKey, conn);
    // Any non-object value, including no stored value, gives the zero default rather than an
    // error.
    if (!growth.is_object()) {
        return {{"added", 0}, {"packs", nlohmann::json::array()}};
    }
    return growth;
}

} // namespace huntloom::companies
