/*
 * Builds the company records that the list, detail and catalog search screens show. Each entry
 * point reads every companies row (or one by id) and loads an Enrichment holding the pack,
 * membership, alias, health, match and override tables in one pass. It then joins each row to
 * those maps in build_record. Catalog search also filters each record, scores it against the
 * normalised query, sorts the hits and cuts out one page. status_label and match_score are shared
 * helpers that turn a URL status into its screen label and rate a query against a value.
 */
#include "companies/records.h"

#include "companies/similarity.h"
#include "companies/source_detection.h"
#include "engine/text/normalize.h"
#include "util/json.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace huntloom::companies {

namespace {

// Everything a record needs beyond its own row, read with one query per table.
struct Enrichment
{
    // Every pack row by id; the membership lists below point into this map.
    std::map<std::int64_t, PackMembership> packs;
    // Keyed by company id; each list holds that company's packs in pack name order, then pack id
    // order. The pointers stay valid across a move of the Enrichment, which keeps the map's nodes,
    // but a copy would leave them pointing into the source's map.
    std::map<std::int64_t, std::vector<const PackMembership*>> memberships; // by pack name
    // Keyed by company id; each list is in alias order, then kind order.
    std::map<std::int64_t, std::vector<CompanyAlias>> aliases;              // by alias
    std::map<std::int64_t, SourceHealth> health;
    std::map<std::int64_t, std::pair<std::int64_t, std::optional<std::string>>> matches; // count, latest first_seen
    std::map<std::int64_t, std::string> overrides;
};

// Shared by the full scan and by company_detail, which appends a WHERE clause to it.
constexpr std::string_view CompanyColumns =
    "SELECT id, name, normalized_name, career_url, ats_source, url_status, url_confirmed, last_checked, pack_id,"
    " created_at, name_locked, needs_attention, favorite, sector_tags, location_evidence, discovery_candidate_id"
    " FROM companies";

// Nullable integer flags read as false when null, so a row with a null favorite counts as not
// favourite.
CompanyRow company_row(const db::Row& row)
{
    CompanyRow out;
    out.id = row["id"].as_int();
    out.name = row["name"].to_text();
    out.normalized_name = row["normalized_name"].to_text();
    out.career_url = row["career_url"].text_or_null();
    out.ats_source = row["ats_source"].text_or_null();
    out.url_status = row["url_status"].text_or_null();
    out.url_confirmed = row["url_confirmed"].int_or_null().value_or(0) != 0;
    out.last_checked = row["last_checked"].text_or_null();
    out.pack_id = row["pack_id"].int_or_null();
    out.created_at = row["created_at"].text_or_null();
    out.name_locked = row["name_locked"].int_or_null().value_or(0) != 0;
    out.needs_attention = row["needs_attention"].int_or_null().value_or(0) != 0;
    out.favorite = row["favorite"].int_or_null().value_or(0) != 0;
    out.sector_tags = row["sector_tags"].to_text();
    out.location_evidence = row["location_evidence"].text_or_null();
    out.discovery_candidate_id = row["discovery_candidate_id"].int_or_null();
    return out;
}

// A null failure_streak becomes 0; the other nullable columns stay nullopt.
SourceHealth health_row(const db::Row& row)
{
    SourceHealth out;
    out.company_id = row["company_id"].as_int();
    out.state = row["state"].to_text();
    out.reason_code = row["reason_code"].text_or_null();
    out.current_url = row["current_url"].text_or_null();
    out.final_url = row["final_url"].text_or_null();
    out.http_status = row["http_status"].int_or_null();
    out.detected_source = row["detected_source"].text_or_null();
    out.postings_found = row["postings_found"].int_or_null();
    out.failure_streak = row["failure_streak"].int_or_null().value_or(0);
    out.last_success_at = row["last_success_at"].text_or_null();
    out.last_checked_at = row["last_checked_at"].text_or_null();
    out.manually_verified_at = row["manually_verified_at"].text_or_null();
    out.next_check_at = row["next_check_at"].text_or_null();
    out.confidence = row["confidence"].text_or_null();
    out.updated_at = row["updated_at"].to_text();
    out.etag = row["etag"].text_or_null();
    out.last_modified = row["last_modified"].text_or_null();
    out.content_hash = row["content_hash"].text_or_null();
    return out;
}

// Packs are read before memberships because each membership stores a pointer to its pack entry.
// The JOIN only yields memberships whose pack row exists, so the at() lookup always finds it.
Enrichment load_enrichment(db::Connection& conn)
{
    Enrichment e;
    for (const auto& row : db::query("SELECT id, key, name, active FROM packs", {}, conn)) {
        std::int64_t id = row["id"].as_int();
        e.packs[id] = {id, row["key"].to_text(), row["name"].to_text(), row["active"].as_int() != 0};
    }
    for (const auto& row : db::query(
             "SELECT m.company_id, m.pack_id FROM company_pack_memberships m JOIN packs p ON p.id = m.pack_id"
             " ORDER BY p.name, p.id",
             {},
             conn)) {
        e.memberships[row["company_id"].as_int()].push_back(&e.packs.at(row["pack_id"].as_int()));
    }
    for (const auto& row :
         db::query("SELECT company_id, alias, kind FROM company_aliases ORDER BY alias, kind", {}, conn)) {
        e.aliases[row["company_id"].as_int()].push_back({row["alias"].to_text(), row["kind"].to_text()});
    }
    for (const auto& row : db::query(
             "SELECT company_id, state, reason_code, current_url, final_url, http_status, detected_source,"
             " postings_found, failure_streak, last_success_at, last_checked_at, manually_verified_at,"
             " next_check_at, confidence, updated_at, etag, last_modified, content_hash FROM company_source_health",
             {},
             conn)) {
        e.health[row["company_id"].as_int()] = health_row(row);
    }
    for (const auto& row : db::query(
             "SELECT company_id, COUNT(*) AS n, MAX(first_seen) AS latest FROM job_matches GROUP BY company_id",
             {},
             conn)) {
        // Companies with no matches get no entry here, so their records keep their default match
        // count and date.
        e.matches[row["company_id"].as_int()] = {row["n"].as_int(), row["latest"].text_or_null()};
    }
    for (const auto& row : db::query("SELECT company_id, state FROM company_search_overrides", {}, conn)) {
        e.overrides[row["company_id"].as_int()] = row["state"].to_text();
    }
    return e;
}

enum class RecordKind
{
    list,
    search,
    detail
};

// Returns a pointer to the mapped value, or nullptr when the id is absent; it stays valid only
// while the map is unchanged.
template <class Map> const typename Map::mapped_type* lookup(const Map& map, std::int64_t id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

CompanyRecord build_record(CompanyRow row, const Enrichment& e, RecordKind kind)
{
    CompanyRecord record;
    const std::int64_t id = row.id;
    const PackMembership* older_pack = row.pack_id ? lookup(e.packs, *row.pack_id) : nullptr;
    const auto* memberships = lookup(e.memberships, id);
    const auto* override_state = lookup(e.overrides, id);

    record.pack_name = older_pack ? std::optional<std::string>(older_pack->name) : std::nullopt;
    record.status_label = std::string(status_label(row.url_status, row.last_checked));
    // The detail view labels the source by the company's own pack_id pack, or "Added by you" when
    // there is none. List and search views prefer the first membership, which is the
    // alphabetically first pack.
    std::string source = older_pack ? older_pack->name : "Added by you";
    if (kind != RecordKind::detail && memberships && !memberships->empty()) {
        source = memberships->front()->name;
    }
    record.source_label = std::move(source);

    // contributing_packs keeps only active packs, while pack_memberships keeps all of them.
    // effective_state gets both facts: whether the company is in any pack and whether any of those
    // packs is active.
    if (memberships) {
        for (const PackMembership* pack : *memberships) {
            if (pack->active) {
                record.contributing_packs.push_back(pack->name);
            }
            record.pack_memberships.push_back(*pack);
        }
    }
    record.effective_state = effective_state(
        override_state ? std::optional<std::string>(*override_state) : std::nullopt,
        !record.pack_memberships.empty(),
        !record.contributing_packs.empty());
    record.searched = is_searched(record.effective_state);
    if (const auto* aliases = lookup(e.aliases, id)) {
        record.aliases = *aliases;
    }
    if (const auto* health = lookup(e.health, id)) {
        record.source_health = *health;
    }
    if (const auto* matches = lookup(e.matches, id)) {
        record.recent_match_count = matches->first;
        record.last_match_at = matches->second;
    }
    // Moved last because the earlier steps still read the row's fields, such as url_status for the
    // status label.
    record.row = std::move(row);
    return record;
}

std::vector<CompanyRow> companies_in_order(db::Connection& conn)
{
    std::vector<CompanyRow> rows;
    for (const auto& row : db::query(CompanyColumns, {}, conn)) {
        rows.push_back(company_row(row));
    }
    // Casefolded names are computed once per row so the comparator does not refold on every
    // comparison. The sort puts favourites first, then orders by folded name. The stable sort
    // keeps the query's order among equal keys, and the rows are then moved out in sorted order.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys.emplace_back(util::casefold(rows[i].name), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        bool fa = rows[a.second].favorite;
        bool fb = rows[b.second].favorite;
        return fa != fb ? fa : a.first < b.first;
    });
    std::vector<CompanyRow> ordered;
    ordered.reserve(rows.size());
    for (const auto& [key, index] : keys) {
        ordered.push_back(std::move(rows[index]));
    }
    return ordered;
}

