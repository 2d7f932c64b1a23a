#pragma once

// Shared by the tracker sources only.

#include "engine/tracker/tracker.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::tracker::detail {

// The clock readings one request compares stored text against, in SQLite's forms.
struct Moments
{
    std::string today;        // UTC date, date('now')
    std::string week_ago;     // datetime('now', '-7 days')
    std::string ten_days_ago; // date('now', '-10 days')
    std::string local_today;  // local calendar date
};
[[nodiscard]] Moments moments(SystemTime now);

// One pipeline row with what views, sorts and the panels look at, and its wire record.
struct PipelineRow
{
    std::int64_t id = 0;
    std::string stage;
    std::string job_title;
    std::string company;
    std::optional<std::string> date_saved;
    std::optional<std::string> date_applied;
    std::optional<std::string> follow_up_date;
    std::optional<std::string> deadline;
    std::optional<std::string> last_seen;
    std::optional<std::string> contact;
    std::string notes;
    std::optional<std::string> application_method;
    std::optional<std::string> document_status;
    bool viewed = false;
    bool has_tailored = false;
    bool has_cover_letter = false;
    bool submitted_attempt = false;
    TrackerRow record;
};

// Every pipeline row in base order (date_saved descending, rows without one last, then id
// descending), or only the one with `only_id`.
[[nodiscard]] std::vector<PipelineRow>
load_pipeline(db::Connection& conn, SystemTime now, std::optional<std::int64_t> only_id = std::nullopt);

// "YYYY-MM-DD" at the start of a text as a day, or nullopt.
[[nodiscard]] std::optional<std::chrono::sys_days> parse_date(std::string_view text);
[[nodiscard]] std::chrono::sys_days monday_of(std::chrono::sys_days day);
[[nodiscard]] std::string format_date(std::chrono::sys_days day);
// The dates of the full-stamp application times of the jobs in the pipeline (momentum and the report
// count the same applications).
[[nodiscard]] std::vector<std::chrono::sys_days> full_stamp_dates(db::Connection& conn);

[[nodiscard]] std::optional<std::string> text_of(const db::Value& value);

// What the tracker reads from a document's stored meta JSON; anything unreadable reads as absent.
struct DocumentMeta
{
    MetaScalar strength;
    MetaScalar score;
    std::optional<std::size_t> missing_keywords; // the length of the missing_keywords list
    std::optional<std::int64_t> keyword_total;   // a whole number, else 0 when the key is present
};
[[nodiscard]] DocumentMeta read_meta(const db::Value& stored);

} // namespace huntloom::tracker::detail
