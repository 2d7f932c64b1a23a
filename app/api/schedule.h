#pragma once

// Routes under /api/schedule: the automatic-scan schedule (stored, registered with the system's
// scheduler, its next run), re-registering it, running the scan at once and a test notification.

#include "api/app_context.h"
#include "db/database.h"
#include "http/router.h"
#include "platform/platform.h"
#include "platform/schedule_record.h"

#include <optional>
#include <string>

namespace huntloom::api {

namespace schedule {

// The stored `schedule` setting, normalised.
[[nodiscard]] platform::ScheduleRecord load_settings(db::OptionalConnection conn = {});
// Registers (or removes) the scan and the monthly source check as the record says and stores the
// outcome in `schedule_registered` and `schedule_last_error`. Never throws; true on success.
bool apply_schedule(const platform::ScheduleRecord& record, platform::Platform& system, db::Connection& conn);
// The next run as local "YYYY-MM-DDTHH:MM" at the clock's time, or nullopt.
[[nodiscard]] std::optional<std::string> next_run(const platform::ScheduleRecord& record, const util::Clock& clock);

} // namespace schedule

void add_schedule_routes(http::Router& router, AppContext& app);
// The same with the platform given (tests pass one that records the calls).
void add_schedule_routes(http::Router& router, AppContext& app, platform::Platform& system);

} // namespace huntloom::api
