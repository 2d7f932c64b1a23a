#pragma once

// Companies like a given one, offered from the catalog's pack files, and adding one of them.

#include "companies/pack_files.h"
#include "db/database.h"
#include "util/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

struct Suggestion
{
    std::string name;
    std::string career_url;
    std::string ats_source;
    std::string pack_key;
};

struct SimilarCompanies
{
    std::vector<Suggestion> suggestions;
    std::string pack_name; // the company's pack, empty without one
};

// At most 6 entries of the company's pack (companies, then extras) or, without one, of the packs
// sharing a category with the installed packs; companies already held are left out.
[[nodiscard]] SimilarCompanies
similar_companies(std::int64_t company_id, db::Connection& conn, const std::vector<PackFile>& packs);

// Whether the company was added (false when it is already held). Refused with "unknown_pack" or
// "not_in_pack". One transaction.
[[nodiscard]] Result<bool>
add_similar(std::string_view name, std::string_view pack_key, db::Connection& conn, const std::vector<PackFile>& packs);

} // namespace huntloom::companies
