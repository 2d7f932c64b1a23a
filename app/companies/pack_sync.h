#pragma once

// The start-up sync of the built-in catalog: new companies, memberships and aliases of the bundled
// packs are written into the database, and what grew is kept in the `pack_growth_last` setting for
// the user interface. Nothing is ever deleted.

#include "companies/pack_files.h"
#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace huntloom::companies {

struct GrownPack
{
    std::string key;
    std::string name;
    std::int64_t added = 0; // members it gained
};

struct PackGrowth
{
    std::int64_t added = 0; // companies
    std::int64_t memberships_added = 0;
    std::int64_t aliases_added = 0;
    std::vector<GrownPack> packs; // by pack id
};

// Runs the catalog sync in one transaction, stores the growth record (`added`,
// `memberships_added`, `aliases_added` and `packs`, each with `key`, `name` and `added`) and
// returns it. Throws on a database failure; the caller goes on starting.
PackGrowth sync_active_packs(db::Connection& conn, const std::vector<PackFile>& packs);

// The growth record of the last sync; `{added: 0, packs: []}` when none is stored.
[[nodiscard]] nlohmann::json last_growth(db::Connection& conn);

} // namespace huntloom::companies
