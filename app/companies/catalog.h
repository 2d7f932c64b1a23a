#pragma once

// Writing the built-in catalog into the database: every pack file that is not keyed gets its
// `packs` row, its companies, memberships, confirmed addresses and aliases. Nothing is ever deleted
// or overwritten that the user may have chosen; a second run adds nothing.

#include "companies/pack_files.h"
#include "db/database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace huntloom::companies {

struct CatalogSyncCounts
{
    std::int64_t companies_added = 0;
    std::int64_t memberships_added = 0;
    std::int64_t aliases_added = 0;
};

// One transaction.
CatalogSyncCounts sync_full_catalog(db::Connection& conn, const std::vector<PackFile>& packs);

// The curated aliases of a normalised company name (empty for most names).
[[nodiscard]] std::vector<std::string> curated_aliases(std::string_view normalized_name);

// The host of an address as an alias: lower-cased, a leading "www." removed.
[[nodiscard]] std::string domain_alias(std::string_view career_url);

} // namespace huntloom::companies
