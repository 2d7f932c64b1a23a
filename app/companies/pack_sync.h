#pragma once

// The start-up sync of the built-in catalog: new companies, memberships and aliases of the bundled
// packs are written into the database, and what grew is kept in the `pack_growth_last` setting for
// the user interface. Nothing is ever deleted.

#include "companies/pack_files.h"
#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace huntloom::companies {

// Runs the catalog sync in one transaction and stores and answers the growth record: `added`,
// `memberships_added`, `aliases_added` and `packs` (`key`, `name` and `added` of each pack that
// gained members). Throws on a database failure; the caller goes on starting.
nlohmann::ordered_json sync_active_packs(db::Connection& conn, const std::vector<PackFile>& packs = loaded_packs());

// The growth record of the last sync; `{added: 0, packs: []}` when none is stored.
[[nodiscard]] nlohmann::json last_growth(db::OptionalConnection conn = {});

} // namespace huntloom::companies
