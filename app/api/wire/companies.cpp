/*
 * Converts company records, the search-scope summary and pack records into ordered JSON for the
 * companies and packs routes. A company record starts from row_json, which picks the list or the
 * full column set. It then gains the fields shared by both forms, such as pack memberships,
 * aliases, source health and recent matches. Optional values go through or_null, so absent ones
 * appear as null. Flags stored as integers go through flag, so they appear as 0 or 1, while
 * `favorite` stays a JSON boolean. Pack records take one of two key orders depending on whether
 * the pack has a row id, and the file-derived fields are merged after either.
 */
#include "api/wire/companies.h"

#include "api/wire/optional.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Flags stored as integers read 0 or 1, as the table holds them.
Json flag(bool value)
{
    // Returns a JSON integer, so these fields appear as 0 or 1 rather than true or false.
    return value ? 1 : 0;
}

Json to_json(const companies::SourceHealth& h)
{
    // Every optional health column is written as null when absent. company_id, state,
    // failure_streak and updated_at are always present.
    return Json{
        {"company_id", h.company_id},
        {"state", h.state},
        {"reason_code", or_null(h.reason_code)},
        {"current_url", or_null(h.current_url)},
        {"final_url", or_null(h.final_url)},
        {"http_status", or_null(h.http_status)},
        {"detected_source", or_null(h.detected_source)},
        {"postings_found", or_null(h.postings_found)},
        {"failure_streak", h.failure_streak},
        {"last_success_at", or_null(h.last_success_at)},
        {"last_checked_at", or_null(h.last_checked_at)},
        {"manually_verified_at", or_null(h.manually_verified_at)},
        {"next_check_at", or_null(h.next_check_at)},
        {"confidence", or_null(h.confidence)},
        {"updated_at", h.updated_at},
        {"etag", or_null(h.etag)},
        {"last_modified", or_null(h.last_modified)},
        {"content_hash", or_null(h.content_hash)}};
}

Json row_json(const companies::CompanyRow& row, CompanyForm form)
{
    // The list form leaves out normalized_name, the lock and attention flags, sector tags,
    // location evidence and the discovery candidate. It also places pack_id before last_checked,
    // where the full form has the reverse.
    if (form == CompanyForm::list) {
        return Json{
            {"id", row.id},
            {"name", row.name},
            {"career_url", or_null(row.career_url)},
            {"ats_source", or_null(row.ats_source)},
            {"url_status", or_null(row.url_status)},
            {"url_confirmed", flag(row.url_confirmed)},
            {"pack_id", or_null(row.pack_id)},
            {"last_checked", or_null(row.last_checked)},
            {"favorite", row.favorite},
            {"created_at", or_null(row.created_at)}};
    }
    return Json{
        {"id", row.id},
        {"name", row.name},
        {"normalized_name", row.normalized_name},
        {"career_url", or_null(row.career_url)},
        {"ats_source", or_null(row.ats_source)},
        {"url_status", or_null(row.url_status)},
        {"url_confirmed", flag(row.url_confirmed)},
        {"last_checked", or_null(row.last_checked)},
        {"pack_id", or_null(row.pack_id)},
        {"created_at", or_null(row.created_at)},
        {"name_locked", flag(row.name_locked)},
        {"needs_attention", flag(row.needs_attention)},
        {"favorite", row.favorite},
        {"sector_tags", row.sector_tags},
        {"location_evidence", or_null(row.location_evidence)},
        {"discovery_candidate_id", or_null(row.discovery_candidate_id)}};
}

} // namespace

Json to_json(const companies::ScopeSummary& summary)
{
    return Json{
        {"total_catalog", summary.total_catalog},
        {"individually_included", summary.individually_included},
        {"excluded", summary.excluded},
        {"effective", summary.effective},
        {"active_packs", summary.active_packs},
        {"source_issues", summary.source_issues}};
}

