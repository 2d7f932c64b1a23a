#pragma once

// The wire forms of the company records, the search-scope summary and the pack records, shared by
// the companies and packs routers.

#include "companies/packs.h"
#include "companies/records.h"
#include "companies/search_scope.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const companies::ScopeSummary& summary);

// The list carries only the list's columns of the row; the detail and the catalog search every
// column.
enum class CompanyForm
{
    list,
    full
};
[[nodiscard]] nlohmann::ordered_json to_json(const companies::CompanyRecord& record, CompanyForm form);

// `{companies, count, summary}`.
[[nodiscard]] nlohmann::ordered_json to_json(const companies::CompanyList& list);
// `{companies, count, offset}`, each company with its `match_reason` and `search_score`.
[[nodiscard]] nlohmann::ordered_json to_json(const companies::CatalogPage& page);

// A pack with a row in its columns' order, then what the screens add; a keyed pack file without a
// row in the order of its own record.
[[nodiscard]] nlohmann::ordered_json to_json(const companies::PackRecord& pack);

} // namespace huntloom::api
