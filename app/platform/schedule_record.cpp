/*
 * Turns a stored or posted JSON schedule into a ScheduleRecord and answers questions about it.
 * normalise_schedule starts from the struct defaults and lets each helper overwrite only what the
 * input validly holds. It reads the flags, then the time, weekly_day and weekdays, and reads the
 * cadence last. to_json writes the fields back under the same names. next_run combines
 * registered_days with parse_time_of_day to find the next start after a wall time, which
 * to_local_time produces from a clock moment. next_copy words the runs that follow.
 */
#include "platform/schedule_record.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace huntloom::platform {

namespace {

using Json = nlohmann::json;

// Indexed by weekday_index, so this order must match WeekdayCodes: Monday first.
constexpr std::array<std::string_view, 7> DayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// next_run checks today plus this many following days, 15 dates in all, so a single weekly day
// comes up at least twice in range.
constexpr int LookAheadDays = 14;

// The loose truth of a stored value: older settings files hold 0/1, "yes" or lists.
bool truthy(const Json& value)
{
    // For example, 0, 0.0, "", [], {} and null are false, while "no" is true because any non-empty
    // string counts.
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

// Only ASCII letters change, so non-ASCII bytes pass through and can never match a weekday code.
std::string upper_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// A present, non-empty field of the object, or nullptr.
const Json* non_empty(const Json& object, const char* key)
{
    auto found = object.find(key);
    // A key that is present but falsy, such as "" or 0, gives nullptr, so callers treat it as
    // missing.
    return found != object.end() && truthy(*found) ? &*found : nullptr;
}

void take_flags(const Json& object, ScheduleRecord& record)
{
    // Each flag is overwritten only when its key exists, so absent keys keep the ScheduleRecord
    // defaults.
    const std::pair<const char*, bool*> flags[] = {
        {"enabled", &record.enabled},
        {"toast", &record.toast},
        {"only_strong", &record.only_strong},
        {"healthcheck", &record.healthcheck},
        {"scan_on_open", &record.scan_on_open},
    };
    for (const auto& [key, target] : flags) {
        if (auto found = object.find(key); found != object.end()) {
            *target = truthy(*found);
        }
    }
}

void take_cadence(const Json& object, ScheduleRecord& record)
{
    auto found = object.find("cadence");
    if (found == object.end()) {
        return;
    }
    // A non-string cadence becomes "" and falls through to "daily". A missing key returned above
    // and kept the earlier value.
    const std::string cadence = found->is_string() ? found->get<std::string>() : std::string();
    if (cadence == "monthly") {
        // "monthly" is not among Cadences; it becomes weekly and keeps whatever weekly_day was
        // read.
        record.cadence = "weekly";
    } else if (cadence == "weekdays") {
        record.cadence = "custom";
        // Replaces any list read earlier with the Monday-to-Friday default.
        record.weekdays = ScheduleRecord{}.weekdays;
    } else if (std::find(Cadences.begin(), Cadences.end(), cadence) != Cadences.end()) {
        record.cadence = cadence;
    } else {
        record.cadence = "daily";
    }
}

// For example, ["fri", "Fri", "xyz", 3] gives ["FRI"]: case is folded, duplicates are dropped, and
// unknown codes and non-strings are skipped. A non-array gives an empty list, which the caller
// replaces with the defaults.
std::vector<std::string> valid_weekdays(const Json& list)
{
    std::vector<std::string> days;
    if (!list.is_array()) {
        return days;
    }
    for (const Json& entry : list) {
        if (!entry.is_string()) {
            continue;
        }
        std::string code = upper_ascii(entry.get<std::string>());
        if (weekday_index(code) && std::find(days.begin(), days.end(), code) == days.end()) {
            days.push_back(std::move(code));
        }
    }
    return days;
}

} // namespace

std::optional<int> weekday_index(std::string_view code)
{
    auto found = std::find(WeekdayCodes.begin(), WeekdayCodes.end(), code);
    if (found == WeekdayCodes.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - WeekdayCodes.begin());
}

std::optional<std::pair<int, int>> parse_time_of_day(std::string_view text)
{
    auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // Exactly five characters, so "9:00" and "09:00:00" are both rejected.
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
        return std::nullopt;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    return std::pair{hours, minutes};
}

ScheduleRecord normalise_schedule(const Json& value)
{
    ScheduleRecord record;
    if (!value.is_object()) {
        return record;
    }
    take_flags(value, record);

    // "time_of_day" wins. The older "time" is read only when "time_of_day" is absent or falsy. An
    // invalid time leaves "09:00".
    const Json* time = non_empty(value, "time_of_day");
    if (time == nullptr) {
        time = non_empty(value, "time");
    }
    if (time != nullptr && time->is_string() && parse_time_of_day(time->get_ref<const std::string&>())) {
        record.time_of_day = time->get<std::string>();
    }

    if (const Json* day = non_empty(value, "weekly_day"); day != nullptr && day->is_string()) {
        std::string code = upper_ascii(day->get<std::string>());
        // An unknown day string resets weekly_day to "MON" rather than keeping the earlier value.
        record.weekly_day = weekday_index(code) ? code : "MON";
    }
    if (const Json* days = non_empty(value, "weekdays")) {
        std::vector<std::string> kept = valid_weekdays(*days);
        // A list with no valid day falls back to Monday to Friday, never to an empty list.
        record.weekdays = kept.empty() ? ScheduleRecord{}.weekdays : std::move(kept);
    }
    // Last, so that the older "weekdays" cadence always means Monday to Friday.
    take_cadence(value, record);
    return record;
}

Json to_json(const ScheduleRecord& record)
{
    return Json{
        {"enabled", record.enabled},
        {"cadence", record.cadence},
        {"time_of_day", record.time_of_day},
        {"weekly_day", record.weekly_day},
        {"weekdays", record.weekdays},
        {"scan_on_open", record.scan_on_open},
        {"toast", record.toast},
        {"only_strong", record.only_strong},
        {"healthcheck", record.healthcheck},
    };
}

std::optional<std::vector<std::string>> registered_days(const ScheduleRecord& record)
{
    if (record.cadence == "weekly") {
        return std::vector<std::string>{record.weekly_day};
    }
    if (record.cadence == "custom") {
        return record.weekdays;
    }
    return std::nullopt;
}

std::optional<std::string> next_run(const ScheduleRecord& record, std::chrono::local_seconds now)
{
    using namespace std::chrono;
    if (!record.enabled) {
        return std::nullopt;
    }
    // A stored time that does not parse is treated as 09:00.
    const auto time = parse_time_of_day(record.time_of_day).value_or(std::pair{9, 0});
    const auto allowed = registered_days(record);
    // Flooring to whole days gives local midnight of the current date.
    const local_days today = floor<std::chrono::days>(now);
    for (int offset = 0; offset <= LookAheadDays; ++offset) {
        const local_days day = today + std::chrono::days(offset);
        // weekday's iso encoding is Monday = 1 … Sunday = 7.
        const auto code = WeekdayCodes[weekday(day).iso_encoding() - 1];
        // A nullopt allowed list, the daily case, lets every day qualify.
        if (allowed && std::find(allowed->begin(), allowed->end(), code) == allowed->end()) {
            continue;
        }
        const local_seconds start = day + hours(time.first) + minutes(time.second);
        // The start must be strictly later. At exactly 09:00:00 on a 09:00 daily schedule, the
        // answer is tomorrow. On Wednesday at 10:00 with weekly "MON", offset 5 gives next Monday.
        if (start > now) {
            const year_month_day date(day);
            return fmt::format(
                "{:04}-{:02}-{:02}T{:02}:{:02}",
                static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                time.first,
                time.second);
        }
    }
    return std::nullopt;
}

std::chrono::local_seconds to_local_time(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(moment);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    tzset(); // localtime_r need not notice a changed TZ by itself
    localtime_r(&seconds, &parts);
#endif
    // tm_year counts from 1900 and tm_mon from 0. For example, tm_year 124 with tm_mon 0 gives
    // January of year 2024.
    const local_days day{
        year{parts.tm_year + 1900} / month{static_cast<unsigned>(parts.tm_mon + 1)} /
        std::chrono::day{static_cast<unsigned>(parts.tm_mday)}};
    return day + hours(parts.tm_hour) + minutes(parts.tm_min) + std::chrono::seconds(parts.tm_sec);
}

std::string next_copy(const ScheduleRecord& record)
{
    if (!record.enabled) {
        return "Automatic digging is off - use Scan now anytime.";
    }
    if (record.cadence == "weekly") {
        // An unknown code falls back to index 0, Monday.
        const int index = weekday_index(record.weekly_day).value_or(0);
        return fmt::format("then every {} at this time", DayNames[static_cast<std::size_t>(index)]);
    }
    if (record.cadence == "custom") {
        std::string list;
        for (const std::string& code : record.weekdays) {
            const int index = weekday_index(code).value_or(0);
            // For example, weekdays ["MON", "WED"] give "Mon, Wed".
            list += (list.empty() ? "" : ", ") + std::string(DayNames[static_cast<std::size_t>(index)].substr(0, 3));
        }
        return fmt::format("then on {} at this time", list);
    }
    return "then every day at this time";
}

} // namespace huntloom::platform
