/*
 * Pushes a schedule record to the system's scheduler and reports on it. apply_schedule first
 * registers or removes the scan, then the health check, and stores the outcome in two settings.
 * save_schedule stores the record as the `schedule` setting before applying it.
 * read_schedule_status combines those settings with the record and with the next run worked out
 * from the clock.
 */
#include "engine/scan/schedule.h"

#include "db/settings.h"
#include "platform/platform.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::scan {

namespace {

constexpr const char* Logger = "huntloom.schedule";

// A text setting; the loose settings reading may hand back a number for a text such as "1".
std::optional<std::string> text_setting(std::string_view key, db::Connection& conn)
{
    // A missing setting comes back as JSON null, which reads here as no text at all.
    nlohmann::json value = db::get_setting(key, conn);
    if (value.is_null()) {
        return std::nullopt;
    }
    // Example: a setting stored as the number 1 reads back as the text "1" through dump.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

bool apply_schedule(const platform::ScheduleRecord& record, platform::Platform& system, db::Connection& conn)
{
    platform::Status outcome;
    try {
        // An enabled record registers with its cadence, time and days; a disabled one removes the
        // scan from the scheduler.
        outcome = record.enabled
                      ? system.register_schedule(record.cadence, record.time_of_day, platform::registered_days(record))
                      : system.unregister_schedule();
        // The health check is touched only after the scan step succeeded. It is removed whenever
        // the scan is disabled or the check is turned off.
        if (outcome) {
            // The source check only ever runs beside an enabled scan schedule.
            outcome =
                record.enabled && record.healthcheck ? system.register_healthcheck() : system.unregister_healthcheck();
        }
    } catch (const std::exception& error) {
        // An exception becomes an error status, so the settings below still record the failure.
        outcome = tl::unexpected(std::string(error.what()));
    }
    try {
        // A failure always stores false. On success an empty error replaces the message of any
        // earlier failure.
        db::set_setting("schedule_registered", outcome ? record.enabled : false, conn);
        db::set_setting("schedule_last_error", outcome ? std::string() : outcome.error(), conn);
    } catch (const std::exception& error) {
        log::error(Logger, "could not store the registration outcome: {}", error.what());
        return false;
    }
    // Reached only after both settings were stored; a failure to store them has already returned
    // false.
    if (!outcome) {
        // The scheduler's message may hold the user's home path: it goes to the setting, not the log.
        log::warning(Logger, "schedule registration failed (enabled={})", record.enabled);
    }
    return outcome.has_value();
}

bool save_schedule(const platform::ScheduleRecord& record, platform::Platform& system, db::Connection& conn)
{
    db::set_setting("schedule", platform::to_json(record), conn);
    return apply_schedule(record, system, conn);
}

std::optional<std::string> next_run(const platform::ScheduleRecord& record, const util::Clock& clock)
{
    return platform::next_run(record, platform::to_local_time(clock.now()));
}

ScheduleStatus
read_schedule_status(const platform::ScheduleRecord& record, const util::Clock& clock, db::Connection& conn)
{
    const nlohmann::json registered = db::get_setting("schedule_registered", conn);
    ScheduleStatus status;
    // A stored true counts only while the record is still enabled and the setting really holds a
    // boolean.
    status.registered = record.enabled && registered.is_boolean() && registered.get<bool>();
    status.last_error = text_setting("schedule_last_error", conn).value_or("");
    status.last_run = text_setting("last_run_at", conn);
    status.next_run = next_run(record, clock);
    status.next_copy = platform::next_copy(record);
    return status;
}

} // namespace huntloom::scan
