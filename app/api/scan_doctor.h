#pragma once

// The scan doctor: seven checks of the user's set-up and last run, each "warn" or "ok", and a
// headline naming the first problem (or that the set-up looks healthy) with where to fix it.
//
// The last run's own counts sharpen two checks. "location_strict" also warns when the location
// rules set aside at least half of the run's title matches, titled "Your places set aside most
// title matches" with the counts in its detail, so "Location scope looks open" is never said then.
// "no_jobs_found" does not blame the titles when they did match postings that were set aside for
// their place.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace huntloom::api {

struct DoctorFacts
{
    std::int64_t companies = 0;
    std::int64_t title_keywords = 0;
    std::int64_t must_have_keywords = 0; // either kind
    struct LastRun
    {
        std::int64_t companies_checked = 0;
        std::int64_t jobs_found = 0;
        std::int64_t new_count = 0;
        // From its report, when it counts them: postings that matched the titles, and how many of
        // those were outside the user's places.
        std::optional<std::int64_t> title_matches{};
        std::int64_t outside_places = 0;
    };
    std::optional<LastRun> last_done_run;
    std::int64_t matches = 0;
    std::int64_t weak_matches = 0; // score below the weak-match threshold
    std::int64_t cities = 0;
    bool include_metro = true;
};

[[nodiscard]] DoctorFacts read_doctor_facts(db::Connection& conn);
// `headline` and `checks` for the facts.
[[nodiscard]] nlohmann::ordered_json scan_doctor(const DoctorFacts& facts);

} // namespace huntloom::api
