/*
 * Builds the ranked results page by filtering and counting a compact in-memory snapshot of every
 * match, then reading full records only for the ids on the requested page. compute walks the
 * snapshot once and gathers the counts and the shown rows in display order. It applies session
 * membership first, then RowFilter, the context and the status token. ranked_list adds group
 * counts and top picks over those rows, reorders them with sort_shown, slices the page and passes
 * its ids to page_records. count_shown runs only compute.
 */
#include "engine/results/ranked_list.h"

#include "engine/location/scope.h"
#include "engine/match/ranking.h"
#include "engine/match/salary.h"
#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"
#include "engine/results/light_rows.h"
#include "engine/results/match_record.h"
#include "engine/review/review_sessions.h"
#include "util/unicode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace huntloom::results {
namespace {

// How many leading display-order ids go into ListPage::top; fewer when fewer rows are shown.
constexpr std::size_t TopCount = 3;

// Everything the envelope counts, and the rows shown in display order.
struct Computed
{
    // Points into snapshot.rows, so the snapshot must outlive any Computed built from it.
    std::vector<const LightRow*> shown;
    // strong and weak count every row the status token keeps, whatever include_weak says, so weak
    // can include rows missing from shown.
    std::int64_t strong = 0;
    std::int64_t weak = 0;
    std::int64_t unlisted_hidden = 0;
    StatusCounts status;
};

// The session's members, sorted; the session narrows the universe before every other filter.
std::vector<std::int64_t> session_members(db::Connection& conn, std::int64_t session_id)
{
    std::vector<std::int64_t> ids;
    for (const db::Row& row :
         db::query("SELECT job_match_id FROM review_session_items WHERE session_id = ?", {session_id}, conn)) {
        // A non-integer job_match_id is skipped instead of failing the whole list.
        if (row.at(0).is_int()) {
            ids.push_back(row.at(0).as_int());
        }
    }
    // Sorted so compute can test membership with binary_search; a repeated id changes nothing
    // there.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The base query's filters, in memory, exactly as SQL applies them (the eligibility gate is
// already applied to the snapshot).
class RowFilter
{
public:
    RowFilter(const LightSnapshot& snapshot, const ListFilters& filters)
        : filters_(filters)
    {
        // The company tests are answered once per company, not once per match.
        if (!filters.q.empty()) {
            // q passes a row when its company name or its job title contains the text; the company
            // half is worked out here, indexed like snapshot.companies.
            q_.emplace(filters.q);
            q_company_ = per_company(snapshot, *q_);
        }
        if (!filters.company.empty()) {
            company_company_ = per_company(snapshot, ContainsTest(filters.company));
        }
        if (!filters.location.empty()) {
            location_.emplace(filters.location);
        }
    }

    [[nodiscard]] bool passes(const LightSnapshot& snapshot, const LightRow& row) const
    {
        // Rules run in order and the first failing one rejects the row.
        if (filters_.new_only && !row.is_new_one) {
            return false;
        }
        // q_company_ is filled only when q is set, so it is read only behind the q_ check.
        if (q_ && q_company_[row.company] == 0 && !q_->matches(snapshot, row.job_title)) {
            return false;
        }
        if (!filters_.company.empty() && company_company_[row.company] == 0) {
            return false;
        }
        if (location_ && !location_->matches(snapshot, row.location)) {
            return false;
        }
        // With a positive minimum, a row passes when its stored minimum reaches it, or when
        // include_unlisted is set and the minimum is null; for min_salary 80000, a row with no
        // minimum survives only with include_unlisted.
        if (filters_.min_salary > 0 && !salary_min_at_least(row, filters_.min_salary) &&
            !(filters_.include_unlisted && row.salary_min_class == StorageClass::null)) {
            return false;
        }
        return true;
    }

private:
    // One flag per snapshot company, in the same order, so row.company indexes it directly.
    static std::vector<std::uint8_t> per_company(const LightSnapshot& snapshot, const ContainsTest& test)
    {
        std::vector<std::uint8_t> out;
        out.reserve(snapshot.companies.size());
        for (const TextRef& name : snapshot.companies) {
            out.push_back(test.matches(snapshot, name) ? 1 : 0);
        }
        return out;
    }

    // Held by reference, so the ListFilters must outlive this filter, as it does inside compute.
    const ListFilters& filters_;
    std::optional<ContainsTest> q_;
    std::optional<ContainsTest> location_;
    std::vector<std::uint8_t> q_company_;
    std::vector<std::uint8_t> company_company_;
};

// One pass over the snapshot that yields both the tab counts and the shown rows; members, when
// given, must be sorted.
Computed compute(const LightSnapshot& snapshot, const ListFilters& filters, const std::vector<std::int64_t>* members)
{
    const StatusToken token = resolve_status_token(filters.show, filters.saved);
    const std::optional<ContextKind> context = context_kind(filters.context);
    // Only true when the salary filter is on and would drop rows with no stored minimum.
    const bool count_unlisted = filters.min_salary > 0 && !filters.include_unlisted;
    const RowFilter filter(snapshot, filters);
    // The keep rules answered once per kind of decision rather than once per row.
    struct KeepRow
    {
        int undecided, saved, applied, rejected, token;
    };
    // One slot per Decision value from 0 through other, so row.decision indexes it directly; the
    // first four fields feed the status tabs and token says whether the current view keeps the
    // decision.
    std::array<KeepRow, static_cast<std::size_t>(Decision::other) + 1> keeps{};
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        const std::optional<std::string_view> decision = decision_text(static_cast<Decision>(i));
        keeps[i] = KeepRow{
            token_keeps(StatusToken::undecided, decision) ? 1 : 0,
            token_keeps(StatusToken::saved, decision) ? 1 : 0,
            token_keeps(StatusToken::applied, decision) ? 1 : 0,
            token_keeps(StatusToken::rejected, decision) ? 1 : 0,
            token_keeps(token, decision) ? 1 : 0};
    }

    Computed out;
    out.shown.reserve(snapshot.rows.size());
    for (const LightRow& row : snapshot.rows) {
        // A null members pointer means no session filter, so every row is in scope.
        if (members != nullptr && !std::binary_search(members->begin(), members->end(), row.id)) {
            continue;
        }
        // Counted before RowFilter and the context test, so unlisted_hidden covers every in-scope
        // row with a null minimum, whether or not it would pass the other filters.
        if (count_unlisted && row.salary_min_class == StorageClass::null) {
            ++out.unlisted_hidden;
        }
        if (!filter.passes(snapshot, row)) {
            continue;
        }
        if (context && row.context != *context) {
            continue;
        }
        const bool weak = match::is_weak(row.score);
        const KeepRow& keep = keeps[static_cast<std::size_t>(row.decision)];
        // Tab counts ignore the current token, so each tab shows what it would hold if chosen;
        // weak rows enter them only with include_weak.
        if (filters.include_weak || !weak) {
            ++out.status.everything;
            out.status.undecided += keep.undecided;
            out.status.saved += keep.saved;
            out.status.applied += keep.applied;
            out.status.rejected += keep.rejected;
        }
        if (keep.token == 0) {
            continue;
        }
        (weak ? out.weak : out.strong) += 1;
        // A weak row that the token keeps, with include_weak off, adds one to weak but is neither
        // counted in the tabs nor shown.
        if (filters.include_weak || !weak) {
            out.shown.push_back(&row);
        }
    }
    return out;
}

// match::aggregate's quartiles of the midpoints, found by selection instead of a full sort: the
// k-th smallest value is the same either way, and the list may hold every stored match.
std::optional<match::SalaryStats> salary_stats(const std::vector<const LightRow*>& shown)
{
    auto as_double = [](std::optional<std::int64_t> v) {
        // Salary bounds are converted to doubles because match::midpoint takes doubles.
        return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
    };
    std::vector<double> values;
    for (const LightRow* row : shown) {
        // Rows with neither bound add nothing, and so does a pair for which midpoint gives no
        // value.
        if (row->salary_min || row->salary_max) {
            if (std::optional<double> mid = match::midpoint(as_double(row->salary_min), as_double(row->salary_max))) {
                values.push_back(*mid);
            }
        }
    }
    // Below MIN_SAMPLE midpoints there are no statistics at all.
    if (values.size() < match::MIN_SAMPLE) {
        return std::nullopt;
    }
    const double last = static_cast<double>(values.size() - 1);
    auto at = [&](double fraction) {
        // The index is the fraction of the last position, rounded; with 4 values last is 3, so p25
        // is index 1 (0.75), the median index 2 (1.5 rounds to even), and p75 index 2 (2.25).
        const auto index = static_cast<std::ptrdiff_t>(std::clamp(std::nearbyint(fraction * last), 0.0, last));
        // Each call partitions the whole range again, so the later calls still find their own k-th
        // smallest after earlier ones reordered values.
        std::nth_element(values.begin(), values.begin() + index, values.end());
        // Truncated toward zero, so a midpoint of 85000.5 reports 85000.
        return static_cast<std::int64_t>(std::trunc(values[static_cast<std::size_t>(index)]));
    };
    const std::int64_t p25 = at(0.25);
    const std::int64_t median = at(0.5);
    const std::int64_t p75 = at(0.75);
    return match::SalaryStats{static_cast<std::int64_t>(values.size()), p25, median, p75};
}

Density density(std::size_t shown)
{
    // Bounds are inclusive: 10 shown rows are few, 11 are normal, 61 are many.
    if (shown <= 10) {
        return Density::few;
    }
    if (shown <= 60) {
        return Density::normal;
    }
    return Density::many;
}

// Full records for the page's ids, in the page's order, with the priority rank and reasons.
std::vector<MatchRecord> page_records(
    db::Connection& conn,
    const std::vector<std::int64_t>& ids,
    const std::vector<priorities::Priority>& list,
    ListSort sort,
    std::chrono::system_clock::time_point now)
{
    // order_records puts records in priority order and fills in each record's rank and reasons.
    std::vector<MatchRecord> ordered = order_records(records_by_id(conn, ids, now), list);
    if (sort == ListSort::priority) {
        return ordered;
    }
    // order_records also sets the rank and reasons; the chosen sort decides the order.
    std::unordered_map<std::int64_t, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        position.emplace(ids[i], i);
    }
    std::sort(ordered.begin(), ordered.end(), [&](const MatchRecord& a, const MatchRecord& b) {
        return position.at(a.id) < position.at(b.id);
    });
    return ordered;
}

