#pragma once

// The user's changes to the company list: adding by name, importing addresses and CSV, renaming,
// stars, deletion, search-state overrides, bulk actions and collections. Writes that name a
// company (or collection) the database does not hold skip it instead of failing the request.

#include "db/database.h"
#include "util/error.h"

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
// any entry is refused. The error is `invalid`, its reason "string_too_long" or the address
// policy's code, and its field the body field: "names", "name", "career_url", "urls" or "csv".
struct EntryProblem
{
    std::size_t line = 0; // 1-based line of "names" and "urls", record of "csv"; 0 for a single value
    Error error;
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
// company is unknown (nothing written). One transaction.
bool write_search_state(std::int64_t company_id, std::string_view state, db::Connection& conn);

// include, exclude, inherit, favorite, unfavorite or collection over the distinct positive ids in
// ascending order; returns how many ids were handled (unknown ids are skipped). One transaction.
std::int64_t bulk_action(
    const std::vector<std::int64_t>& company_ids,
    std::string_view action,
    std::optional<std::int64_t> collection_id,
    db::Connection& conn);

// A `company_collections` row, its columns in the table's order, and how many companies it holds.
struct Collection
{
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    bool is_custom_pack = false;
    std::string created_at;
    std::string updated_at;
    std::int64_t company_count = 0;
};
// Every collection, by name without regard to case.
[[nodiscard]] std::vector<Collection> list_collections(db::Connection& conn);

struct NewCollection
{
    std::int64_t id = 0;
    std::string name; // as stored
};
// Refused ("empty_name") for a name that is empty after white-space clean-up.
Result<NewCollection> create_collection(std::string_view name, std::string_view description, db::Connection& conn);
// Adds each distinct known company once; an unknown collection adds nothing. Returns how many were
// added. One transaction.
std::int64_t
add_to_collection(std::int64_t collection_id, const std::vector<std::int64_t>& company_ids, db::Connection& conn);

struct UrlPreview
{
    std::string url;             // the canonical form saving would store
    std::string detected_source; // a connector's name, or "website" for a careers page of its own
    std::string state = "needs_review";
    std::string message;
};
// A look at an address before it is saved; nothing is fetched or stored. Refused ("invalid_url")
// for an address without an http(s) scheme or a host, and for one saving would refuse (a private or
// local literal address).
[[nodiscard]] Result<UrlPreview> url_preview(std::string_view url);

} // namespace huntloom::companies