Json to_json(const companies::CompanyRecord& record, CompanyForm form)
{
    // The record-level fields are appended after the row's columns, so their keys come last in the
    // ordered output.
    Json out = row_json(record.row, form);
    out["pack_name"] = or_null(record.pack_name);
    out["status_label"] = record.status_label;
    out["source_label"] = record.source_label;
    // The effective state is written by its name, not by its numeric value.
    out["effective_state"] = companies::state_name(record.effective_state);
    out["searched"] = record.searched;
    out["contributing_packs"] = record.contributing_packs;
    Json packs = Json::array();
    for (const auto& pack : record.pack_memberships) {
        packs.push_back(Json{{"id", pack.id}, {"key", pack.key}, {"name", pack.name}, {"active", pack.active}});
    }
    out["pack_memberships"] = std::move(packs);
    Json aliases = Json::array();
    for (const auto& alias : record.aliases) {
        aliases.push_back(Json{{"alias", alias.alias}, {"kind", alias.kind}});
    }
    out["aliases"] = std::move(aliases);
    // Missing source health is written as an empty object, not as null like the other optional
    // fields.
    out["source_health"] = record.source_health ? to_json(*record.source_health) : Json::object();
    out["recent_match_count"] = record.recent_match_count;
    out["last_match_at"] = or_null(record.last_match_at);
    return out;
}

Json to_json(const companies::CompanyList& list)
{
    Json companies = Json::array();
    for (const auto& record : list.companies) {
        companies.push_back(to_json(record, CompanyForm::list));
    }
    return Json{
        {"companies", std::move(companies)}, {"count", list.companies.size()}, {"summary", to_json(list.summary)}};
}

Json to_json(const companies::CatalogPage& page)
{
    Json companies = Json::array();
    for (const auto& hit : page.companies) {
        // Catalog hits use the full form, then gain match_reason and search_score at the end.
        Json record = to_json(hit.company, CompanyForm::full);
        record["match_reason"] = hit.match_reason;
        record["search_score"] = hit.search_score;
        companies.push_back(std::move(record));
    }
    // Unlike the company list, `count` comes from the page's own field rather than from the number
    // of entries serialized.
    return Json{{"companies", std::move(companies)}, {"count", page.count}, {"offset", page.offset}};
}

Json to_json(const companies::PackRecord& pack)
{
    // These fields are merged in with update after either key order. Their names differ from every
    // key set above, so they append rather than overwrite.
    Json file_fields{
        {"category", pack.category},
        {"sectors", pack.sectors},
        {"extras_count", pack.extras_count},
        {"examples", pack.examples},
        {"updated_date", pack.updated_date},
        {"keyed", pack.keyed},
        {"unlock", pack.unlock},
        {"unlock_label", pack.unlock_label},
        {"unlock_message", pack.unlock_message}};
    Json out;
    // A pack without a row id has `id` null and carries release_version and starter_preset_tags.
    // Its active_count comes before the file fields. A pack with a row instead carries
    // last_updated_at, and its active_count is appended last.
    if (!pack.id) {
        out = Json{
            {"id", nullptr},
            {"key", pack.key},
            {"name", pack.name},
            {"description", pack.description},
            {"count", pack.count},
            {"version", pack.version},
            {"release_version", pack.release_version},
            {"starter_preset_tags", pack.starter_preset_tags},
            {"kind", companies::kind_name(pack.kind)},
            {"active", pack.active},
            {"active_count", pack.active_count},
            {"installed_version", pack.installed_version},
            {"bundled_version", pack.bundled_version},
            {"update_available", pack.update_available},
            {"section", companies::section_name(pack.section)}};
        out.update(file_fields);
        return out;
    }
    out = Json{
        {"id", *pack.id},
        {"key", pack.key},
        {"name", pack.name},
        {"version", pack.version},
        {"active", pack.active},
        {"kind", companies::kind_name(pack.kind)},
        {"last_updated_at", or_null(pack.last_updated_at)},
        {"count", pack.count},
        {"installed_version", pack.installed_version},
        {"bundled_version", pack.bundled_version},
        {"update_available", pack.update_available},
        {"section", companies::section_name(pack.section)},
        {"description", pack.description}};
    out.update(file_fields);
    out["active_count"] = pack.active_count;
    return out;
}

} // namespace huntloom::api