// Each company's place in A to Z order of its case-folded name (equal names share a place).
std::vector<std::uint32_t> company_places(const LightSnapshot& snapshot)
{
    // A null company name folds to the empty string, which sorts before every other name.
    std::vector<std::string> folded;
    folded.reserve(snapshot.companies.size());
    for (const TextRef& name : snapshot.companies) {
        folded.push_back(
            name.is_null ? std::string()
                         : util::casefold(std::string_view(snapshot.text).substr(name.offset, name.size)));
    }
    std::vector<std::uint32_t> by_name(folded.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) {
        by_name[i] = static_cast<std::uint32_t>(i);
    }
    // Order among equal names does not matter, because equal names get the same place below.
    std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return folded[a] < folded[b]; });
    std::vector<std::uint32_t> place(folded.size());
    std::uint32_t at = 0;
    // Equal folded names share the index of their first sorted entry: names "b", "a", "a" get
    // places 2, 0, 0.
    for (std::size_t i = 0; i < by_name.size(); ++i) {
        if (i > 0 && folded[by_name[i]] != folded[by_name[i - 1]]) {
            at = static_cast<std::uint32_t>(i);
        }
        place[by_name[i]] = at;
    }
    return place;
}

// Reorders the shown rows (already in display order) by the chosen sort; ties keep display order.
void sort_shown(const LightSnapshot& snapshot, std::vector<const LightRow*>& shown, ListSort sort)
{
    switch (sort) {
    case ListSort::priority:
        return;
    case ListSort::newest:
        std::stable_sort(shown.begin(), shown.end(), [](const LightRow* a, const LightRow* b) {
            // Rows with no seen_key compare as INT64_MIN and go last; stable_sort keeps display
            // order among ties.
            return a->seen_key.value_or(INT64_MIN) > b->seen_key.value_or(INT64_MIN);
        });
        return;
    case ListSort::score:
        std::stable_sort(
            shown.begin(), shown.end(), [](const LightRow* a, const LightRow* b) { return a->rounded > b->rounded; });
        return;
    case ListSort::company: {
        // Places are rebuilt over every company on each company sort, whether or not the company
        // appears in shown.
        const std::vector<std::uint32_t> place = company_places(snapshot);
        std::stable_sort(shown.begin(), shown.end(), [&](const LightRow* a, const LightRow* b) {
            return place[a->company] < place[b->company];
        });
        return;
    }
    }
}

} // namespace

