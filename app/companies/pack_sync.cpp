#include "companies/pack_sync.h"

#include "companies/catalog.h"
#include "db/settings.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <map>

namespace huntloom::companies {

namespace {

constexpr const char* GrowthKey = "pack_growth_last";

std::map<std::int64_t, std::int64_t> members_by_pack(db::Connection& conn)
{
    std::map<std::int64_t, std::int64_t> counts;
    for (const db::Row& row :
         db::query("SELECT pack_id, COUNT(*) AS members FROM company_pack_memberships GROUP BY pack_id", {}, conn)) {
        counts[row["pack_id"].as_int()] = row["members"].as_int();
    }
    return counts;
}

nlohmann::ordered_json grown_packs(
    const std::map<std::int64_t, std::int64_t>& before,
    const std::map<std::int64_t, std::int64_t>& after,
    db::Connection& conn)
{
    nlohmann::ordered_json packs = nlohmann::ordered_json::array();
    for (const auto& [pack_id, members] : after) {
        const auto old = before.find(pack_id);
        const std::int64_t added = members - (old == before.end() ? 0 : old->second);
        if (added <= 0) {
            continue;
        }
        if (auto row = db::query_one("SELECT key, name FROM packs WHERE id = ?", {pack_id}, conn)) {
            packs.push_back({{"key", (*row)["key"].to_text()}, {"name", (*row)["name"].to_text()}, {"added", added}});
        }
    }
    return packs;
}

} // namespace

nlohmann::ordered_json sync_active_packs(db::Connection& conn, const std::vector<PackFile>& packs)
{
    return db::transaction(conn, [&] {
        const auto before = members_by_pack(conn);
        const CatalogSyncCounts counts = sync_full_catalog(conn, packs);
        nlohmann::ordered_json growth{
            {"added", counts.companies_added},
            {"memberships_added", counts.memberships_added},
            {"aliases_added", counts.aliases_added},
            {"packs", grown_packs(before, members_by_pack(conn), conn)}};
        db::set_setting(GrowthKey, growth, conn);
        log::info(
            "huntloom.packs",
            "full bundled catalog synchronized: added={} memberships_added={} aliases_added={}",
            counts.companies_added,
            counts.memberships_added,
            counts.aliases_added);
        return growth;
    });
}

nlohmann::json last_growth(db::OptionalConnection conn)
{
    nlohmann::json growth = db::get_setting(GrowthKey, conn);
    if (!growth.is_object()) {
        return {{"added", 0}, {"packs", nlohmann::json::array()}};
    }
    return growth;
}

} // namespace huntloom::companies