// Whatever hostname returns is cut at its first '/' or ':', so a result like
// "jobs.example.com:8443" becomes "jobs.example.com".
std::string host_of(std::string_view career_url)
{
    std::string host = hostname(career_url);
    if (auto end = host.find_first_of("/:"); end != std::string::npos) {
        host = host.substr(0, end);
    }
    return host;
}

bool passes_filters(const CatalogQuery& query, const CompanyRecord& record, const std::set<std::int64_t>* members)
{
    // A state of "all" disables the state filter; any other value must equal the name of the
    // record's effective state.
    if (query.state != "all" && state_name(record.effective_state) != query.state) {
        return false;
    }
    if (query.pack) {
        const auto& packs = record.pack_memberships;
        if (std::none_of(packs.begin(), packs.end(), [&](const PackMembership& p) { return p.key == *query.pack; })) {
            return false;
        }
    }
    // sector_tags is parsed as JSON, and only string elements of an array are compared, without
    // regard to case. When the text does not parse or is not an array, a sector filter rejects the
    // company.
    if (query.sector) {
        auto tags = util::parse_json(record.row.sector_tags);
        std::string wanted = util::casefold(*query.sector);
        bool found = false;
        if (tags && tags->is_array()) {
            for (const auto& tag : *tags) {
                found = found || (tag.is_string() && util::casefold(tag.get<std::string>()) == wanted);
            }
        }
        if (!found) {
            return false;
        }
    }
    // A health filter rejects any company with no health row.
    if (query.health && (!record.source_health || record.source_health->state != *query.health)) {
        return false;
    }
    if (query.favorite && record.row.favorite != *query.favorite) {
        return false;
    }
    // A null members pointer means no collection was asked for.
    return members == nullptr || members->count(record.row.id) > 0;
}