std::string_view density_name(Density value)
{
    switch (value) {
    case Density::few:
        return "few";
    case Density::normal:
        return "normal";
    case Density::many:
        return "many";
    }
    // Reached only for a value outside the enumerators.
    return "few";
}

std::optional<ListSort> parse_list_sort(std::string_view value)
{
    // Matching is exact and case-sensitive, so "Score" is unknown.
    if (value == "priority") {
        return ListSort::priority;
    }
    if (value == "newest") {
        return ListSort::newest;
    }
    if (value == "score") {
        return ListSort::score;
    }
    if (value == "company") {
        return ListSort::company;
    }
    return std::nullopt;
}

std::vector<MatchRecord> location_unclear_lane(db::Connection& conn, std::chrono::system_clock::time_point now)
{
    BaseQueryOptions options;
    options.location_unclear_lane = true;
    SqlQuery query = base_query(record_columns(), options);
    return build_matches(conn, db::query(query.sql, query.params, conn), now);
}

std::int64_t count_shown(db::Connection& conn, const ListFilters& filters)
{
    // Reads a fresh snapshot on every call; the overload below takes one the caller already has.
    return count_shown(conn, read_light_snapshot(conn), filters);
}

std::int64_t count_shown(db::Connection& conn, const LightSnapshot& snapshot, const ListFilters& filters)
{
    std::optional<std::vector<std::int64_t>> members;
    // No session existence check here: an unknown session has no members, so the count is 0 rather
    // than an error.
    if (filters.session_id) {
        members = session_members(conn, *filters.session_id);
    }
    return static_cast<std::int64_t>(compute(snapshot, filters, members ? &*members : nullptr).shown.size());
}

