#include "api/scan_doctor.h"

#include "engine/location/settings.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t FewCompanies = 20;
constexpr std::int64_t TooManyMustHaves = 4;
constexpr double WeakMatchScore = 4.0;
constexpr double WeakShare = 0.6;

struct Check
{
    const char* id;
    bool warns;
    std::string title;
    std::string detail;
    const char* view;
    std::string ok_note;
};

std::int64_t count(db::Connection& conn, std::string_view sql, const db::Params& params = {})
{
    auto row = db::query_one(sql, params, conn);
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

std::string plural(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

const char* action_label(std::string_view view)
{
    if (view == "companies") {
        return "Open Companies";
    }
    if (view == "keywords") {
        return "Open Keywords";
    }
    if (view == "settings") {
        return "Open Settings";
    }
    if (view == "schedule") {
        return "Set up a schedule";
    }
    return "Open";
}

std::vector<Check> checks_for(const DoctorFacts& f)
{
    const std::string companies = std::to_string(f.companies);
    const std::string titles = std::to_string(f.title_keywords);
    const std::string must = std::to_string(f.must_have_keywords);
    const auto& run = f.last_done_run;
    const bool found_jobs = run && run->jobs_found > 0;
    return {
        {"companies",
         f.companies < FewCompanies,
         "The delvo has few burrows to dig",
         "You're scanning " + companies + " companies. Adding a pack or two gives it more ground.",
         "companies",
         companies + " companies in the burrow"},
        {"titles",
         f.title_keywords < 2,
         "Only " + plural(f.title_keywords, " job title to hunt", " job titles to hunt"),
         "Add 2\u20133 title variants \u2014 'RN' and 'Registered Nurse' are different tunnels.",
         "keywords",
         titles + " job titles set"},
        {"must_have_overload",
         f.must_have_keywords >= TooManyMustHaves,
         "Must-haves may be filtering everything out",
         must + " keywords are marked must-have; each one narrows every match. Try unmarking a few.",
         "keywords",
         plural(f.must_have_keywords, " must-have keyword", " must-have keywords")},
        {"no_jobs_found",
         run && run->companies_checked > 0 && run->jobs_found == 0,
         "Companies checked, no titles matched",
         "The delvo read " + std::to_string(run ? run->companies_checked : 0) +
             " companies but none listed your titles. Broaden titles or try other packs.",
         "keywords",
         found_jobs ? "Your titles are matching postings" : "No dig run yet"},
        {"all_seen",
         found_jobs && run->new_count == 0,
         "Everything it found, you've already seen",
         "That's a healthy sign \u2014 new roles appear over days, not hours. A schedule keeps watch for you.",
         "schedule",
         "Fresh matches are landing"},
        {"location_strict",
         f.cities == 1 && !f.include_metro,
         "One exact city may be too tight",
         "Including the metro area (or remote) usually opens more tunnels.",
         "settings",
         "Location scope looks open"},
        {"weak_scores",
         f.matches > 0 && static_cast<double>(f.weak_matches) > WeakShare * static_cast<double>(f.matches),
         "Matches are landing weak",
         "Titles match but little else does \u2014 check that your description keywords reflect your actual skills.",
         "keywords",
         "Match strength looks healthy"},
    };
}

} // namespace

DoctorFacts read_doctor_facts(db::Connection& conn)
{
    DoctorFacts facts;
    facts.companies = count(conn, "SELECT COUNT(*) FROM companies");
    facts.title_keywords = count(conn, "SELECT COUNT(*) FROM keywords WHERE kind = 'title'");
    facts.must_have_keywords = count(conn, "SELECT COUNT(*) FROM keywords WHERE is_must_have = 1");
    if (auto run = db::query_one(
            "SELECT companies_checked, jobs_found, new_count FROM runs WHERE status = 'done' ORDER BY id DESC LIMIT 1",
            {},
            conn)) {
        facts.last_done_run = DoctorFacts::LastRun{
            run->at(0).int_or_null().value_or(0),
            run->at(1).int_or_null().value_or(0),
            run->at(2).int_or_null().value_or(0)};
    }
    facts.matches = count(conn, "SELECT COUNT(*) FROM job_matches");
    facts.weak_matches = count(conn, "SELECT COUNT(*) FROM job_matches WHERE score < ?", {WeakMatchScore});
    const location::LocationSettings location = location::load_location_settings(conn);
    facts.cities = static_cast<std::int64_t>(location.cities.size());
    facts.include_metro = location.include_metro;
    return facts;
}

Json scan_doctor(const DoctorFacts& facts)
{
    Json checks = Json::array();
    Json headline;
    for (const Check& check : checks_for(facts)) {
        checks.push_back(Json{
            {"id", check.id},
            {"status", check.warns ? "warn" : "ok"},
            {"note", check.warns ? check.detail : check.ok_note}});
        if (check.warns && headline.is_null()) {
            headline = Json{
                {"id", check.id},
                {"title", check.title},
                {"detail", check.detail},
                {"action", Json{{"label", action_label(check.view)}, {"view", check.view}}}};
        }
    }
    if (headline.is_null()) {
        headline = Json{
            {"id", "healthy"},
            {"title", "Setup looks healthy"},
            {"detail", "No blockers found. Fresh roles surface over time \u2014 a scheduled dig keeps watch."},
            {"action", Json{{"label", action_label("schedule")}, {"view", "schedule"}}}};
    }
    return Json{{"headline", std::move(headline)}, {"checks", std::move(checks)}};
}

} // namespace huntloom::api
