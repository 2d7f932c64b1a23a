#include "engine/results/ranked_list.h"

#include "engine/location/scope.h"
#include "engine/match/ranking.h"
#include "engine/match/salary.h"
#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"
#include "engine/results/light_rows.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t TopCount = 3;

BaseQueryOptions list_options(const ListFilters& filters, bool armed)
{
    BaseQueryOptions options;
    options.armed = armed;
    options.session_id = filters.session_id;
    options.new_only = filters.new_only;
    options.q = filters.q;
    options.company = filters.company;
    options.location = filters.location;
    options.min_salary = filters.min_salary;
    options.include_unlisted = filters.include_unlisted;
    return options; // the older `saved` filter becomes the status token instead
}

bool needs_priority_text(const std::vector<priorities::Priority>& list)
{
    return std::any_of(list.begin(), list.end(), [](const priorities::Priority& p) {
        return p.kind == "title" || p.kind == "keyword" || (p.kind == "company" && !p.company_id);
    });
}

struct StatusCounts
{
    std::int64_t undecided = 0;
    std::int64_t saved = 0;
    std::int64_t applied = 0;
    std::int64_t rejected = 0;
    std::int64_t everything = 0;
};

// Everything the envelope counts, and the rows shown (not yet in priority order).
struct Computed
{
    std::vector<LightRow> shown;
    std::int64_t strong = 0;
    std::int64_t weak = 0;
    StatusCounts status;
};

Computed compute(db::Connection& conn, const ListFilters& filters, bool armed, bool priority_text)
{
    LightColumns columns;
    columns.priority_text = priority_text;
    columns.context = is_context_status(filters.context);
    std::vector<LightRow> rows = read_light_rows(conn, list_options(filters, armed), columns);
    const StatusToken token = resolve_status_token(filters.show, filters.saved);

    Computed out;
    for (LightRow& row : rows) {
        if (columns.context && row.context_status != filters.context) {
            continue;
        }
        const bool weak = match::is_weak(row.score);
        const std::optional<std::string_view> decision = decision_text(row.decision);
        if (filters.include_weak || !weak) {
            ++out.status.everything;
            out.status.undecided += token_keeps(StatusToken::undecided, decision) ? 1 : 0;
            out.status.saved += token_keeps(StatusToken::saved, decision) ? 1 : 0;
            out.status.applied += token_keeps(StatusToken::applied, decision) ? 1 : 0;
            out.status.rejected += token_keeps(StatusToken::rejected, decision) ? 1 : 0;
        }
        if (!token_keeps(token, decision)) {
            continue;
        }
        (weak ? out.weak : out.strong) += 1;
        if (filters.include_weak || !weak) {
            out.shown.push_back(std::move(row));
        }
    }
    return out;
}

// The priority order: rank, score as shown, newest first seen (readable times first), then id.
void order_rows(std::vector<LightRow>& rows, const std::vector<priorities::Priority>& list)
{
    if (!list.empty()) {
        for (LightRow& row : rows) {
            priorities::MatchFacts facts;
            facts.company_id = row.company_id;
            facts.company = row.company;
            facts.job_title = row.job_title;
            facts.matched_keywords = row.matched_keywords;
            if (row.salary_min) {
                facts.salary_min = static_cast<double>(*row.salary_min);
            }
            row.priority_rank = priorities::evaluate(facts, list).first;
        }
    }
    std::sort(rows.begin(), rows.end(), [](const LightRow& a, const LightRow& b) {
        if (a.priority_rank != b.priority_rank) {
            return a.priority_rank > b.priority_rank;
        }
        if (a.rounded != b.rounded) {
            return a.rounded > b.rounded;
        }
        if (a.seen_key.has_value() != b.seen_key.has_value()) {
            return a.seen_key.has_value();
        }
        if (a.seen_key && *a.seen_key != *b.seen_key) {
            return *a.seen_key > *b.seen_key;
        }
        return a.id < b.id;
    });
}

std::int64_t unlisted_hidden(db::Connection& conn, const ListFilters& filters, bool armed)
{
    if (filters.min_salary <= 0 || filters.include_unlisted) {
        return 0;
    }
    BaseQueryOptions options;
    options.armed = armed;
    options.session_id = filters.session_id;
    SqlQuery query = base_query("COUNT(*) AS n", options, false);
    query.sql += " AND m.salary_min IS NULL";
    return db::query_one(query.sql, query.params, conn)->at(0).as_int();
}

Json salary_stats(const std::vector<LightRow>& shown)
{
    std::vector<match::SalaryPair> pairs;
    pairs.reserve(shown.size());
    for (const LightRow& row : shown) {
        if (row.salary_min || row.salary_max) {
            auto as_double = [](std::optional<std::int64_t> v) {
                return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
            };
            pairs.emplace_back(as_double(row.salary_min), as_double(row.salary_max));
        }
    }
    std::optional<match::SalaryStats> stats = match::aggregate(pairs);
    if (!stats) {
        return nullptr;
    }
    return Json{{"n", stats->n}, {"p25", stats->p25}, {"median", stats->median}, {"p75", stats->p75}};
}

std::string_view density(std::size_t shown)
{
    if (shown <= 10) {
        return "few";
    }
    if (shown <= 60) {
        return "normal";
    }
    return "many";
}

