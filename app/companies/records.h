#pragma once

// The company record of the list, catalog search and detail answers, and the catalog search.
// Records are enriched from whole-table reads (memberships, aliases, health, match counts,
// overrides), never from queries per company.

#include "companies/search_scope.h"
#include "db/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

// The label of a `url_status` value.
[[nodiscard]] std::string_view status_label(const std::optional<std::string>& url_status);
// The label of a company from its last check: a company added with the catalog's "confident" and
// never checked since (no `last_checked`) is "Not checked yet", not "Found jobs".
[[nodiscard]] std::string_view
status_label(const std::optional<std::string>& url_status, const std::optional<std::string>& last_checked);

// A `companies` row, its columns in the table's order.
struct CompanyRow
{
    std::int64_t id = 0;
    std::string name;
    std::string normalized_name;
    std::optional<std::string> career_url;
    std::optional<std::string> ats_source;
    // As stored: the checks write "confident", "needs_review", "not_found", "blocked",
    // "unreadable" or "error", but older databases hold other values, which read as unchecked.
    std::optional<std::string> url_status;
    bool url_confirmed = false;
    std::optional<std::string> last_checked;
    std::optional<std::int64_t> pack_id;
    std::optional<std::string> created_at;
    bool name_locked = false;
    bool needs_attention = false;
    bool favorite = false;
    std::string sector_tags = "[]"; // a JSON list of texts, as stored
    std::optional<std::string> location_evidence;
    std::optional<std::int64_t> discovery_candidate_id;
};

// A `company_source_health` row, its columns in the table's order.
struct SourceHealth
{
    std::int64_t company_id = 0;
    std::string state;
    std::optional<std::string> reason_code;
    std::optional<std::string> current_url;
    std::optional<std::string> final_url;
    std::optional<std::int64_t> http_status;
    std::optional<std::string> detected_source;
    std::optional<std::int64_t> postings_found;
    std::int64_t failure_streak = 0;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_checked_at;
    std::optional<std::string> manually_verified_at;
    std::optional<std::string> next_check_at;
    std::optional<std::string> confidence;
    std::string updated_at;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> content_hash;
};

struct CompanyAlias
{
    std::string alias;
    std::string kind; // "alias", "domain", …
};

struct PackMembership
{
    std::int64_t id = 0;
    std::string key;
    std::string name;
    bool active = false;
};

struct CompanyRecord
{
    CompanyRow row;
    std::optional<std::string> pack_name; // the older single pack link
    std::string status_label;
    std::string source_label;
    EffectiveState effective_state = EffectiveState::not_searched;
    bool searched = false;
    std::vector<std::string> contributing_packs;  // names of its active packs
    std::vector<PackMembership> pack_memberships; // by pack name
    std::vector<CompanyAlias> aliases;            // by alias, then kind
    std::optional<SourceHealth> source_health;
    std::int64_t recent_match_count = 0;
    std::optional<std::string> last_match_at;
};

struct CompanyList
{
    std::vector<CompanyRecord> companies; // favourites first, then by name
    ScopeSummary summary;
};

// Every company for the list.
[[nodiscard]] CompanyList list_companies(db::Connection& conn);

// The detail record of one company, or nullopt for an unknown id.
[[nodiscard]] std::optional<CompanyRecord> company_detail(std::int64_t company_id, db::Connection& conn);

struct CatalogQuery
{
    std::string q;
    std::string state = "all"; // "all" or an effective state's name
    std::optional<std::string> pack;
    std::optional<std::string> sector;
    std::optional<std::string> health;
    std::optional<bool> favorite;
    std::optional<std::int64_t> collection_id;
    std::int64_t limit = 120;
    std::int64_t offset = 0;
};

struct CatalogHit
{
    CompanyRecord company;
    std::string match_reason; // "catalog" without a query, else the kind of value that matched best
    double search_score = 0;
};

struct CatalogPage
{
    std::vector<CatalogHit> companies;
    std::size_t count = 0; // every hit, before paging
    std::int64_t offset = 0;
};

// Filtered, scored, sorted and paged.
[[nodiscard]] CatalogPage catalog_search(const CatalogQuery& query, db::Connection& conn);

// The score of one searchable value against a normalised query (100, 85, 72, or 70 × the
// similarity ratio for queries of at least 4 characters, else 0).
[[nodiscard]] double match_score(std::string_view query, std::string_view value);

} // namespace huntloom::companies
