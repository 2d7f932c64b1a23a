/*
 * Converts the scan doctor's advice into its wire form. Enum ids and advice views become the
 * strings and button labels the client shows, and each check becomes a status with one note. The
 * headline carries the id of the check it is about, or "healthy" when it names none.
 */
#include "api/scan_doctor.h"

#include "api/scan_report.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

std::string_view check_name(scan::DoctorCheckId id)
{
    using enum scan::DoctorCheckId;
    switch (id) {
    case companies:
        return "companies";
    case titles:
        return "titles";
    case must_have_overload:
        return "must_have_overload";
    case no_jobs_found:
        return "no_jobs_found";
    case all_seen:
        return "all_seen";
    case location_strict:
        return "location_strict";
    case weak_scores:
        return "weak_scores";
    }
    // Reached only for a value outside the listed enumerators, which is shown as "companies".
    return "companies";
}

// Views without a label of their own get the plain "Open" button.
const char* action_label(scan::AdviceView view)
{
    switch (view) {
    case scan::AdviceView::companies:
        return "Open Companies";
    case scan::AdviceView::keywords:
        return "Open Keywords";
    case scan::AdviceView::settings:
        return "Open Settings";
    case scan::AdviceView::schedule:
        return "Set up a schedule";
    default:
        return "Open";
    }
}

} // namespace

Json to_json(const scan::DoctorAdvice& advice)
{
    Json checks = Json::array();
    for (const scan::DoctorCheck& check : advice.checks) {
        checks.push_back(Json{
            {"id", check_name(check.id)},
            {"status", check.warns ? "warn" : "ok"},
            {"note", check.warns ? check.detail : check.ok_note}});
    }
    const scan::DoctorHeadline& headline = advice.headline;
    // The headline's id reuses the check names, so the client can tie it to one of the checks
    // listed below it.
    Json head{
        {"id", headline.check ? check_name(*headline.check) : std::string_view("healthy")},
        {"title", headline.title},
        {"detail", headline.detail},
        {"action", Json{{"label", action_label(headline.view)}, {"view", view_name(headline.view)}}}};
    return Json{{"headline", std::move(head)}, {"checks", std::move(checks)}};
}

} // namespace huntloom::api
