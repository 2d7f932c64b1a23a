// Listing the pipeline: stage tabs, smart views, search, sorts, paging and the needs-today panel,
// all in one pass over the rows in memory.

#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"
#include "util/unicode.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

namespace huntloom::tracker {

namespace {

using detail::Moments;
using detail::PipelineRow;

// Builds one tracker list from a single in-memory pass over every pipeline row. list_pipeline
// loads all rows and applies the requested sort. It then counts stage tabs, smart views and the
// needs-today panel over the whole set, before the stage, view and search filters narrow it to a
// total and a page. keeps decides view membership for both the counts and the filter, and
// waiting_entry sorts each row into the panel's nudges or its other waiting jobs. Dates and stamps
// are compared as text against the UTC strings in Moments.
bool set(const std::optional<std::string>& value)
{
    return value && !util::trim(*value).empty();
}

bool keeps(std::string_view view, const PipelineRow& row, const Moments& at)
{
    if (view == "not_tailored") {
        return !row.has_tailored;
    }
    if (view == "applied_week") {
        // week_ago is a UTC stamp with a time, so a date-only value on that same day compares
        // below it and is left out.
        return row.stage == "Applied" && row.date_applied && *row.date_applied >= at.week_ago;
    }
    if (view == "follow_ups_due") {
        // Due means a non-blank date at or before the UTC date of the request.
        return set(row.follow_up_date) && *row.follow_up_date <= at.today;
    }
    if (view == "saved_not_tailored") {
        return row.stage == "Saved" && !row.has_tailored;
    }
    if (view == "interview_prep") {
        return row.stage == "Interviewing";
    }
    return true;
}

bool is_view(std::string_view name)
{
    return std::find(TrackerViews.begin(), TrackerViews.end(), name) != TrackerViews.end();
}

// The key a sort orders by; nullopt sorts last whatever the direction.
std::optional<std::string> sort_key(TrackerSort sort, const PipelineRow& row)
{
    auto blank_is_null = [](const std::optional<std::string>& v) { return set(v) ? v : std::nullopt; };
    switch (sort) {
    case TrackerSort::deadline:
        return blank_is_null(row.deadline);
    case TrackerSort::follow_up:
        return blank_is_null(row.follow_up_date);
    case TrackerSort::updated:
        return blank_is_null(row.last_seen);
    case TrackerSort::saved:
        return blank_is_null(row.date_saved);
    case TrackerSort::stage:
        break;
    }
    return std::nullopt;
}

void apply_sort(std::vector<PipelineRow>& rows, std::optional<TrackerSort> sort)
{
    // Without a sort, the order from load_pipeline stays: rows with a saved date first, newest
    // saved first, then highest id.
    if (!sort) {
        return;
    }
    if (*sort == TrackerSort::stage) {
        std::stable_sort(rows.begin(), rows.end(), [](const PipelineRow& a, const PipelineRow& b) {
            int ra = rank(a.stage);
            int rb = rank(b.stage);
            // A negative rank, for a stage that rank does not know, maps to 99 so those rows go
            // after every known stage; the stable sort keeps base order among ties.
            return (ra < 0 ? 99 : ra) < (rb < 0 ? 99 : rb);
        });
        return;
    }
    bool descending = *sort == TrackerSort::updated || *sort == TrackerSort::saved;
    std::stable_sort(rows.begin(), rows.end(), [&](const PipelineRow& a, const PipelineRow& b) {
        auto ka = sort_key(*sort, a);
        auto kb = sort_key(*sort, b);
        // Missing keys go last in either direction, and two missing keys compare equal so their
        // base order holds.
        if (!ka || !kb) {
            return ka.has_value() && !kb.has_value();
        }
        return descending ? *ka > *kb : *ka < *kb;
    });
}

// Counts whole days from the date part of from_date to to_date. It gives 0 when either fails to
// parse, and a from_date after to_date also gives 0. Example: a job applied twelve days before
// today gives 12.
std::int64_t days_between(const std::string& from_date, const std::string& to_date)
{
    auto parse = [](const std::string& text) -> std::optional<std::chrono::sys_days> {
        int y = 0;
        unsigned m = 0;
        unsigned d = 0;
        if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) {
            return std::nullopt;
        }
        std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
        return ymd.ok() ? std::optional<std::chrono::sys_days>(ymd) : std::nullopt;
    };
    auto from = parse(from_date.substr(0, std::min<std::size_t>(10, from_date.size())));
    auto to = parse(to_date);
    if (!from || !to) {
        return 0;
    }
    return std::max<std::int64_t>(0, (*to - *from).count());
}

// The first matching stage wins; any other stage, or a Saved row already tailored, gets no entry.
std::optional<WaitingJob> waiting_entry(const PipelineRow& row, const Moments& at)
{
    auto entry = [&](std::string detail, WaitingAction action) {
        return WaitingJob{row.id, row.company, row.job_title, std::move(detail), action};
    };
    if (row.stage == "Interviewing") {
        return entry("Interview invite — pick a slot", WaitingAction::open);
    }
    if (row.stage == "Offer") {
        return entry("Offer — respond", WaitingAction::open);
    }
    if (row.stage == "Saved" && !row.has_tailored) {
        return entry("Saved, not tailored yet", WaitingAction::tailor);
    }
    if (row.stage == "Reviewing") {
        return entry("Reviewing — decide to apply or pass", WaitingAction::open);
    }
    if (row.stage == "Applied") {
        // ten_days_ago is a bare UTC date compared as text, so a full stamp must fall on an
        // earlier day, while a bare date on that day qualifies. A follow-up date that is set
        // suppresses the nudge.
        if (row.date_applied && *row.date_applied <= at.ten_days_ago && !set(row.follow_up_date)) {
            std::int64_t days = days_between(*row.date_applied, at.today);
            return entry(
                "Applied " + std::to_string(days) + " days ago, no reply — send a nudge?", WaitingAction::followup);
        }
        return entry("Applied — awaiting a reply", WaitingAction::open);
    }
    return std::nullopt;
}

NeedsToday needs_today(const std::vector<PipelineRow>& rows, const Moments& at)
{
    // Built from every loaded row before any filter but after sorting, so the requested sort also
    // orders the panel.
    NeedsToday panel;
    std::vector<WaitingJob> nudges;
    std::vector<WaitingJob> others;
    for (const PipelineRow& row : rows) {
        if (set(row.follow_up_date) && *row.follow_up_date <= at.today) {
            std::string detail = row.job_title;
            if (set(row.contact)) {
                detail += " · " + *row.contact;
            }
            // The test above already keeps the value at or before today as text, so its date part
            // equals today only when it is exactly today's bare date; anything else is overdue.
            detail += row.follow_up_date->substr(0, 10) == at.today ? " · due today" : " · overdue";
            panel.follow_ups.push_back(FollowUpDue{row.id, row.company, row.job_title, std::move(detail)});
        }
        if (auto entry = waiting_entry(row, at)) {
            (entry->action == WaitingAction::followup ? nudges : others).push_back(std::move(*entry));
        }
    }
    // Nudges fill the eight places first, then the other waiting jobs, each in row order; the rest
    // are dropped.
    for (auto* list : {&nudges, &others}) {
        for (WaitingJob& entry : *list) {
            if (panel.waiting.size() < 8) {
                panel.waiting.push_back(std::move(entry));
            }
        }
    }
    return panel;
}

// folded_q arrives trimmed and case-folded, and each field is folded here. Location and keywords
// are not searched.
bool search_hit(const PipelineRow& row, const std::string& folded_q)
{
    for (const std::optional<std::string>& field :
         {std::optional<std::string>(row.job_title),
          std::optional<std::string>(row.company),
          std::optional<std::string>(row.notes),
          row.contact,
          row.application_method,
          row.document_status}) {
        if (field && util::casefold(*field).find(folded_q) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A statuses list, even an empty one, replaces the single status. Unrecognized tokens drop out,
// and an empty result means no stage filter. The single status must equal a stage name exactly, so
// all, or a name in a different case, filters nothing.
std::vector<std::string> stage_filter(const ListQuery& query)
{
    std::vector<std::string> stages;
    if (query.statuses) {
        for (const std::string& token : *query.statuses) {
            if (auto stage = match_stage(token)) {
                stages.emplace_back(name(*stage));
            }
        }
        return stages;
    }
    if (std::find(PipelineStatuses.begin(), PipelineStatuses.end(), query.status) != PipelineStatuses.end()) {
        stages.push_back(query.status);
    }
    return stages;
}

// When a views list is given, the single view joins it only if the list has entries; unknown names
// are dropped either way.
std::vector<std::string> view_filter(const ListQuery& query)
{
    std::vector<std::string> views;
    if (query.views) {
        for (const std::string& token : *query.views) {
            if (is_view(token)) {
                views.push_back(token);
            }
        }
        if (!query.views->empty() && is_view(query.view)) {
            views.push_back(query.view);
        }
        return views;
    }
    if (is_view(query.view)) {
        views.push_back(query.view);
    }
    return views;
}

} // namespace

bool RowUpdate::empty() const
{
    return !status && !notes && !follow_up_date && !deadline && !contact && !application_method && !document_status;
}

std::string_view name(WaitingAction action)
{
    switch (action) {
    case WaitingAction::open:
        return "open";
    case WaitingAction::tailor:
        return "tailor";
    case WaitingAction::followup:
        return "followup";
    }
    return "open";
}

Result<std::optional<TrackerSort>> parse_tracker_sort(std::string_view text)
{
    constexpr std::array<std::pair<TrackerSort, std::string_view>, 5> Names{{
        {TrackerSort::deadline, "deadline"},
        {TrackerSort::follow_up, "follow_up"},
        {TrackerSort::updated, "updated"},
        {TrackerSort::saved, "saved"},
        {TrackerSort::stage, "stage"},
    }};
    // Example: " Deadline " trims and folds to deadline. Blank text means no sort rather than an
    // error.
    std::string folded = util::casefold(util::trim(text));
    if (folded.empty()) {
        return std::optional<TrackerSort>();
    }
    for (const auto& [sort, spelled] : Names) {
        if (spelled == folded) {
            return std::optional<TrackerSort>(sort);
        }
    }
    return fail(ErrorKind::bad_request, "bad_sort");
}

Result<void> check_list_query(const ListQuery& query)
{
    if (query.page <= 0 || (query.page_size && *query.page_size <= 0)) {
        return fail(ErrorKind::bad_request, "bad_page");
    }
    return {};
}

PipelineList list_pipeline(const ListQuery& query, SystemTime now, db::Connection& conn)
{
    Moments at = detail::moments(now);
    std::vector<PipelineRow> rows = detail::load_pipeline(conn, now);
    apply_sort(rows, query.sort);

    PipelineList out;
    for (std::size_t i = 0; i < PipelineStatuses.size(); ++i) {
        // A row whose stored stage is not in PipelineStatuses counts in all but in no tab.
        out.stage_counts[i] =
            std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.stage == PipelineStatuses[i]; });
    }
    out.all = static_cast<std::int64_t>(rows.size());
    for (std::size_t i = 0; i < TrackerViews.size(); ++i) {
        out.view_counts[i] =
            std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return keeps(TrackerViews[i], r, at); });
    }
    out.needs_today = needs_today(rows, at);

    std::vector<std::string> stages = stage_filter(query);
    std::vector<std::string> views = view_filter(query);
    std::string folded_q = util::casefold(util::trim(query.q));
    std::vector<const PipelineRow*> kept;
    for (const PipelineRow& row : rows) {
        // Stages combine as any-of and views as all-of, and a search must also hit.
        if (!stages.empty() && std::find(stages.begin(), stages.end(), row.stage) == stages.end()) {
            continue;
        }
        if (!std::all_of(views.begin(), views.end(), [&](const std::string& v) { return keeps(v, row, at); })) {
            continue;
        }
        if (!folded_q.empty() && !search_hit(row, folded_q)) {
            continue;
        }
        kept.push_back(&row);
    }
    out.total = static_cast<std::int64_t>(kept.size());
    std::size_t begin = 0;
    std::size_t end = kept.size();
    if (query.page_size) {
        // Paging far past the end is an empty page, never an overflow.
        auto size = static_cast<std::uint64_t>(*query.page_size);
        auto skipped_pages = static_cast<std::uint64_t>(query.page - 1);
        // Example with 25 kept rows and size 10: page 3 skips 2 pages, so begin is 20 and end is
        // 25. Page 4 skips 3, more than 25 / 10 = 2, so begin is 25 and the page is empty.
        begin = skipped_pages > kept.size() / size ? kept.size() : static_cast<std::size_t>(skipped_pages * size);
        begin = std::min(begin, kept.size());
        end = begin + static_cast<std::size_t>(std::min<std::uint64_t>(size, kept.size() - begin));
    }
    for (std::size_t i = begin; i < end; ++i) {
        out.rows.push_back(kept[i]->record);
    }
    return out;
}

} // namespace huntloom::tracker
