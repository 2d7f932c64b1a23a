#pragma once

// Companies like a given one, offered from the catalog's pack files, and adding one of them.

#include "companies/pack_files.h"
#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace huntloom::companies {

// `{suggestions, pack_name}`: at most 6 entries of the company's pack (companies, then extras) or,
// without one, of the packs sharing a category with the installed packs; companies already held
// are left out.
[[nodiscard]] nlohmann::ordered_json
similar_companies(std::int64_t company_id, db::Connection& conn, const std::vector<PackFile>& packs = loaded_packs());

// `{ok: true, added}`, or `{ok: false, reason}` with "unknown_pack" or "not_in_pack". One transaction.
nlohmann::ordered_json add_similar(
    std::string_view name,
    std::string_view pack_key,
    db::Connection& conn,
    const std::vector<PackFile>& packs = loaded_packs());

} // namespace huntloom::companies