// The best score of the company's searchable values and the kind of the value that gave it.
std::pair<double, std::string> score_company(const std::string& query, const CompanyRecord& record)
{
    // The name goes first and wins ties, because a later value must score strictly higher to
    // replace it. Aliases report their own kind as the reason. If every value scores 0, the result
    // is 0 with the reason "name".
    std::vector<std::pair<std::string, std::string>> values{{record.row.name, "name"}};
    for (const auto& alias : record.aliases) {
        values.emplace_back(alias.alias, alias.kind);
    }
    if (const auto& url = record.row.career_url; url && !url->empty()) {
        values.emplace_back(host_of(*url), "domain");
    }
    for (const auto& pack : record.pack_memberships) {
        values.emplace_back(pack.name, "pack");
    }
    double best = 0;
    std::string reason = "name";
    for (const auto& [value, kind] : values) {
        double score = match_score(query, text::normalize_name(value));
        if (score > best) {
            best = score;
            reason = kind;
        }
    }
    return {best, reason};
}

} // namespace

std::string_view status_label(const std::optional<std::string>& url_status)
{
    // Both "blocked" and "error" map to "Couldn't reach". Any status missing from the table, and a
    // null status, fall through to "Not checked yet".
    static const std::map<std::string, std::string_view, std::less<>> labels = {
        {"confident", "Found jobs"},
        {"needs_review", "Needs review"},
        {"not_found", "No careers page found"},
        {"blocked", "Couldn't reach"},
        {"unreadable", "Couldn't read"},
        {"error", "Couldn't reach"},
        {"unchecked", "Not checked yet"}};
    if (url_status) {
        if (auto it = labels.find(*url_status); it != labels.end()) {
            return it->second;
        }
    }
    return "Not checked yet";
}