Result<ListPage> ranked_list(
    db::Connection& conn,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now)
{
    return ranked_list(conn, read_light_snapshot(conn), filters, page, now);
}

Result<ListPage> ranked_list(
    db::Connection& conn,
    const LightSnapshot& snapshot,
    const ListFilters& filters,
    const PageRequest& page,
    std::chrono::system_clock::time_point now)
{
    std::optional<review::SessionRecord> session;
    std::optional<std::vector<std::int64_t>> members;
    if (filters.session_id) {
        session = review::get_session(*filters.session_id, conn);
        // An unknown session id fails the whole request before any counting.
        if (!session) {
            return fail(ErrorKind::not_found, "not_found");
        }
        members = session_members(conn, *filters.session_id);
    }
    const std::vector<priorities::Priority>& list = snapshot.priorities;
    const StatusToken token = resolve_status_token(filters.show, filters.saved);

    Computed computed = compute(snapshot, filters, members ? &*members : nullptr);
    std::vector<const LightRow*>& shown = computed.shown;

    ListPage out;
    // Group counts, visible_undecided and fresh cover every shown row, not just the page, and are
    // taken before sorting.
    for (const LightRow* row : shown) {
        switch (group_of(row->score)) {
        case MatchGroup::best:
            ++out.group_counts.best;
            break;
        case MatchGroup::strong:
            ++out.group_counts.strong;
            break;
        case MatchGroup::review:
            ++out.group_counts.review;
            break;
        case MatchGroup::long_shot:
            ++out.group_counts.long_shot;
            break;
        }
        out.counts.visible_undecided += row->decision == Decision::none ? 1 : 0;
        out.counts.fresh += row->is_new ? 1 : 0;
    }
    // Top picks exist only in the undecided view, taken from display order before sort_shown runs.
    if (token == StatusToken::undecided) {
        for (std::size_t i = 0; i < shown.size() && i < TopCount; ++i) {
            out.top.push_back(shown[i]->id);
        }
    }
    // The top picks stay the display order's first; only the list and its pages follow the sort.
    sort_shown(snapshot, shown, page.sort);
    const auto total = static_cast<std::int64_t>(shown.size());
    // page is 1-based: page 3 with page_size 100 starts at offset 200 and takes ids 200 to 299
    // when that many exist.
    const std::int64_t offset = (page.page - 1) * page.page_size;
    std::vector<std::int64_t> page_ids;
    for (std::int64_t i = offset; i < total && i < offset + page.page_size; ++i) {
        page_ids.push_back(shown[static_cast<std::size_t>(i)]->id);
    }
    out.matches = page_records(conn, page_ids, list, page.sort, now);
    out.strong_count = computed.strong;
    out.weak_count = computed.weak;
    out.salary_filter_active = filters.min_salary > 0;
    out.unlisted_hidden = computed.unlisted_hidden;
    // The sort applied above does not affect the statistics, which depend only on the set of shown
    // rows.
    out.salary_stats = salary_stats(shown);
    out.counts.visible = total;
    out.counts.density = density(shown.size());
    out.counts.status = computed.status;
    out.priorities = list;
    out.session = std::move(session);
    out.total = total;
    out.page = page.page;
    out.page_size = page.page_size;
    // Page 3 of size 100 with 301 shown rows gives 300 < 301, so has_more is true.
    out.has_more = page.page * page.page_size < total;
    return out;
}

} // namespace huntloom::results
