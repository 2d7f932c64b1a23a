#include "engine/scan/planning.h"

#include "db/database.h"
#include "engine/ats/posting.h"
#include "engine/ats/registry.h"
#include "engine/fetch/url.h"
#include "util/unicode.h"

namespace huntloom::scan {

bool is_search_source(std::string_view source)
{
    return source == "usajobs";
}

bool is_api_source(std::string_view ats_source, std::string_view career_url)
{
    std::string_view source = util::trim(ats_source);
    if (!source.empty() && source != ats::CUSTOM &&
        (is_search_source(source) || ats::adapter_for_name(source) != nullptr)) {
        return true;
    }
    return !career_url.empty() && ats::adapter_for_url(career_url) != nullptr;
}

bool is_api_source(const companies::ScopeCompany& company, const ConfirmedMap& confirmed)
{
    if (is_api_source(company.ats_source, company.career_url)) {
        return true;
    }
    if (company.url_confirmed || company.normalized_name.empty()) {
        return false;
    }
    auto entry = confirmed.find(company.normalized_name);
    return entry != confirmed.end() && is_api_source(entry->second.ats_source, entry->second.career_url);
}

std::set<std::int64_t> snoozed_companies(db::Connection& conn)
{
    // Only the exact datetime('now') form compares correctly as text; anything else never snoozes.
    db::Rows rows = db::query(
        R"sql(SELECT company_id FROM company_source_health
              WHERE next_check_at GLOB '????-??-?? ??:??:??' AND next_check_at > datetime('now'))sql",
        {},
        conn);
    std::set<std::int64_t> out;
    for (const db::Row& row : rows) {
        out.insert(row["company_id"].as_int());
    }
    return out;
}

ConfirmedMap read_confirmed_urls(db::Connection& conn)
{
    ConfirmedMap out;
    for (const db::Row& row :
         db::query("SELECT normalized_name, career_url, ats_source, origin FROM confirmed_urls", {}, conn)) {
        std::string origin = row["origin"].to_text();
        out.emplace(
            row["normalized_name"].to_text(),
            discovery::ConfirmedUrl{
                row["career_url"].to_text(),
                row["ats_source"].to_text(),
                origin.empty() ? std::string(discovery::OriginUser) : origin});
    }
    return out;
}

PriorMap read_priors(db::Connection& conn)
{
    PriorMap out;
    db::Rows rows = db::query(
        "SELECT company_id, etag, last_modified, content_hash FROM company_source_health"
        " WHERE state IN ('healthy', 'no_postings')",
        {},
        conn);
    for (const db::Row& row : rows) {
        discovery::Fingerprint prior{
            row["etag"].to_text(), row["last_modified"].to_text(), row["content_hash"].to_text()};
        if (!prior.empty()) {
            out.emplace(row["company_id"].as_int(), std::move(prior));
        }
    }
    return out;
}

std::string host_key_of(std::string_view url)
{
    return util::to_lower(fetch::split_url(url).netloc);
}

Task build_task(const companies::ScopeCompany& company, const ConfirmedMap& confirmed, const PriorMap& priors)
{
    Task task;
    task.company = company;
    task.ats = std::string(util::trim(company.ats_source));
    task.career_url = company.career_url;
    task.confirmed = company.url_confirmed;
    if (!company.normalized_name.empty() && !company.url_confirmed) {
        auto entry = confirmed.find(company.normalized_name);
        if (entry != confirmed.end()) {
            task.career_url = entry->second.career_url;
            if (!entry->second.ats_source.empty()) {
                task.ats = std::string(util::trim(entry->second.ats_source));
            }
            task.confirmed = entry->second.origin == discovery::OriginUser;
        }
    }
    task.kind = is_search_source(task.ats) ? TaskKind::search : TaskKind::board;
    if (!task.career_url.empty()) {
        task.host = host_key_of(task.career_url);
    } else if (task.kind == TaskKind::search) {
        task.host = task.ats;
    }
    if (task.kind == TaskKind::board) {
        if (auto prior = priors.find(company.id); prior != priors.end()) {
            task.prior = prior->second;
        }
    }
    task.unlocked = !company.name_locked;
    return task;
}

} // namespace huntloom::scan
