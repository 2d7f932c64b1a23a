#pragma once

// The scan doctor: seven checks of the user's set-up and last run, each warning or not, and a
// headline naming the first problem (or that the set-up looks healthy) with where to fix it.
//
// The last run's own counts sharpen two checks. "location_strict" also warns when the location
// rules set aside at least half of the run's title matches, titled "Your places set aside most
// title matches" with the counts in its detail, so "Location scope looks open" is never said then.
// "no_jobs_found" does not blame the titles when they did match postings that were set aside for
// their place.

#include "engine/scan/advice_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::db {
class Connection;
}

namespace huntloom::scan {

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

// The checks, in the order they are shown.
enum class DoctorCheckId
{
    companies,
    titles,
    must_have_overload,
    no_jobs_found,
    all_seen,
    location_strict,
    weak_scores
};

struct DoctorCheck
{
    DoctorCheckId id = DoctorCheckId::companies;
    bool warns = false;
    std::string title;  // said when it heads the advice
    std::string detail; // the warning's note, and the headline's detail
    AdviceView view = AdviceView::companies;
    std::string ok_note; // the note when it does not warn
};

struct DoctorHeadline
{
    std::optional<DoctorCheckId> check; // nullopt: the set-up looks healthy
    std::string title;
    std::string detail;
    AdviceView view = AdviceView::schedule;
};

struct DoctorAdvice
{
    DoctorHeadline headline;
    std::vector<DoctorCheck> checks;
};

[[nodiscard]] DoctorAdvice advise(const DoctorFacts& facts);

} // namespace huntloom::scan
