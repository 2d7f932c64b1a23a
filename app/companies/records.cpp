#include "companies/records.h"

#include "companies/search_scope.h"
#include "companies/similarity.h"
#include "companies/source_detection.h"
#include "engine/text/normalize.h"
#include "util/json.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace huntloom::companies {

namespace {

using Json = nlohmann::ordered_json;

struct PackInfo
{
    std::int64_t id = 0;
    std::string key;
    std::string name;
    bool active = false;
};

// Everything a record needs beyond its own row, read with one query per table.
struct Enrichment
{
    std::map<std::int64_t, PackInfo> packs;
    std::map<std::int64_t, std::vector<const PackInfo*>> memberships; // by pack name
    std::map<std::int64_t, Json> aliases;                             // [{alias, kind}] by alias
    std::map<std::int64_t, Json> health;
    std::map<std::int64_t, std::pair<std::int64_t, Json>> matches; // count, latest first_seen
    std::map<std::int64_t, std::string> overrides;
};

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
        e.aliases[row["company_id"].as_int()].push_back(
            Json{{"alias", row["alias"].to_text()}, {"kind", row["kind"].to_text()}});
    }
    for (const auto& row : db::query("SELECT * FROM company_source_health", {}, conn)) {
        e.health[row["company_id"].as_int()] = db::row_to_json(row);
    }
    for (const auto& row : db::query(
             "SELECT company_id, COUNT(*) AS n, MAX(first_seen) AS latest FROM job_matches GROUP BY company_id",
             {},
             conn)) {
        auto latest = row["latest"].text_or_null();
        e.matches[row["company_id"].as_int()] = {row["n"].as_int(), latest ? Json(*latest) : Json(nullptr)};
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

constexpr std::array<std::string_view, 10> ListColumns = {
    "id",
    "name",
    "career_url",
    "ats_source",
    "url_status",
    "url_confirmed",
    "pack_id",
    "last_checked",
    "favorite",
    "created_at"};

template <class Map> const typename Map::mapped_type* lookup(const Map& map, std::int64_t id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

Json build_record(const db::Row& row, const Enrichment& e, RecordKind kind)
{
    Json all = db::row_to_json(row);
    Json record;
    if (kind == RecordKind::list) {
        for (auto column : ListColumns) {
            record[std::string(column)] = all.value(std::string(column), Json(nullptr));
        }
    } else {
        record = all;
    }
    std::int64_t id = row["id"].as_int();
    auto pack_id = row["pack_id"].int_or_null();
    const PackInfo* older_pack = pack_id ? lookup(e.packs, *pack_id) : nullptr;
    const auto* memberships = lookup(e.memberships, id);
    const auto* override_state = lookup(e.overrides, id);

    record["pack_name"] = older_pack ? Json(older_pack->name) : Json(nullptr);
    record["favorite"] = row["favorite"].as_int() != 0;
    record["status_label"] = status_label(row["url_status"].text_or_null(), row["last_checked"].text_or_null());
    std::string source = older_pack ? older_pack->name : "Added by you";
    if (kind != RecordKind::detail && memberships && !memberships->empty()) {
        source = memberships->front()->name;
    }
    record["source_label"] = source;

    Json contributing = Json::array();
    Json pack_list = Json::array();
    if (memberships) {
        for (const PackInfo* pack : *memberships) {
            if (pack->active) {
                contributing.push_back(pack->name);
            }
            pack_list.push_back(
                Json{{"id", pack->id}, {"key", pack->key}, {"name", pack->name}, {"active", pack->active}});
        }
    }
    auto state = effective_state(
        override_state ? std::optional<std::string>(*override_state) : std::nullopt,
        !pack_list.empty(),
        !contributing.empty());
    record["effective_state"] = state;
    record["searched"] = is_searched(state);
    record["contributing_packs"] = contributing;
    record["pack_memberships"] = pack_list;
    const Json* aliases = lookup(e.aliases, id);
    record["aliases"] = aliases ? *aliases : Json::array();
    const Json* health = lookup(e.health, id);
    record["source_health"] = health ? *health : Json::object();
    const auto* matches = lookup(e.matches, id);
    record["recent_match_count"] = matches ? matches->first : 0;
    record["last_match_at"] = matches ? matches->second : Json(nullptr);
    return record;
}

db::Rows companies_in_order(db::Connection& conn)
{
    db::Rows rows = db::query("SELECT * FROM companies", {}, conn);
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys.emplace_back(util::casefold(rows[i]["name"].to_text()), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        bool fa = rows[a.second]["favorite"].as_int() != 0;
        bool fb = rows[b.second]["favorite"].as_int() != 0;
        return fa != fb ? fa : a.first < b.first;
    });
    db::Rows ordered;
    ordered.reserve(rows.size());
    for (const auto& [key, index] : keys) {
        ordered.push_back(rows[index]);
    }
    return ordered;
}

std::string host_of(std::string_view career_url)
{
    std::string host = hostname(career_url);
    if (auto end = host.find_first_of("/:"); end != std::string::npos) {
        host = host.substr(0, end);
    }
    return host;
}

bool passes_filters(
    const CatalogQuery& query, const db::Row& row, const Json& record, const std::set<std::int64_t>* members)
{
    if (query.state != "all" && record["effective_state"] != query.state) {
        return false;
    }
    if (query.pack) {
        const auto& packs = record["pack_memberships"];
        if (std::none_of(packs.begin(), packs.end(), [&](const Json& p) { return p["key"] == *query.pack; })) {
            return false;
        }
    }
    if (query.sector) {
        auto tags = util::parse_json(row["sector_tags"].to_text());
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
    if (query.health && record["source_health"].value("state", Json(nullptr)) != *query.health) {
        return false;
    }
    if (query.favorite && record["favorite"].get<bool>() != *query.favorite) {
        return false;
    }
    return members == nullptr || members->count(row["id"].as_int()) > 0;
}

// The best score of the company's searchable values and the kind of the value that gave it.
std::pair<double, std::string> score_company(const std::string& query, const db::Row& row, const Json& record)
{
    std::vector<std::pair<std::string, std::string>> values{{row["name"].to_text(), "name"}};
    for (const auto& alias : record["aliases"]) {
        values.emplace_back(alias["alias"].get<std::string>(), alias["kind"].get<std::string>());
    }
    if (auto url = row["career_url"].text_or_null(); url && !url->empty()) {
        values.emplace_back(host_of(*url), "domain");
    }
    for (const auto& pack : record["pack_memberships"]) {
        values.emplace_back(pack["name"].get<std::string>(), "pack");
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
    static const std::map<std::string, std::string_view, std::less<>> Labels = {
        {"confident", "Found jobs"},
        {"needs_review", "Needs review"},
        {"not_found", "No careers page found"},
        {"blocked", "Couldn't reach"},
        {"unreadable", "Couldn't read"},
        {"error", "Couldn't reach"},
        {"unchecked", "Not checked yet"}};
    if (url_status) {
        if (auto it = Labels.find(*url_status); it != Labels.end()) {
            return it->second;
        }
    }
    return "Not checked yet";
}

std::string_view
status_label(const std::optional<std::string>& url_status, const std::optional<std::string>& last_checked)
{
    if (url_status == "confident" && (!last_checked || last_checked->empty())) {
        return status_label(std::optional<std::string>("unchecked"));
    }
    return status_label(url_status);
}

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

Json list_companies(db::Connection& conn)
{
    Enrichment e = load_enrichment(conn);
    Json companies = Json::array();
    for (const auto& row : companies_in_order(conn)) {
        companies.push_back(build_record(row, e, RecordKind::list));
    }
    std::size_t count = companies.size();
    Json answer;
    answer["companies"] = std::move(companies);
    answer["count"] = count;
    answer["summary"] = summary_json(summary(conn));
    return answer;
}

std::optional<Json> company_detail(std::int64_t company_id, db::Connection& conn)
{
    auto row = db::query_one("SELECT * FROM companies WHERE id = ?", {company_id}, conn);
    if (!row) {
        return std::nullopt;
    }
    return build_record(*row, load_enrichment(conn), RecordKind::detail);
}

Json catalog_search(const CatalogQuery& query, db::Connection& conn)
{
    Enrichment e = load_enrichment(conn);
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
        double score;
        bool favorite;
        std::string name_key;
        Json record;
    };
    std::vector<Found> found;
    for (const auto& row : companies_in_order(conn)) {
        Json record = build_record(row, e, RecordKind::search);
        if (!passes_filters(query, row, record, members ? &*members : nullptr)) {
            continue;
        }
        auto [score, reason] =
            q.empty() ? std::pair<double, std::string>{1.0, "catalog"} : score_company(q, row, record);
        if (!q.empty() && score < 46) {
            continue;
        }
        record["match_reason"] = reason;
        record["search_score"] = score;
        found.push_back(
            {score, record["favorite"].get<bool>(), util::casefold(row["name"].to_text()), std::move(record)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        if (a.favorite != b.favorite) {
            return a.favorite;
        }
        return a.name_key < b.name_key;
    });
    std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, 250);
    std::int64_t offset = std::max<std::int64_t>(query.offset, 0);
    Json page = Json::array();
    for (std::int64_t i = offset; i < static_cast<std::int64_t>(found.size()) && i < offset + limit; ++i) {
        page.push_back(std::move(found[static_cast<std::size_t>(i)].record));
    }
    return Json{{"companies", std::move(page)}, {"count", found.size()}, {"offset", offset}};
}

} // namespace huntloom::companies
