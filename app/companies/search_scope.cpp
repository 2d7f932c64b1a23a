/*
 * Decides which companies a scan covers and counts the catalog by that rule. The rule exists
 * twice: `effective_state` applies it to one company's override and pack flags, and
 * `SearchedCondition` applies it in SQL for whole-table reads in `effective_companies` and
 * `summary`. A change to one must be mirrored in the other. `effective_reason` reads a single
 * company's override and memberships, then passes them through `effective_state`.
 */
#include "companies/search_scope.h"

namespace huntloom::companies {

namespace {

// The scope rule in SQL, for a companies row aliased `c` joined to its override `o`.
constexpr std::string_view SearchedCondition =
    "(o.state = 'include' OR (o.company_id IS NULL AND ("
    " EXISTS (SELECT 1 FROM company_pack_memberships m JOIN packs p ON p.id = m.pack_id"
    "         WHERE m.company_id = c.id AND p.active = 1)"
    " OR NOT EXISTS (SELECT 1 FROM company_pack_memberships m WHERE m.company_id = c.id))))";

// Meant for COUNT(*) queries, which always return exactly one row. The result of `query_one` is
// dereferenced without a check.
std::int64_t count(db::Connection& conn, const std::string& sql)
{
    return db::query_one(sql, {}, conn)->at(0).as_int();
}

} // namespace

// The switch covers every enumerator. The trailing return gives a defined answer for a value
// outside the enum.
std::string_view state_name(EffectiveState state)
{
    switch (state) {
    case EffectiveState::excluded:
        return "excluded";
    case EffectiveState::manual_check:
        return "manual_check";
    case EffectiveState::included_individually:
        return "included_individually";
    case EffectiveState::included_by_pack:
        return "included_by_pack";
    case EffectiveState::not_searched:
        return "not_searched";
    }
    return "not_searched";
}

// Overrides are tested in a fixed order, and any other override text counts as none. Without an
// override, active membership wins. Otherwise a company in paused packs only gets not_searched,
// and one in no pack gets included_individually. Example: (nullopt, true, false) gives
// not_searched, and (nullopt, false, false) gives included_individually.
EffectiveState effective_state(const std::optional<std::string>& override_state, bool in_any_pack, bool in_active_pack)
{
    if (override_state == "exclude") {
        return EffectiveState::excluded;
    }
    if (override_state == "manual_check") {
        return EffectiveState::manual_check;
    }
    if (override_state == "include") {
        return EffectiveState::included_individually;
    }
    if (in_active_pack) {
        return EffectiveState::included_by_pack;
    }
    return in_any_pack ? EffectiveState::not_searched : EffectiveState::included_individually;
}

// Only the two included states are scanned; excluded, manual_check and not_searched are not.
bool is_searched(EffectiveState state)
{
    return state == EffectiveState::included_individually || state == EffectiveState::included_by_pack;
}

// An unknown id answers "not searched, no packs" rather than failing.
EffectiveReason effective_reason(std::int64_t company_id, db::Connection& conn)
{
    if (!db::query_one("SELECT 1 FROM companies WHERE id = ?", {company_id}, conn)) {
        return {false, EffectiveState::not_searched, {}};
    }
    auto override_row =
        db::query_one("SELECT state FROM company_search_overrides WHERE company_id = ?", {company_id}, conn);
    std::optional<std::string> override_state;
    if (override_row) {
        override_state = override_row->at(0).to_text();
    }
    // Sorting by name, then id, makes `reason.packs` come out by name. Every membership row counts
    // toward "in any pack", but only active ones are listed.
    auto packs = db::query(
        "SELECT p.name, p.active FROM company_pack_memberships m JOIN packs p ON p.id = m.pack_id"
        " WHERE m.company_id = ? ORDER BY p.name, p.id",
        {company_id},
        conn);
    EffectiveReason reason;
    for (const auto& row : packs) {
        if (row["active"].as_int() != 0) {
            reason.packs.push_back(row["name"].to_text());
        }
    }
    // A company whose only packs are paused has rows here but none in `reason.packs`, so it gets
    // not_searched.
    reason.reason = effective_state(override_state, !packs.empty(), !reason.packs.empty());
    reason.searched = is_searched(reason.reason);
    return reason;
}

// The SQL form of the same rule, joined to each company's override. Rows come back ordered by
// company id.
std::vector<ScopeCompany> effective_companies(db::Connection& conn)
{
    std::vector<ScopeCompany> companies;
    for (const auto& row : db::query(
             "SELECT c.id, c.name, c.normalized_name, c.career_url, c.ats_source, c.url_confirmed, c.name_locked"
             " FROM companies c LEFT JOIN company_search_overrides o ON o.company_id = c.id WHERE " +
                 std::string(SearchedCondition) + " ORDER BY c.id",
             {},
             conn)) {
        companies.push_back(
            {row["id"].as_int(),
             row["name"].to_text(),
             row["normalized_name"].to_text(),
             row["career_url"].to_text(),
             row["ats_source"].to_text(),
             row["url_confirmed"].as_int() != 0,
             row["name_locked"].as_int() != 0});
    }
    return companies;
}

ScopeSummary summary(db::Connection& conn)
{
    const std::string from = " FROM companies c LEFT JOIN company_search_overrides o ON o.company_id = c.id ";
    ScopeSummary out;
    out.total_catalog = count(conn, "SELECT COUNT(*) FROM companies");
    // Matches included_individually in `effective_state`: an explicit include, or no override and
    // no membership at all.
    out.individually_included = count(
        conn,
        "SELECT COUNT(*)" + from +
            "WHERE o.state = 'include' OR (o.company_id IS NULL AND NOT EXISTS"
            " (SELECT 1 FROM company_pack_memberships m WHERE m.company_id = c.id))");
    // Counts override rows only, with no join to `companies`.
    out.excluded = count(conn, "SELECT COUNT(*) FROM company_search_overrides WHERE state = 'exclude'");
    // Uses the same condition as `effective_companies`, so this equals that list's length when
    // both are read with no write in between.
    out.effective = count(conn, "SELECT COUNT(*)" + from + "WHERE " + std::string(SearchedCondition));
    out.active_packs = count(conn, "SELECT COUNT(*) FROM packs WHERE active = 1");
    // Companies whose health needs review or is stale, leaving out those excluded or set to manual
    // check. Companies that are not searched because their packs are paused still count.
    out.source_issues = count(
        conn,
        "SELECT COUNT(*)" + from +
            "JOIN company_source_health h ON h.company_id = c.id"
            " WHERE h.state IN ('needs_review', 'confirmed_stale')"
            " AND (o.state IS NULL OR o.state NOT IN ('exclude', 'manual_check'))");
    return out;
}

} // namespace huntloom::companies