std::string_view
status_label(const std::optional<std::string>& url_status, const std::optional<std::string>& last_checked)
{
    // A "confident" status without a last_checked time, or with an empty one, is shown as not
    // checked yet rather than "Found jobs".
    if (url_status == "confident" && (!last_checked || last_checked->empty())) {
        return status_label(std::optional<std::string>("unchecked"));
    }
    return status_label(url_status);
}

// The tiers are exact 100, prefix 85, substring 72, then fuzzy. For example, "acme" scores 85
// against "acme corp". A query of fewer than 4 code points that is not a prefix or substring
// scores 0, so "acm" against "bcme" gets 0. Longer queries get 70 times the similarity ratio.
double match_score(std::string_view query, std::string_view value)
{
    if (value == query) {
        return 100;
    }
    if (value.substr(0, query.size()) == query) {
        return 85;
    }
    if (value.find(query) != std::string_view::npos) {
        return 72;
    }
    if (util::code_point_count(query) < 4) {
        return 0;
    }
    return 70 * similarity_ratio(query, value);
}

CompanyList list_companies(db::Connection& conn)
{
    // A single Enrichment serves every row, so the table reads do not grow with the number of
    // companies.
    Enrichment e = load_enrichment(conn);
    CompanyList list;
    for (auto& row : companies_in_order(conn)) {
        list.companies.push_back(build_record(std::move(row), e, RecordKind::list));
    }
    list.summary = summary(conn);
    return list;
}

std::optional<CompanyRecord> company_detail(std::int64_t company_id, db::Connection& conn)
{
    auto row = db::query_one(std::string(CompanyColumns) + " WHERE id = ?", {company_id}, conn);
    if (!row) {
        return std::nullopt;
    }
    // All enrichment tables are loaded even though only one company is built.
    return build_record(company_row(*row), load_enrichment(conn), RecordKind::detail);
}

CatalogPage catalog_search(const CatalogQuery& query, db::Connection& conn)
{
    Enrichment e = load_enrichment(conn);
    // Stays nullopt when no collection is given. When one is given, it holds that collection's
    // company ids, and an empty collection filters out every company.
    std::optional<std::set<std::int64_t>> members;
    if (query.collection_id) {
        members.emplace();
        for (const auto& row : db::query(
                 "SELECT company_id FROM collection_companies WHERE collection_id = ?", {*query.collection_id}, conn)) {
            members->insert(row.at(0).as_int());
        }
    }
    std::string q = text::normalize_name(query.q);
    struct Found
    {
        std::string name_key;
        CatalogHit hit;
    };
    std::vector<Found> found;
    for (auto& row : companies_in_order(conn)) {
        CompanyRecord record = build_record(std::move(row), e, RecordKind::search);
        if (!passes_filters(query, record, members ? &*members : nullptr)) {
            continue;
        }
        // An empty query keeps every filtered company with the score 1.0 and the reason "catalog".
        // Otherwise a company needs a score of at least 46. For a fuzzy match, that means 70 times
        // the ratio must reach 46, which is a ratio of about 0.66.
        auto [score, reason] = q.empty() ? std::pair<double, std::string>{1.0, "catalog"} : score_company(q, record);
        if (!q.empty() && score < 46) {
            continue;
        }
        std::string name_key = util::casefold(record.row.name);
        found.push_back({std::move(name_key), {std::move(record), std::move(reason), score}});
    }
    // Hits are ordered by higher score, then favourite, then casefolded name. The stable sort
    // leaves any remaining ties in companies_in_order's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.hit.search_score != b.hit.search_score) {
            return a.hit.search_score > b.hit.search_score;
        }
        if (a.hit.company.row.favorite != b.hit.company.row.favorite) {
            return a.hit.company.row.favorite;
        }
        return a.name_key < b.name_key;
    });
    CatalogPage page;
    // The limit is clamped to 1..250, so 0 gives one hit and 500 gives 250; a negative offset
    // becomes 0. count is the total number of hits before paging. An offset past the end therefore
    // returns no companies but still reports that total.
    std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, 250);
    page.offset = std::max<std::int64_t>(query.offset, 0);
    page.count = found.size();
    for (std::int64_t i = page.offset; i < static_cast<std::int64_t>(found.size()) && i < page.offset + limit; ++i) {
        page.companies.push_back(std::move(found[static_cast<std::size_t>(i)].hit));
    }
    return page;
}

} // namespace huntloom::companies
