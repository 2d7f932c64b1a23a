/*
 * Gathers setup facts and last-run facts from the database and turns them into a fixed list of
 * diagnostic checks plus one headline. read_doctor_facts counts companies, keywords and matches.
 * It also reads the newest finished run with its report's title-match tally and loads the location
 * settings. advise then evaluates checks_for and headlines the first check that warns, so the
 * order of the checks is the order of priority for the advice.
 */
#include "engine/scan/doctor.h"

#include "db/database.h"
#include "engine/location/settings.h"
#include "engine/scan/run_report.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::scan {

namespace {

// Fewer than 20 companies warns, 4 or more must-haves warns, a match scoring under 4.0 is weak,
// and weak matches above 60% of all matches warn.
constexpr std::int64_t FewCompanies = 20;
constexpr std::int64_t TooManyMustHaves = 4;
constexpr double WeakMatchScore = 4.0;
constexpr double WeakShare = 0.6;

std::int64_t count(db::Connection& conn, std::string_view sql, const db::Params& params = {})
{
    auto row = db::query_one(sql, params, conn);
    // A missing row or a NULL count reads as 0.
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

std::string plural(std::int64_t n, const char* one, const char* many)
{
    // Puts the number first; for example, plural(1, " job title", " job titles") gives "1 job
    // title".
    return std::to_string(n) + (n == 1 ? one : many);
}

std::string set_aside_detail(const DoctorFacts::LastRun& run)
{
    // A run whose report did not count title matches shows 0 as the denominator.
    return std::to_string(run.outside_places) + " of " + std::to_string(run.title_matches.value_or(0)) +
           " postings that matched your titles in the last scan were outside your places. Add nearby places, "
           "include the metro area or allow remote roles to bring them in.";
}

std::vector<DoctorCheck> checks_for(const DoctorFacts& f)
{
    const std::string companies = std::to_string(f.companies);
    const std::string titles = std::to_string(f.title_keywords);
    const std::string must = std::to_string(f.must_have_keywords);
    const auto& run = f.last_done_run;
    const bool found_jobs = run && run->jobs_found > 0;
    // Titles that matched postings the location rules then set aside still matched.
    const bool titles_matched = found_jobs || (run && run->title_matches.value_or(0) > 0);
    // Exactly one city without the metro area counts as too tight; zero cities does not set this
    // off.
    const bool tight_city = f.cities == 1 && !f.include_metro;
    // Asked only when the last run's report counted title matches.
    const bool set_aside = run && run->title_matches && set_aside_most(run->outside_places, *run->title_matches);
    return {
        {DoctorCheckId::companies,
         f.companies < FewCompanies,
         "The delvo has few burrows to dig",
         "You're scanning " + companies + " companies. Adding a pack or two gives it more ground.",
         AdviceView::companies,
         companies + " companies in the burrow"},
        {DoctorCheckId::titles,
         f.title_keywords < 2,
         "Only " + plural(f.title_keywords, " job title to hunt", " job titles to hunt"),
         "Add 2\u20133 title variants \u2014 'RN' and 'Registered Nurse' are different tunnels.",
         AdviceView::keywords,
         titles + " job titles set"},
        {DoctorCheckId::must_have_overload,
         f.must_have_keywords >= TooManyMustHaves,
         "Must-haves may be filtering everything out",
         must + " keywords are marked must-have; each one narrows every match. Try unmarking a few.",
         AdviceView::keywords,
         plural(f.must_have_keywords, " must-have keyword", " must-have keywords")},
        {DoctorCheckId::no_jobs_found,
         run && run->companies_checked > 0 && !titles_matched,
         "Companies checked, no titles matched",
         "The delvo read " + std::to_string(run ? run->companies_checked : 0) +
             " companies but none listed your titles. Broaden titles or try other packs.",
         AdviceView::keywords,
         titles_matched ? "Your titles are matching postings" : "No dig run yet"},
        {DoctorCheckId::all_seen,
         found_jobs && run->new_count == 0,
         "Everything it found, you've already seen",
         "That's a healthy sign \u2014 new roles appear over days, not hours. A schedule keeps watch for you.",
         AdviceView::schedule,
         "Fresh matches are landing"},
        {DoctorCheckId::location_strict,
         tight_city || set_aside,
         tight_city ? std::string("One exact city may be too tight")
                    : std::string("Your places set aside most title matches"),
         tight_city ? std::string("Including the metro area (or remote) usually opens more tunnels.")
                    : set_aside_detail(*run),
         AdviceView::settings,
         "Location scope looks open"},
        {DoctorCheckId::weak_scores,
         f.matches > 0 && static_cast<double>(f.weak_matches) > WeakShare * static_cast<double>(f.matches),
         "Matches are landing weak",
         "Titles match but little else does \u2014 check that your description keywords reflect your actual skills.",
         AdviceView::keywords,
         "Match strength looks healthy"},
    };
}

// A count of the stored report; anything but a whole number from 0 up reads as 0.
std::int64_t report_count(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    // Negative counts clamp to 0, and a missing key or a value that is not an integer gives 0.
    return found != object.end() && found->is_number_integer() ? std::max<std::int64_t>(found->get<std::int64_t>(), 0)
                                                               : 0;
}

// The title matches a run's report counts by geography; nothing for reports that do not count them.
void read_title_matches(const db::Value& report_json, DoctorFacts::LastRun& run)
{
    // Any missing or malformed layer leaves title_matches unset, which keeps the set-aside part of
    // the location check from applying.
    if (!report_json.is_text()) {
        return;
    }
    auto report = util::parse_json(report_json.as_text());
    if (!report || !report->is_object()) {
        return;
    }
    auto titles = report->find("title_matches");
    if (titles == report->end() || !titles->is_object()) {
        return;
    }
    run.outside_places = report_count(*titles, "ineligible");
    // The total is rebuilt from the three clamped counts; for example, ineligible 6, eligible 2
    // and unresolved 1 give 6 of 9.
    run.title_matches = run.outside_places + report_count(*titles, "eligible") + report_count(*titles, "unresolved");
}

} // namespace

DoctorFacts read_doctor_facts(db::Connection& conn)
{
    DoctorFacts facts;
    facts.companies = count(conn, "SELECT COUNT(*) FROM companies");
    facts.title_keywords = count(conn, "SELECT COUNT(*) FROM keywords WHERE kind = 'title'");
    facts.must_have_keywords = count(conn, "SELECT COUNT(*) FROM keywords WHERE is_must_have = 1");
    // Only the newest run with status done is read; runs with any other status are ignored.
    if (auto run = db::query_one(
            "SELECT companies_checked, jobs_found, new_count, report_json FROM runs WHERE status = 'done'"
            " ORDER BY id DESC LIMIT 1",
            {},
            conn)) {
        // NULL columns read as 0.
        facts.last_done_run = DoctorFacts::LastRun{
            run->at(0).int_or_null().value_or(0),
            run->at(1).int_or_null().value_or(0),
            run->at(2).int_or_null().value_or(0)};
        read_title_matches(run->at(3), *facts.last_done_run);
    }
    facts.matches = count(conn, "SELECT COUNT(*) FROM job_matches");
    // Weak means a stored score strictly below WeakMatchScore.
    facts.weak_matches = count(conn, "SELECT COUNT(*) FROM job_matches WHERE score < ?", {WeakMatchScore});
    const location::LocationSettings location = location::load_location_settings(conn);
    facts.cities = static_cast<std::int64_t>(location.cities.size());
    facts.include_metro = location.include_metro;
    return facts;
}

DoctorAdvice advise(const DoctorFacts& facts)
{
    DoctorAdvice advice;
    advice.checks = checks_for(facts);
    // The first warning check, in checks_for order, becomes the headline.
    auto first = std::find_if(advice.checks.begin(), advice.checks.end(), [](const DoctorCheck& c) { return c.warns; });
    if (first != advice.checks.end()) {
        advice.headline = DoctorHeadline{first->id, first->title, first->detail, first->view};
    } else {
        // With no warnings the headline carries no check id and points to the schedule view.
        advice.headline = DoctorHeadline{
            std::nullopt,
            "Setup looks healthy",
            "No blockers found. Fresh roles surface over time \u2014 a scheduled dig keeps watch.",
            AdviceView::schedule};
    }
    return advice;
}

} // namespace huntloom::scan
