/*
 * Turns a scan's new-match count into an optional toast. The stored schedule setting says whether
 * toasts are on and whether only strong matches count. The resulting count becomes a short message
 * shown through the platform.
 */
#include "engine/scan/scan_notice.h"

#include "db/settings.h"
#include "platform/platform.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::scan {

namespace {

// Matches scoring below this are weak.
constexpr double WeakMatchScore = 4.0;
constexpr const char* NoticeTitle = "Huntloom";

} // namespace

platform::ScheduleRecord load_schedule(db::Connection& conn)
{
    return platform::normalise_schedule(db::get_setting("schedule", conn));
}

std::int64_t matches_to_announce(const platform::ScheduleRecord& record, std::int64_t new_count, db::Connection& conn)
{
    // With only_strong set, new_count is ignored and the table is counted again. Here a new match
    // scoring 4.0 or more counts.
    if (!record.only_strong) {
        return new_count;
    }
    auto row =
        db::query_one("SELECT COUNT(*) FROM job_matches WHERE is_new = 1 AND score >= ?", {WeakMatchScore}, conn);
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

std::optional<std::string> new_matches_notice(const platform::ScheduleRecord& record, std::int64_t count)
{
    if (!record.toast || count <= 0) {
        return std::nullopt;
    }
    // A count of 1 takes the singular wording. Zero or a negative count gives no notice.
    return std::to_string(count) + (count == 1 ? " new match \U0001F389" : " new matches \U0001F389");
}

void announce_new_matches(std::int64_t new_count, platform::Platform& system, db::Connection& conn)
{
    const platform::ScheduleRecord record = load_schedule(conn);
    if (!record.toast) {
        return;
    }
    const auto notice = new_matches_notice(record, matches_to_announce(record, new_count, conn));
    if (!notice) {
        return;
    }
    // A toast that fails, by its result or by throwing a std::exception, is only logged and never
    // reaches the caller.
    try {
        if (auto shown = system.show_toast(NoticeTitle, *notice); !shown) {
            log::info("huntloom.main", "new-match notification not shown");
        }
    } catch (const std::exception&) {
        log::info("huntloom.main", "new-match notification not shown");
    }
}

} // namespace huntloom::scan
