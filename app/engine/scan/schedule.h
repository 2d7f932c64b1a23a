#pragma once

// The automatic scan's schedule beyond its stored record: registering it with the system's
// scheduler, when it runs next, and how the last registration went.

#include "db/database.h"
#include "platform/schedule_record.h"
#include "util/clock.h"

#include <optional>
#include <string>

namespace huntloom::platform {
class Platform;
}

namespace huntloom::scan {

// Registers (or removes) the scan and the monthly source check as the record says and stores the
// outcome in `schedule_registered` and `schedule_last_error`. Never throws; true on success.
bool apply_schedule(const platform::ScheduleRecord& record, platform::Platform& system, db::Connection& conn);

// Stores the record as the `schedule` setting, then registers it; true when the registration worked.
bool save_schedule(const platform::ScheduleRecord& record, platform::Platform& system, db::Connection& conn);

// The next run as local "YYYY-MM-DDTHH:MM" at the clock's time, or nullopt.
[[nodiscard]] std::optional<std::string> next_run(const platform::ScheduleRecord& record, const util::Clock& clock);

struct ScheduleStatus
{
    bool registered = false;             // enabled, and the last registration worked
    std::string last_error;              // the scheduler's message of the last failed registration
    std::optional<std::string> last_run; // when the last scan finished
    std::optional<std::string> next_run;
    std::string next_copy; // the next run in words
};

[[nodiscard]] ScheduleStatus
read_schedule_status(const platform::ScheduleRecord& record, const util::Clock& clock, db::Connection& conn);

} // namespace huntloom::scan
