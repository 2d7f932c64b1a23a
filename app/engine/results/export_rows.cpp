/*
 * Turns an export request into match records: the scope chooses the base-query options, the base
 * query's rows are built into records, and two filters are then applied in memory without changing
 * the query's order. Only the current scope carries the list's own filters. The all, saved and new
 * scopes keep include_weak true and leave the context empty.
 */
#include "engine/results/export_rows.h"

#include "engine/location/scope.h"
#include "engine/match/ranking.h"

namespace huntloom::results {
namespace {

struct ScopedQuery
{
    BaseQueryOptions options;
    bool include_weak = true;
    std::string context; // only the current view filters by context
};

ScopedQuery scoped_query(const ExportRequest& request, bool armed)
{
    ScopedQuery scoped;
    scoped.options.armed = armed;
    switch (request.scope) {
    case ExportScope::all:
        return scoped;
    case ExportScope::saved:
        scoped.options.saved = "saved";
        return scoped;
    case ExportScope::new_matches:
        scoped.options.new_only = true;
        return scoped;
    case ExportScope::current:
        break;
    }
    const ListFilters& f = request.filters;
    scoped.options.new_only = f.new_only;
    scoped.options.q = f.q;
    scoped.options.company = f.company;
    scoped.options.location = f.location;
    scoped.options.min_salary = f.min_salary;
    scoped.options.include_unlisted = f.include_unlisted;
    // A kanban tab, when one is given, overrides the list's saved filter for the current view.
    scoped.options.saved = request.kanban_tab.empty() ? f.saved : request.kanban_tab;
    scoped.include_weak = f.include_weak;
    scoped.context = f.context;
    return scoped;
}

} // namespace

ExportScope parse_export_scope(std::string_view value)
{
    if (value == "all") {
        return ExportScope::all;
    }
    if (value == "saved") {
        return ExportScope::saved;
    }
    if (value == "new") {
        return ExportScope::new_matches;
    }
    // Any other value, including an empty one, falls back to the current view.
    return ExportScope::current;
}

std::vector<MatchRecord>
export_records(db::Connection& conn, const ExportRequest& request, std::chrono::system_clock::time_point now)
{
    const bool armed = location::is_armed(conn);
    const ScopedQuery scoped = scoped_query(request, armed);
    SqlQuery query = base_query(record_columns(), scoped.options);
    std::vector<MatchRecord> built = build_matches(conn, db::query(query.sql, query.params, conn), now);

    // Records are filtered by context only when the view's context names a context status, and the
    // other scopes leave it empty.
    const bool by_context = is_context_status(scoped.context);
    std::vector<MatchRecord> records;
    records.reserve(built.size());
    // Each kept record is moved out of built, so the result follows the base query's order.
    for (MatchRecord& record : built) {
        if (by_context && record.context_status != scoped.context) {
            continue;
        }
        if (!scoped.include_weak && record.is_weak) {
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace huntloom::results
