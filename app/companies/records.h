#pragma once

// The company record of the list, catalog search and detail answers, and the catalog search.
// Records are enriched from whole-table reads (memberships, aliases, health, match counts,
// overrides), never from queries per company.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::companies {

// The label of a `url_status` value.
[[nodiscard]] std::string_view status_label(const std::optional<std::string>& url_status);
// The label of a company from its last check: a company added with the catalog's "confident" and
// never checked since (no `last_checked`) is "Not checked yet", not "Found jobs".
[[nodiscard]] std::string_view
status_label(const std::optional<std::string>& url_status, const std::optional<std::string>& last_checked);

// GET /api/companies: `companies` (favourites first, then by name), `count`, `summary`.
[[nodiscard]] nlohmann::ordered_json list_companies(db::Connection& conn);

// The detail record of one company, or nullopt for an unknown id.
[[nodiscard]] std::optional<nlohmann::ordered_json> company_detail(std::int64_t company_id, db::Connection& conn);

struct CatalogQuery
{
    std::string q;
    std::string state = "all";
    std::optional<std::string> pack;
    std::optional<std::string> sector;
    std::optional<std::string> health;
    std::optional<bool> favorite;
    std::optional<std::int64_t> collection_id;
    std::int64_t limit = 120;
    std::int64_t offset = 0;
};

// `{companies, count, offset}`: filtered, scored, sorted and paged.
[[nodiscard]] nlohmann::ordered_json catalog_search(const CatalogQuery& query, db::Connection& conn);

// The score of one searchable value against a normalised query (100, 85, 72, or 70 × the
// similarity ratio for queries of at least 4 characters, else 0).
[[nodiscard]] double match_score(std::string_view query, std::string_view value);

} // namespace huntloom::companies
