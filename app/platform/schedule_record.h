#pragma once

// The user's automatic-scan schedule as stored in the `schedule` setting: reading any stored or
// posted value into a sound record, when the next run falls, and how the screen words it.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::platform {

// Monday first, the order the screen offers them in.
inline constexpr std::array<std::string_view, 7> WeekdayCodes = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
inline constexpr std::array<std::string_view, 3> Cadences = {"daily", "weekly", "custom"};

struct ScheduleRecord
{
    bool enabled = true;
    std::string cadence = "daily";
    std::string time_of_day = "09:00";
    std::string weekly_day = "MON";
    std::vector<std::string> weekdays = {"MON", "TUE", "WED", "THU", "FRI"};
    bool scan_on_open = true;
    bool toast = true;
    bool only_strong = false;
    bool healthcheck = true;
};

// Any value (a stored setting, a posted body, null) as a valid record: defaults for what is
// missing, older cadences and the older `time` field mapped, invalid times and days replaced.
[[nodiscard]] ScheduleRecord normalise_schedule(const nlohmann::json& value);
// The record's fields under their stored names.
[[nodiscard]] nlohmann::json to_json(const ScheduleRecord& record);

// The days the scan is registered for: the weekly day alone, the custom list, none when daily.
[[nodiscard]] std::optional<std::vector<std::string>> registered_days(const ScheduleRecord& record);

// Monday = 0 … Sunday = 6, or nullopt for anything that is not an upper-case weekday code.
[[nodiscard]] std::optional<int> weekday_index(std::string_view code);
// "HH:MM" with hours 0-23 and minutes 0-59, exactly two digits each; nullopt otherwise.
[[nodiscard]] std::optional<std::pair<int, int>> parse_time_of_day(std::string_view text);

// The next scheduled start after `now` (local wall time) within today and the next 14 days, as
// "YYYY-MM-DDTHH:MM"; nullopt when the schedule is off or no day qualifies.
[[nodiscard]] std::optional<std::string> next_run(const ScheduleRecord& record, std::chrono::local_seconds now);
// The wall time of this machine's time zone for a moment.
[[nodiscard]] std::chrono::local_seconds to_local_time(std::chrono::system_clock::time_point moment);
// The sentence under the next run: when the following runs happen, or that the schedule is off.
[[nodiscard]] std::string next_copy(const ScheduleRecord& record);

} // namespace huntloom::platform