// Full records for the page's ids, in the page's order, with the priority rank and reasons.
std::vector<Json> page_records(
    db::Connection& conn,
    const std::vector<std::int64_t>& ids,
    const std::vector<priorities::Priority>& list,
    std::chrono::system_clock::time_point now)
{
    if (ids.empty()) {
        return {};
    }
    RecordContext context = load_record_context(conn, now);
    SqlQuery query = base_query(record_columns(), BaseQueryOptions{}, false);
    query.sql += " AND m.id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        query.sql += i == 0 ? "?" : ",?";
        query.params.emplace_back(ids[i]);
    }
    query.sql += ")";
    db::Rows rows = db::query(query.sql, query.params, conn);
    std::vector<std::string> urls;
    for (const db::Row& row : rows) {
        urls.push_back(row["url"].to_text());
    }
    context.ghost = ghost_scores_for_urls(urls);
    std::unordered_map<std::int64_t, const db::Row*> by_id;
    for (const db::Row& row : rows) {
        by_id.emplace(row["id"].as_int(), &row);
    }
    std::vector<Json> records;
    records.reserve(ids.size());
    for (std::int64_t id : ids) {
        if (auto found = by_id.find(id); found != by_id.end()) {
            records.push_back(serialize_match(*found->second, context));
        }
    }
    return priorities::order_matches(std::move(records), list);
}

Json priorities_json(const std::vector<priorities::Priority>& list)
{
    Json out = Json::array();
    for (const priorities::Priority& p : list) {
        out.push_back(priorities::to_json(p));
    }
    return out;
}

} // namespace

Json location_unclear_lane(db::Connection& conn, std::chrono::system_clock::time_point now)
{
    BaseQueryOptions options;
    options.location_unclear_lane = true;
    SqlQuery query = base_query(record_columns(), options);
    db::Rows rows = db::query(query.sql, query.params, conn);
    RecordContext context = load_record_context(conn, now);
    std::vector<std::string> urls;
    for (const db::Row& row : rows) {
        urls.push_back(row["url"].to_text());
    }
    context.ghost = ghost_scores_for_urls(urls);
    Json matches = Json::array();
    for (const db::Row& row : rows) {
        matches.push_back(serialize_match(row, context));
    }
    Json out;
    const std::size_t count = matches.size();
    out["matches"] = std::move(matches);
    out["count"] = count;
    return out;
}

std::int64_t count_shown(db::Connection& conn, const ListFilters& filters)
{
    return static_cast<std::int64_t>(compute(conn, filters, location::is_armed(conn), false).shown.size());
}

ListOutcome ranked_list(
    db::Connection& conn,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now)
{
    std::optional<review::SessionRecord> session;
    if (filters.session_id) {
        session = review::get_session(*filters.session_id, conn);
        if (!session) {
            return ListOutcome{false, Json{{"ok", false}, {"reason", "not_found"}}};
        }
    }
    const bool armed = location::is_armed(conn);
    const std::vector<priorities::Priority> list = priorities::list_priorities(conn);
    const StatusToken token = resolve_status_token(filters.show, filters.saved);

    Computed computed = compute(conn, filters, armed, needs_priority_text(list));
    std::vector<LightRow>& shown = computed.shown;
    order_rows(shown, list);

    std::map<std::string_view, std::int64_t> groups{{"best", 0}, {"strong", 0}, {"review", 0}, {"long", 0}};
    std::int64_t undecided = 0;
    std::int64_t fresh = 0;
    for (const LightRow& row : shown) {
        ++groups[group_of(row.score)];
        undecided += row.decision == Decision::none ? 1 : 0;
        fresh += row.is_new ? 1 : 0;
    }
    Json top = Json::array();
    if (token == StatusToken::undecided) {
        for (std::size_t i = 0; i < shown.size() && i < TopCount; ++i) {
            top.push_back(shown[i].id);
        }
    }
    const auto total = static_cast<std::int64_t>(shown.size());
    const std::int64_t offset = (page.page - 1) * page.page_size;
    std::vector<std::int64_t> page_ids;
    for (std::int64_t i = offset; i < total && i < offset + page.page_size; ++i) {
        page_ids.push_back(shown[static_cast<std::size_t>(i)].id);
    }
    Json matches = Json::array();
    for (Json& record : page_records(conn, page_ids, list, now)) {
        matches.push_back(std::move(record));
    }

    Json body;
    body["matches"] = std::move(matches);
    body["strong_count"] = computed.strong;
    body["weak_count"] = computed.weak;
    body["group_counts"] = Json{
        {"best", groups["best"]}, {"strong", groups["strong"]}, {"review", groups["review"]}, {"long", groups["long"]}};
    body["salary_filter_active"] = filters.min_salary > 0;
    body["unlisted_hidden"] = unlisted_hidden(conn, filters, armed);
    body["salary_stats"] = salary_stats(shown);
    body["top"] = std::move(top);
    body["counts"] = Json{
        {"visible", total},
        {"visible_undecided", undecided},
        {"fresh", fresh},
        {"density", density(shown.size())},
        {"status",
         {{"undecided", computed.status.undecided},
          {"saved", computed.status.saved},
          {"applied", computed.status.applied},
          {"rejected", computed.status.rejected},
          {"everything", computed.status.everything}}}};
    body["priorities"] = priorities_json(list);
    if (session) {
        body["session"] = review::serialize(*session);
    }
    body["total"] = total;
    body["page"] = page.page;
    body["page_size"] = page.page_size;
    body["has_more"] = page.page * page.page_size < total;
    return ListOutcome{true, std::move(body)};
}

} // namespace huntloom::results
