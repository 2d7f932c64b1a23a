/*
 * Tests how a stored schedule in JSON is normalised into a ScheduleRecord, and what is derived
 * from that record. normalise_schedule accepts any JSON value and falls back to a default field by
 * field: it maps cadences, checks times and days, and turns flags into booleans. to_json,
 * registered_days, next_run and next_copy all work on the normalised record. next_run takes the
 * current local time as an argument, and to_local_time converts a system instant using the TZ
 * setting.
 */
#include "platform/schedule_record.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::platform {
namespace {

using nlohmann::json;
using namespace std::chrono;

// The default weekday list, also used whenever a stored list yields no valid day.
const std::vector<std::string> MonToFri = {"MON", "TUE", "WED", "THU", "FRI"};

TEST(ScheduleRecord, MissingOrNonObjectValuesGiveTheDefaults)
{
    // null, a string, an array and an empty object all produce exactly the default record.
    for (const json& value : {json(nullptr), json("daily"), json::array({1}), json::object()}) {
        const ScheduleRecord record = normalise_schedule(value);
        EXPECT_EQ(to_json(record), to_json(ScheduleRecord{})) << value.dump();
    }
    // Pins every default value and the JSON field names that are written back.
    EXPECT_EQ(
        to_json(ScheduleRecord{}),
        json::parse(R"({"enabled":true,"cadence":"daily","time_of_day":"09:00","weekly_day":"MON",
            "weekdays":["MON","TUE","WED","THU","FRI"],"scan_on_open":true,"toast":true,"only_strong":false,
            "healthcheck":true})"));
}

TEST(ScheduleRecord, CadencesOldAndUnknownAreMapped)
{
    struct Case
    {
        json body;
        std::string cadence;
        std::vector<std::string> weekdays;
    };
    // The old weekdays cadence becomes custom with the Monday-to-Friday list, ignoring the stored
    // SAT. monthly becomes weekly, and an unknown name or a non-string becomes daily.
    const Case cases[] = {
        {{{"cadence", "weekdays"}, {"weekdays", {"SAT"}}}, "custom", MonToFri},
        {{{"cadence", "monthly"}}, "weekly", MonToFri},
        {{{"cadence", "hourly"}}, "daily", MonToFri},
        {{{"cadence", 7}}, "daily", MonToFri},
        {{{"cadence", "custom"}, {"weekdays", {"sat", "sun"}}}, "custom", {"SAT", "SUN"}},
        {{{"cadence", "weekly"}}, "weekly", MonToFri},
    };
    for (const Case& c : cases) {
        const ScheduleRecord record = normalise_schedule(c.body);
        EXPECT_EQ(record.cadence, c.cadence) << c.body.dump();
        EXPECT_EQ(record.weekdays, c.weekdays) << c.body.dump();
    }
}

TEST(ScheduleRecord, TimesMustBeStrictTwentyFourHourText)
{
    // Only exact HH:MM text is kept, with hours 00-23 and minutes 00-59. Anything else, including
    // a missing leading zero, padding spaces or a number, falls back to 09:00.
    const std::pair<json, std::string> cases[] = {
        {{{"time_of_day", "9:00"}}, "09:00"},
        {{{"time_of_day", "24:00"}}, "09:00"},
        {{{"time_of_day", "09:60"}}, "09:00"},
        {{{"time_of_day", "23:59"}}, "23:59"},
        {{{"time_of_day", "00:00"}}, "00:00"},
        {{{"time_of_day", " 7:30"}}, "09:00"},
        {{{"time_of_day", "07:30 "}}, "09:00"},
        {{{"time_of_day", 730}}, "09:00"},
        // The older field is read when the new one is missing or empty, and only then.
        {{{"time", "06:15"}}, "06:15"},
        {{{"time_of_day", ""}, {"time", "06:15"}}, "06:15"},
        {{{"time_of_day", "18:00"}, {"time", "06:15"}}, "18:00"},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(normalise_schedule(body).time_of_day, expected) << body.dump();
    }
}

TEST(ScheduleRecord, DaysAreUpperCasedValidatedAndDeduplicated)
{
    // Days are upper-cased, unknown names are dropped and repeats are removed, keeping the first:
    // fri, mon, FRI, xyz gives FRI, MON.
    EXPECT_EQ(
        normalise_schedule({{"weekdays", {"fri", "mon", "FRI", "xyz"}}}).weekdays,
        (std::vector<std::string>{"FRI", "MON"}));
    // If no valid string remains, or the value is not an array, the default list is used.
    EXPECT_EQ(normalise_schedule({{"weekdays", {"xyz", 3}}}).weekdays, MonToFri);
    EXPECT_EQ(normalise_schedule({{"weekdays", "MON"}}).weekdays, MonToFri);
    EXPECT_EQ(normalise_schedule({{"weekly_day", "wed"}}).weekly_day, "WED");
    // An unknown or empty weekly day falls back to MON.
    EXPECT_EQ(normalise_schedule({{"weekly_day", "Funday"}}).weekly_day, "MON");
    EXPECT_EQ(normalise_schedule({{"weekly_day", ""}}).weekly_day, "MON");
}

TEST(ScheduleRecord, FlagsTakeTheTruthOfWhatIsStored)
{
    // Flags take the truth of the JSON value: 0, an empty string, null and false are false, while
    // 1, a non-empty string and a non-empty array are true.
    const ScheduleRecord off = normalise_schedule(
        {{"enabled", 0}, {"toast", ""}, {"scan_on_open", nullptr}, {"healthcheck", false}, {"only_strong", 1}});
    EXPECT_FALSE(off.enabled);
    EXPECT_FALSE(off.toast);
    EXPECT_FALSE(off.scan_on_open);
    EXPECT_FALSE(off.healthcheck);
    EXPECT_TRUE(off.only_strong);
    const ScheduleRecord on = normalise_schedule({{"enabled", "yes"}, {"only_strong", {1}}});
    EXPECT_TRUE(on.enabled);
    EXPECT_TRUE(on.only_strong);
}

TEST(ScheduleRecord, RegisteredDaysFollowTheCadence)
{
    // Daily registers no day filter. Weekly uses only weekly_day and custom only the weekdays
    // list, whatever the other field holds.
    EXPECT_EQ(registered_days(normalise_schedule({{"cadence", "daily"}})), std::nullopt);
    EXPECT_EQ(
        registered_days(normalise_schedule({{"cadence", "weekly"}, {"weekly_day", "WED"}, {"weekdays", {"SAT"}}})),
        std::vector<std::string>{"WED"});
    EXPECT_EQ(
        registered_days(normalise_schedule({{"cadence", "custom"}, {"weekly_day", "WED"}, {"weekdays", {"SAT"}}})),
        std::vector<std::string>{"SAT"});
}

// Builds a local wall-clock time that is tied to no zone.
local_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0)
{
    return local_days{year{y} / month{m} / day{d}} + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(ScheduleNextRun, FirstAllowedDayWhoseTimeIsStillAhead)
{
    // 2026-12-14 is a Monday.
    struct Case
    {
        json body;
        local_seconds now;
        std::optional<std::string> expected;
    };
    // At exactly 09:00 a Monday run has already passed, because the time must be strictly ahead,
    // so the next one is Tuesday; one second earlier it is the same day. The cases also cross a
    // year end and a leap February. From a Tuesday at 10:00 with SUN and TUE, Tuesday's slot is
    // gone, so the run falls on Sunday. A disabled schedule has no next run.
    const Case cases[] = {
        {json::object(), at(2026, 12, 14, 9, 0, 0), "2026-12-15T09:00"},
        {json::object(), at(2026, 12, 14, 8, 59, 59), "2026-12-14T09:00"},
        {{{"time_of_day", "23:59"}}, at(2026, 12, 31, 23, 59, 0), "2027-01-01T23:59"},
        {{{"cadence", "weekly"}, {"weekly_day", "WED"}}, at(2026, 12, 14, 12, 0), "2026-12-16T09:00"},
        {{{"cadence", "weekly"}, {"weekly_day", "MON"}}, at(2026, 12, 14, 9, 0, 1), "2026-12-21T09:00"},
        {{{"cadence", "custom"}, {"weekdays", {"SUN", "TUE"}}}, at(2026, 12, 15, 10, 0), "2026-12-20T09:00"},
        {{{"cadence", "custom"}, {"weekdays", {"FRI"}}}, at(2028, 2, 28, 0, 0), "2028-03-03T09:00"},
        {{{"enabled", false}}, at(2026, 12, 14, 8, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_run(normalise_schedule(c.body), c.now), c.expected) << c.body.dump();
    }
}

TEST(ScheduleNextRun, LocalTimeFollowsTheZone)
{
    // One system-clock instant, 23:45 UTC, is rendered under two zones set through TZ.
    const auto moment = sys_days{year{2026} / 12 / 14} + hours(23) + minutes(45);
    {
        test::ScopedEnv tz("TZ", "UTC0");
        EXPECT_EQ(to_local_time(moment), at(2026, 12, 14, 23, 45));
    }
    {
        // Five and a half hours east of UTC: already the next day.
        test::ScopedEnv tz("TZ", "XST-5:30");
        EXPECT_EQ(to_local_time(moment), at(2026, 12, 15, 5, 15));
    }
}

TEST(ScheduleNextRun, CopyNamesTheDays)
{
    // Weekly names the full day, custom lists short day names in stored order, and a disabled
    // schedule gives a fixed off message whatever its cadence.
    const std::pair<json, std::string> cases[] = {
        {{{"enabled", false}, {"cadence", "weekly"}}, "Automatic digging is off - use Scan now anytime."},
        {json::object(), "then every day at this time"},
        {{{"cadence", "weekly"}, {"weekly_day", "wed"}}, "then every Wednesday at this time"},
        {{{"cadence", "weekly"}, {"weekly_day", "SUN"}}, "then every Sunday at this time"},
        {{{"cadence", "custom"}, {"weekdays", {"THU", "MON", "SAT"}}}, "then on Thu, Mon, Sat at this time"},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(next_copy(normalise_schedule(body)), expected) << body.dump();
    }
}

} // namespace
} // namespace huntloom::platform
