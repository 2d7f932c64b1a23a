// Application progress of one job and weekly momentum over the pipeline.

#include "engine/tracker/detail/tracker_internal.h"
#include "util/number.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

namespace huntloom::tracker {

namespace {

// Derives one job's application progress and the weekly application counts. application_progress
// loads the job through load_pipeline, marks each step that its stage, view flag, documents,
// attempts and dates prove, and looks up the next step in a fixed table keyed by the last step
// marked. momentum finds the Monday-to-Sunday weeks around the local date of the given time and
// sorts into them the days from full_stamp_dates, which keeps only date_applied values that pass
// is_full_stamp. The date helpers work on whole calendar days and read a stamp's date as written,
// ignoring its time and offset.
bool digits(std::string_view text, std::size_t from, std::size_t count)
{
    if (from + count > text.size()) {
        return false;
    }
    for (std::size_t i = from; i < from + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

struct Guidance
{
    const char* current;
    const char* next_action;
    const char* missing_requirement;
    const char* next_view;
};

// There is one row for each of the six labels application_progress can end on, so every progress
// it returns gets a next step. A new label needs a row here too.
constexpr std::array<Guidance, 6> GuidanceTable{{
    {"Saved", "Review the match", "Open the match details and decide whether to continue.", "results"},
    {"Reviewed", "Tailor your resume", "A tailored resume has not been saved yet.", "apply-kit"},
    {"Tailored", "Finish the application packet", "Add or explicitly skip the cover letter stage.", "apply-kit"},
    {"Ready", "Apply to the job", "Review the packet before opening the employer form.", "apply"},
    {"Submitted", "Set a follow-up", "Choose a follow-up date in the Application Tracker.", "tracker"},
    {"Follow-up", "Track the response", "Keep interview and decision notes current.", "tracker"},
}};

} // namespace

bool is_full_stamp(std::string_view value)
{
    // digits checks its own bounds, so it can run before the length test. Only the shape is
    // tested, so a month of 13 still passes.
    if (!(digits(value, 0, 4) && value.size() >= 19 && value[4] == '-' && digits(value, 5, 2) && value[7] == '-' &&
          digits(value, 8, 2) && (value[10] == ' ' || value[10] == 'T') && digits(value, 11, 2) && value[13] == ':' &&
          digits(value, 14, 2) && value[16] == ':' && digits(value, 17, 2))) {
        return false;
    }
    std::size_t at = 19;
    if (at < value.size() && value[at] == '.') {
        std::size_t start = ++at;
        while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) != 0) {
            ++at;
        }
        if (at == start) {
            return false;
        }
    }
    if (at == value.size()) {
        return true;
    }
    if (value[at] == 'Z') {
        return at + 1 == value.size();
    }
    // An offset must end the value with a sign, two digits, a colon and two digits, as in +05:30,
    // which is exactly six characters.
    return (value[at] == '+' || value[at] == '-') && at + 6 == value.size() && digits(value, at + 1, 2) &&
           value[at + 3] == ':' && digits(value, at + 4, 2);
}

namespace detail {

std::optional<std::chrono::sys_days> parse_date(std::string_view text)
{
    // Only the first ten characters are tested and read, so a full stamp yields the date written
    // in it, with its time and offset ignored.
    if (!(digits(text, 0, 4) && text.size() >= 10 && text[4] == '-' && digits(text, 5, 2) && text[7] == '-' &&
          digits(text, 8, 2))) {
        return std::nullopt;
    }
    // The digits were checked above, so each part reads.
    auto number = [&](std::size_t from, std::size_t count) {
        return static_cast<int>(util::parse_int(text.substr(from, count)).value_or(0));
    };
    std::chrono::year_month_day ymd{
        std::chrono::year(number(0, 4)),
        std::chrono::month(static_cast<unsigned>(number(5, 2))),
        std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    // ok() turns a well-shaped but impossible date, such as month 13 or day 31 of a 30-day month,
    // into nullopt.
    return ymd.ok() ? std::optional<std::chrono::sys_days>(ymd) : std::nullopt;
}

std::chrono::sys_days monday_of(std::chrono::sys_days day)
{
    std::chrono::weekday weekday(day);
    // Weekday subtraction wraps modulo 7, so a Wednesday steps back 2 days and a Sunday steps back
    // 6, which ends each week on Sunday.
    return day - (weekday - std::chrono::Monday);
}

std::string format_date(std::chrono::sys_days day)
{
    std::chrono::year_month_day ymd(day);
    char buffer[16];
    std::snprintf(
        buffer,
        sizeof buffer,
        "%04d-%02u-%02u",
        static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()),
        static_cast<unsigned>(ymd.day()));
    return buffer;
}

std::vector<std::chrono::sys_days> full_stamp_dates(db::Connection& conn)
{
    std::vector<std::chrono::sys_days> out;
    // Both columns are tested, so jobs with only a legacy decision count; date-only or malformed
    // stamps are skipped.
    for (const db::Row& row : db::query(
             "SELECT date_applied FROM job_matches WHERE date_applied IS NOT NULL"
             " AND (pipeline_status IS NOT NULL OR track_status IS NOT NULL)",
             {},
             conn)) {
        std::string stamp = row["date_applied"].to_text();
        if (is_full_stamp(stamp)) {
            if (auto day = parse_date(stamp)) {
                out.push_back(*day);
            }
        }
    }
    return out;
}

} // namespace detail

std::optional<ApplicationProgress> application_progress(std::int64_t job_id, db::Connection& conn)
{
    // The time point only feeds freshness, which progress never reads, so the epoch is passed.
    auto rows = detail::load_pipeline(conn, std::chrono::system_clock::time_point{}, job_id);
    if (rows.empty()) {
        return std::nullopt;
    }
    const detail::PipelineRow& row = rows.front();
    std::vector<std::string> completed{"Saved"};
    const std::array<std::string_view, 4> reviewed_stages{"Reviewing", "Applied", "Interviewing", "Offer"};
    // A job counts as reviewed once viewed, or once its stage is past Saved even if it was never
    // opened.
    if (row.viewed || std::find(reviewed_stages.begin(), reviewed_stages.end(), row.stage) != reviewed_stages.end()) {
        completed.emplace_back("Reviewed");
    }
    if (row.has_tailored) {
        completed.emplace_back("Tailored");
    }
    // Each step is tested on its own, so a job with a follow-up date but no tailored résumé still
    // ends at Follow-up.
    if (row.has_tailored && row.has_cover_letter) {
        completed.emplace_back("Ready");
    }
    if (row.date_applied || row.submitted_attempt) {
        completed.emplace_back("Submitted");
    }
    if (row.follow_up_date) {
        completed.emplace_back("Follow-up");
    }
    ApplicationProgress progress{job_id, completed.back(), std::move(completed), std::nullopt};
    for (const Guidance& g : GuidanceTable) {
        if (progress.current == g.current) {
            progress.next = NextStep{g.next_action, g.missing_requirement, g.next_view};
        }
    }
    return progress;
}

Momentum momentum(SystemTime now, db::Connection& conn)
{
    auto today = detail::parse_date(local_date(now));
    auto this_monday = detail::monday_of(*today);
    auto last_monday = this_monday - std::chrono::days(7);
    auto next_monday = this_monday + std::chrono::days(7);
    std::int64_t this_week = 0;
    std::int64_t last_week = 0;
    // Only jobs still in the pipeline: a cleared decision keeps its stamp, but it is no longer an application.
    for (auto day : detail::full_stamp_dates(conn)) {
        // The weeks are half-open. On a Thursday, this week spans from three days back through
        // Sunday, and last week is the seven days before that; later stamps count in neither.
        if (day >= this_monday && day < next_monday) {
            ++this_week;
        } else if (day >= last_monday && day < this_monday) {
            ++last_week;
        }
    }
    // Only rows with a pipeline stage count here, unlike the stamps, which also take legacy
    // decisions; COUNT yields exactly one row.
    auto pipeline = db::query_one("SELECT COUNT(*) FROM job_matches WHERE pipeline_status IS NOT NULL", {}, conn);
    return Momentum{this_week, last_week, pipeline->at(0).as_int()};
}

} // namespace huntloom::tracker
