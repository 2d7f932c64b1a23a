#pragma once

// The notification that ends a scheduled scan: how many new matches to announce (only the strong
// ones when the schedule asks for that) and the words of the notice. Both the headless scan and the
// schedule's run-now reach it, so it sits beside the scan rather than with the routes.

#include "db/database.h"
#include "platform/schedule_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace huntloom::platform {
class Platform;
}

namespace huntloom::scan {

// The stored `schedule` setting, normalised.
[[nodiscard]] platform::ScheduleRecord load_schedule(db::Connection& conn);

// The count to announce after a scan that found `new_count` new matches.
[[nodiscard]] std::int64_t
matches_to_announce(const platform::ScheduleRecord& record, std::int64_t new_count, db::Connection& conn);

// The notice for that count, or nullopt when there is nothing to announce (or notices are off).
[[nodiscard]] std::optional<std::string> new_matches_notice(const platform::ScheduleRecord& record, std::int64_t count);

// Shows the notice after a scheduled scan that found `new_count` new matches, as the stored schedule
// asks. A notice that cannot be shown is logged and otherwise ignored: it never fails the scan.
void announce_new_matches(std::int64_t new_count, platform::Platform& system, db::Connection& conn);

} // namespace huntloom::scan
