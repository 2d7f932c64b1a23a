#pragma once

// The user's changes to the company list: adding by name, importing addresses and CSV, renaming,
// stars, deletion, search-state overrides, bulk actions and collections. Writes that name a
// company (or collection) the database does not hold skip it instead of failing the request.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

// The longest company name a user may give, in characters.
inline constexpr std::size_t MaxCompanyNameLength = 200;
// The longest tracking-system name an import row may give.
inline constexpr std::size_t MaxAtsSourceLength = 100;

// A line of the names, an address or an import row that cannot be stored; nothing is written when
// any entry is refused.
struct EntryProblem
{
    std::string field;    // the body field: "names", "career_url", "urls" or "csv"
    std::size_t line = 0; // 1-based line of "names" and "urls", record of "csv"; 0 for a single value
    std::string code;     // "string_too_long" or the address policy's code
    std::string message;

    friend bool operator==(const EntryProblem&, const EntryProblem&) = default;
};
using EntryProblems = std::vector<EntryProblem>;
// A refused request reports its first problems only: enough to fix a file, not one per row of it.
inline constexpr std::size_t MaxEntryProblems = 20;

// A display name derived from an address alone (board slug, else the host without noise labels
// such as "careers" or "www"); empty when the address has no host.
[[nodiscard]] std::string provisional_name(std::string_view url);

// Lines of names (leading dashes, bullets and spaces stripped) plus one named address; returns
// the number of companies inserted. Each inserted company is included in the search. One transaction.
// A name longer than MaxCompanyNameLength or an address that is not a public http(s) address
// refuses the whole request; the addresses stored are in their canonical form.
tl::expected<std::int64_t, EntryProblems>
add_companies(std::string_view names, std::string_view name, std::string_view career_url, db::Connection& conn);

struct ImportCounts
{
    std::int64_t added = 0;
    std::int64_t skipped_duplicates = 0;
    std::int64_t rows_with_warnings = 0;
};
// Addresses one per line, then CSV rows (header with `career_url`, or address, name, system by
// position). One transaction. Rows are checked as add_companies checks its entries, before anything
// is written.
tl::expected<ImportCounts, EntryProblems>
import_companies(std::string_view urls, std::string_view csv, db::Connection& conn);

// The clean name, or nullopt when it is empty. Sets name_locked; the company key never changes.
std::optional<std::string> rename_company(std::int64_t company_id, std::string_view name, db::Connection& conn);

// Sets the star and keeps the company priority in step; false (nothing written) for an unknown id.
bool set_favorite(std::int64_t company_id, bool favorite, db::Connection& conn);

void delete_company(std::int64_t company_id, db::Connection& conn);

// "include" or "exclude" writes the override (replacing any), "inherit" removes it. False when the
// company is unknown (nothing written).
bool write_search_state(std::int64_t company_id, std::string_view state, db::Connection& conn);

// include, exclude, inherit, favorite, unfavorite or collection over the distinct positive ids in
// ascending order; returns how many ids were handled (unknown ids are skipped). One transaction.
std::int64_t bulk_action(
    const std::vector<std::int64_t>& company_ids,
    std::string_view action,
    std::optional<std::int64_t> collection_id,
    db::Connection& conn);

// `{collections}` with `company_count`, by name.
[[nodiscard]] nlohmann::ordered_json list_collections(db::Connection& conn);
// The new collection's id, or nullopt for an empty name.
std::optional<std::int64_t>
create_collection(std::string_view name, std::string_view description, db::Connection& conn);
// Adds each distinct known company once; an unknown collection adds nothing. Returns how many were added.
std::int64_t
add_to_collection(std::int64_t collection_id, const std::vector<std::int64_t>& company_ids, db::Connection& conn);

// POST /api/companies/url-preview; nothing is fetched or stored. A private or local literal
// address is refused as invalid, as an address without a scheme or host is.
[[nodiscard]] nlohmann::ordered_json url_preview(std::string_view url);

} // namespace huntloom::companies
