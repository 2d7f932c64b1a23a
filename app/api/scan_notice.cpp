/*
 * Decides how many new matches a scheduled scan announces and words the notice, or leaves the
 * notice out.
 */
#include "api/scan_notice.h"

namespace huntloom::api {

namespace {

// Matches scoring below this are weak.
constexpr double WeakMatchScore = 4.0;

} // namespace

// With only_strong off, the scan's own new count is used. With it on, the database is counted
// instead: new matches scoring at least 4.0, whatever new_count says. A missing row counts as 0.
std::int64_t matches_to_announce(const platform::ScheduleRecord& record, std::int64_t new_count, db::Connection& conn)
{
    if (!record.only_strong) {
        return new_count;
    }
    auto row =
        db::query_one("SELECT COUNT(*) FROM job_matches WHERE is_new = 1 AND score >= ?", {WeakMatchScore}, conn);
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

std::optional<std::string> new_matches_notice(const platform::ScheduleRecord& record, std::int64_t count)
{
    // No notice when the schedule's toast is off or there is nothing to announce; a count of 1
    // takes the singular "match".
    if (!record.toast || count <= 0) {
        return std::nullopt;
    }
    return std::to_string(count) + (count == 1 ? " new match \U0001F389" : " new matches \U0001F389");
}

} // namespace huntloom::api
