// Every answer of the API over one seeded database, compared byte for byte with a committed text, so
// that reshaping the engine cannot change a field, its order or its formatting unnoticed.
//
// When an answer changes on purpose: HUNTLOOM_UPDATE_GOLDEN=1 build/tests/hl_golden_tests, then review
// and commit the diff of tests/fixtures/golden/api_answers.txt.

#include "api/app_context.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "server.h"
#include "support/fake_clock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef HUNTLOOM_GOLDEN_FILE
#error "HUNTLOOM_GOLDEN_FILE names tests/fixtures/golden/api_answers.txt"
#endif

namespace huntloom {
namespace {

namespace fs = std::filesystem;

// Used only for context_.port and the Host header of each request; requests are handled
// in-process, so no socket is opened here.
constexpr int Port = 45321;

// The views point at string literals in the constexpr array below, so they stay valid for the
// whole run; they are copied into std::string only when a request is built.
struct Call
{
    std::string_view method;
    std::string_view target;
    std::string_view body;
};

// Reads first, then a few writes whose answers are fixed, then the reads they change. The order is
// part of the golden text: append new calls at the end of their group.
constexpr std::array Calls = {
    // The shell and start-up.
    Call{"GET", "/api/live", ""},
    Call{"GET", "/api/health", ""},
    Call{"GET", "/api/boot", ""},
    Call{"GET", "/api/settings", ""},
    Call{"GET", "/api/settings/readiness", ""},
    Call{"GET", "/api/settings/health", ""},
    // Search setup.
    Call{"GET", "/api/keywords", ""},
    Call{"GET", "/api/keywords/experience-level", ""},
    Call{"GET", "/api/roles", ""},
    Call{"GET", "/api/roles/templates", ""},
    Call{"GET", "/api/priorities", ""},
    Call{"GET", "/api/priorities/suggest?q=ac", ""},
    // Companies and packs.
    Call{"GET", "/api/companies", ""},
    Call{"GET", "/api/companies/summary", ""},
    Call{"GET", "/api/companies/collections", ""},
    Call{"GET", "/api/companies/1/detail", ""},
    Call{"GET", "/api/companies/4/detail", ""},
    Call{"GET", "/api/companies/1/similar", ""},
    Call{"GET", "/api/companies/99/detail", ""},
    Call{"GET", "/api/companies/catalog/search?q=data", ""},
    Call{"GET", "/api/packs", ""},
    Call{"GET", "/api/packs/active", ""},
    Call{"GET", "/api/packs/presets", ""},
    Call{"GET", "/api/packs/recommendations", ""},
    Call{"GET", "/api/packs/suggest", ""},
    Call{"GET", "/api/packs/extras", ""},
    Call{"GET", "/api/packs/fintech/preview", ""},
    Call{"GET", "/api/packs/fintech/update-preview", ""},
    // Results.
    Call{"GET", "/api/results", ""},
    Call{"GET", "/api/results?include_weak=true", ""},
    Call{"GET", "/api/results?q=engineer&sort=newest", ""},
    Call{"GET", "/api/results?sort=company&page_size=2&page=2", ""},
    Call{"GET", "/api/results?sort=score&company=Acme", ""},
    Call{"GET", "/api/results?new_only=true&min_salary=100000", ""},
    Call{"GET", "/api/results?location_unclear=true", ""},
    Call{"GET", "/api/results?sort=sideways", ""},
    Call{"GET", "/api/results/digest", ""},
    Call{"GET", "/api/results/summary", ""},
    Call{"GET", "/api/results/retention", ""},
    Call{"GET", "/api/results/export?format=csv", ""},
    Call{"GET", "/api/apply-kit/job-context?job_id=1", ""},
    Call{"GET", "/api/apply-kit/job-context?job_id=2", ""},
    // Review and tracking.
    Call{"GET", "/api/review-batches", ""},
    Call{"GET", "/api/review-batches/1", ""},
    Call{"GET", "/api/review-batches/sessions/active", ""},
    Call{"GET", "/api/results?session_id=1", ""},
    Call{"GET", "/api/tracker", ""},
    Call{"GET", "/api/tracker/3", ""},
    Call{"GET", "/api/tracker/momentum", ""},
    Call{"GET", "/api/tracker/progress/3", ""},
    Call{"GET", "/api/tracker/search-report?match_id=3", ""},
    // Scans, schedule and saved searches.
    Call{"GET", "/api/scan/status", ""},
    Call{"GET", "/api/scan/preview", ""},
    Call{"GET", "/api/scan/report/latest", ""},
    Call{"GET", "/api/scan/report/1", ""},
    Call{"GET", "/api/schedule", ""},
    Call{"GET", "/api/searches", ""},
    Call{"GET", "/api/searches/filters", ""},
    Call{"GET", "/api/searches/alerts", ""},
    // Writes with fixed answers.
    Call{"POST", "/api/keywords", R"({"text":"Platform Engineer","kind":"title"})"},
    Call{"POST", "/api/keywords", R"({"text":"platform engineer","kind":"title"})"},
    Call{"DELETE", "/api/keywords/2", ""},
    Call{"POST", "/api/priorities", R"({"kind":"title","value":"Staff"})"},
    Call{"POST", "/api/priorities", R"({"kind":"pay"})"},
    Call{"POST", "/api/roles", R"({"name":"Site Reliability Engineer","load_keywords":false})"},
    Call{"POST", "/api/results/5/seen", ""},
    Call{"POST", "/api/results/5/track", R"({"status":"applied"})"},
    Call{"POST", "/api/searches", R"({"name":"Lisbon","location":{"mode":"cities","cities":["Lisbon"]}})"},
    Call{"POST", "/api/tour/seen", ""},
    Call{"POST", "/api/companies/1/favorite", R"({"favorite":true})"},
    // The reads those writes change.
    Call{"GET", "/api/keywords", ""},
    Call{"GET", "/api/priorities", ""},
    Call{"GET", "/api/roles", ""},
    Call{"GET", "/api/results?include_weak=true", ""},
    Call{"GET", "/api/tracker", ""},
    Call{"GET", "/api/searches", ""},
    Call{"GET", "/api/boot", ""},
};

// What legitimately differs between two runs, and only that. Each rule names the field or the
// shape it hides; nothing else in an answer is touched.
struct Rule
{
    // An ECMAScript regex, compiled afresh on each normalise call.
    const char* pattern;
    // May use $1 to reinsert the first group, as the day-count rule does.
    const char* replacement;
};
// Applied in order, before the timestamp pass. The day rule turns the number into a quoted string,
// so "days_left":-3.25 becomes "days_left":"<days>"; the class [0-9.eE+-]+ also covers exponent
// forms.
const std::array RunTimeRules = {
    // The temporary folder the database lives in.
    Rule{R"(/tmp/huntloom-test-[A-Za-z0-9]{6})", "<tmp>"},
    // Day counts that SQLite measures against its own clock ('now'), not the injected one.
    Rule{R"re("(days_left|days_since)":-?[0-9.eE+-]+)re", R"re("$1":"<days>")re"},
};

// Timestamps written at run time (datetime('now') in SQL, the real clock in code) are the ones
// within a day of the moment the test runs; the seeded rows are all from 2025 and early 2026.
std::string hide_run_time_stamps(const std::string& text, std::chrono::system_clock::time_point started)
{
    // A date, then an optional time with optional seconds, fraction and zone. Group 1 is the whole
    // time part, so "2026-01-02" has no group 1 while "2025-12-20 09:00:00" has one; that decides
    // between <today> and <now>.
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?)");
    auto near_now = [&](const std::string& found) {
        std::tm parts{};
        // Only the first ten characters, the date, are parsed, so closeness to now is judged by
        // day and the time of day is ignored.
        std::istringstream in(found.substr(0, 10));
        in >> std::get_time(&parts, "%Y-%m-%d");
        // A match that get_time cannot read as a date is left as it is.
        if (in.fail()) {
            return false;
        }
        // timegm reads the parts as UTC, so the day is that date's midnight in UTC whatever the
        // local zone.
        const auto day = std::chrono::system_clock::from_time_t(timegm(&parts));
        // A 48-hour window on each side of the start. Started at 15:00, yesterday's midnight is 39
        // hours back and is hidden; the midnight before that is 63 hours back and is kept.
        return day > started - std::chrono::hours(48) && day < started + std::chrono::hours(48);
    };
    std::string out;
    auto last = text.cbegin();
    // Copies the text between hidden stamps. A stamp outside the window is skipped here, so it is
    // carried over unchanged by the next append.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), stamp); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!near_now(m.str())) {
            continue;
        }
        // Everything from the end of the previous replacement up to this stamp.
        out.append(last, m[0].first);
        out += m[1].matched ? "<now>" : "<today>";
        last = m[0].second;
    }
    // The remainder after the last hidden stamp, or the whole text if none was hidden.
    out.append(last, text.cend());
    return out;
}

std::string normalise(std::string text, std::chrono::system_clock::time_point started)
{
    for (const auto& [pattern, replacement] : RunTimeRules) {
        text = std::regex_replace(text, std::regex(pattern), replacement);
    }
    return hide_run_time_stamps(text, started);
}

// Four companies from different sources and states, keywords, a role, matches with contexts, one
// decided and one tracked match, a review batch with its session, saved searches and a schedule.
// Every time is fixed and lies before the fake clock's 2026-01-05 09:00.
void seed(db::Connection& conn)
{
    // Ids are explicit so the calls can address known rows: companies 1 and 4, absent company 99,
    // jobs 1 and 2, match 3 and the review batch and session 1. Delta Health has no career URL,
    // source or status.
    const char* statements[] = {
        "INSERT INTO roles (id, name, category, is_primary, origin) VALUES (1, 'Data Engineer', 'Data', 1, 'user')",
        "INSERT INTO keywords (id, text, kind, is_must_have, role_id) VALUES"
        " (1, 'Data Engineer', 'title', 0, 1), (2, 'Analytics Engineer', 'title', 0, 1),"
        " (3, 'SQL', 'description', 1, NULL), (4, 'Python', 'description', 0, NULL)",
        "INSERT INTO companies (id, name, normalized_name, career_url, ats_source, url_status, url_confirmed,"
        " last_checked, created_at, favorite, needs_attention) VALUES"
        " (1, 'Acme Data', 'acme data', 'https://boards.greenhouse.io/acme', 'greenhouse', 'ok', 1,"
        "  '2026-01-04 08:00:00', '2025-12-01 10:00:00', 0, 0),"
        " (2, 'Beta Labs', 'beta labs', 'https://jobs.lever.co/beta', 'lever', 'ok', 0,"
        "  '2026-01-04 08:05:00', '2025-12-01 10:00:00', 1, 0),"
        " (3, 'Gamma Works', 'gamma works', 'https://gamma.example.com/careers', 'custom', 'blocked', 0,"
        "  '2026-01-03 12:00:00', '2025-12-02 10:00:00', 0, 1),"
        " (4, 'Delta Health', 'delta health', NULL, NULL, NULL, 0, NULL, '2025-12-03 10:00:00', 0, 0)",
        "INSERT INTO runs (id, trigger, status, started_at, finished_at, companies_checked, jobs_found, new_count,"
        " needs_review_count, companies_planned, sources_successful) VALUES"
        " (1, 'manual', 'done', '2026-01-04 08:00:00', '2026-01-04 08:06:00', 3, 6, 6, 1, 3, 2)",
        "INSERT INTO job_matches (id, company_id, job_title, location, url, match_type, matched_keywords, score,"
        " is_new, first_seen, last_seen, track_status, pipeline_status, date_saved, date_applied, salary_min,"
        " salary_max, salary_raw, viewed, discovered_run_id, posted_at, geo_status) VALUES"
        " (1, 1, 'Senior Data Engineer', 'Remote - US', 'https://boards.greenhouse.io/acme/jobs/1', 'title',"
        "  '[\"Data Engineer\",\"SQL\"]', 8.5, 1, '2026-01-04 08:01:00', '2026-01-04 08:01:00', NULL, NULL,"
        "  NULL, NULL, 140000, 180000, '$140k-$180k', 0, 1, '2026-01-02', 'ok'),"
        " (2, 1, 'Analytics Engineer', 'New York, NY', 'https://boards.greenhouse.io/acme/jobs/2', 'title',"
        "  '[\"Analytics Engineer\"]', 6.0, 1, '2026-01-04 08:01:00', '2026-01-04 08:01:00', NULL, NULL, NULL,"
        "  NULL, NULL, NULL, NULL, 1, 1, NULL, 'ok'),"
        " (3, 2, 'Data Engineer II', 'Lisbon, Portugal', 'https://jobs.lever.co/beta/3', 'title',"
        "  '[\"Data Engineer\"]', 7.0, 0, '2025-12-20 09:00:00', '2026-01-04 08:02:00', 'applied', 'interviewing',"
        "  '2025-12-21 10:00:00', '2025-12-22 11:00:00', 60000, 75000, 'EUR 60-75k', 1, NULL, NULL, 'ok'),"
        " (4, 2, 'Junior Data Analyst', 'Remote', 'https://jobs.lever.co/beta/4', 'description',"
        "  '[\"SQL\"]', 0.4, 1, '2026-01-04 08:02:00', '2026-01-04 08:02:00', 'rejected', NULL, NULL, NULL,"
        "  NULL, NULL, NULL, 1, 1, NULL, 'ok'),"
        " (5, 3, 'Data Platform Engineer', 'Somewhere', 'https://gamma.example.com/careers/5', 'title',"
        "  '[\"Data Engineer\",\"Python\"]', 5.5, 1, '2026-01-04 08:03:00', '2026-01-04 08:03:00', NULL, NULL,"
        "  NULL, NULL, NULL, NULL, NULL, 0, 1, NULL, 'unclear'),"
        " (6, 1, 'Staff Data Engineer', 'Remote - EU', 'https://boards.greenhouse.io/acme/jobs/6', 'title',"
        "  '[\"Data Engineer\"]', 9.0, 0, '2025-12-15 09:00:00', '2026-01-04 08:01:00', 'interested',"
        "  'saved', '2025-12-16 09:00:00', NULL, NULL, NULL, NULL, 1, NULL, NULL, 'ok')",
        "INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status,"
        " decoded_json, updated_at) VALUES"
        " (1, 'Build pipelines in SQL and Python.', 'scan', 'ready', '{\"tools\":[\"SQL\",\"Python\"]}',"
        "  '2026-01-04 08:01:00'),"
        " (3, 'Own the lakehouse.', 'pasted', 'partial', NULL, '2025-12-21 10:00:00')",
        "INSERT INTO review_batches (id, run_id, label, source_kind, discovered_count, created_at) VALUES"
        " (1, 1, 'Dig #1', 'scan', 4, '2026-01-04 08:06:00')",
        "INSERT INTO review_sessions (id, batch_id, size_mode, total_count, status, created_at) VALUES"
        " (1, 1, '30', 3, 'active', '2026-01-04 09:00:00')",
        "INSERT INTO review_session_items (session_id, job_match_id, initial_position) VALUES"
        " (1, 1, 0), (1, 2, 1), (1, 5, 2)",
        "INSERT INTO priorities (id, kind, value, company_id, pay_min, position, created_at) VALUES"
        " (1, 'company', 'Acme Data', 1, NULL, 0, '2025-12-05 10:00:00'),"
        " (2, 'keyword', 'Python', NULL, NULL, 1, '2025-12-05 10:01:00')",
        "INSERT INTO saved_searches (id, name, location, is_active, created_at, kind, filters) VALUES"
        " (1, 'Remote US', '{\"mode\":\"remote\",\"remote_regions\":[\"US\"]}', 1, '2025-12-10 10:00:00',"
        "  'location', NULL),"
        " (2, 'Strong only', '', 0, '2025-12-11 10:00:00', 'filter', '{\"q\":\"engineer\",\"include_weak\":false}')",
    };
    // Run in order, since each statement's references (role 1, companies, run 1, batch 1, session
    // 1) point at rows an earlier statement inserted.
    for (const char* sql : statements) {
        db::execute(sql, {}, conn);
    }
    // The time of day is read as local time, which is why the fixture pins TZ to UTC.
    db::set_setting(
        "schedule",
        nlohmann::json{{"enabled", true}, {"cadence", "weekly"}, {"time_of_day", "08:30"}, {"weekly_day", 1}},
        conn);
    db::set_setting("eula_accepted", true, conn);
}

// Both answer and split_golden build this prefix, so a call's line in the golden text is found
// only if the two stay identical; the status code follows the arrow.
std::string header_of(const Call& call)
{
    return std::string(call.method) + " " + std::string(call.target) + " → ";
}

// The whole application on a migrated, seeded database file, answered in-process.
class GoldenRoutes : public testing::Test
{
protected:
    // Members are built in declaration order, so TZ is already UTC and the temporary folder exists
    // by the time context_ is made from the clock and the database path.
    GoldenRoutes()
        : context_(clock_, dir_.path() / "app.db")
    {
        // Makes the C library reread TZ after the ScopedEnv member changed it.
        tzset();
        // The schema is created before seeding, and the seeding connection closes when the
        // constructor ends.
        db::init_db(dir_.path() / "app.db", test::schema_script());
        db::Connection conn = db::connect(dir_.path() / "app.db");
        seed(conn);
        // An empty web folder is created so the application has a root to serve from.
        context_.web_root = dir_.path() / "web";
        context_.port = Port;
        fs::create_directories(context_.web_root);
        // The app is created last, over the seeded database and the finished context.
        app_ = create_app(context_);
    }

    // Produces one golden chunk, such as "GET /api/live → 200\n" followed by the body and a final
    // newline.
    std::string answer(const Call& call)
    {
        http::Headers headers{{"Host", "127.0.0.1:" + std::to_string(Port)}};
        // A Content-Type is sent only when there is a body; GETs and bodiless POSTs carry none.
        if (!call.body.empty()) {
            headers.emplace("Content-Type", "application/json");
        }
        http::Response response = app_->handle(
            http::make_request(std::string(call.method), std::string(call.target), std::string(call.body), headers));
        return header_of(call) + std::to_string(response.status) + "\n" + response.body + "\n";
    }

    // Declared first, so it is set before every other member is built and, because destruction
    // runs in reverse, restored only after the app and folder are gone.
    test::ScopedEnv utc_{"TZ", "UTC"}; // the schedule's next run is local time
    test::TempDir dir_;
    test::FakeClock clock_;
    api::AppContext context_;
    // Declared last, so it is destroyed first, before the context and temporary folder it uses.
    std::unique_ptr<App> app_;
};

// The golden text cut into calls, each starting at its "METHOD PATH → " line, looked for in call
// order: bodies may span lines (the CSV export) and a path may be called twice.
std::vector<std::string> split_golden(const std::string& text)
{
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    // Each call's header is searched for after the previous one's, so a path called twice (GET
    // /api/keywords, for example) finds its second occurrence the second time.
    for (const Call& call : Calls) {
        const std::string header = header_of(call);
        std::size_t at = text.find(header, from);
        // Only a match at the start of the text or of a line counts, so header-like text inside a
        // body is passed over.
        while (at != std::string::npos && at != 0 && text[at - 1] != '\n') {
            at = text.find(header, at + 1);
        }
        // The first header not found ends the split; later calls get no chunk and are reported as
        // absent from the golden file.
        if (at == std::string::npos) {
            break;
        }
        starts.push_back(at);
        from = at + header.size();
    }
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Each chunk runs to the next header or to the end of the text, so it includes the body
        // and its trailing newline, the same shape answer returns.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        calls.push_back(text.substr(starts[i], end - starts[i]));
    }
    return calls;
}

std::string first_difference(const std::string& expected, const std::vector<std::string>& actual)
{
    const auto want = split_golden(expected);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // A call with no golden chunk is compared against this placeholder, so it always shows up
        // as different.
        const std::string a = i < want.size() ? want[i] : "<not in the golden file>\n";
        const std::string& b = actual[i];
        if (a == b) {
            continue;
        }
        // The offset is counted within the call's chunk, not within the whole file.
        const std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        // The excerpt starts up to 80 bytes before the difference and spans 160 bytes: at 200,
        // bytes 120 to 279. std::min keeps substr from being given a position past the end, which
        // would throw.
        const std::size_t from = at > 80 ? at - 80 : 0;
        std::ostringstream out;
        out << "call " << i + 1 << " of " << Calls.size() << " differs at byte " << at << "\n--- golden\n"
            << a << "+++ now\n"
            << b << "--- golden near the difference: …" << a.substr(std::min(from, a.size()), 160) << "…\n"
            << "+++ now near the difference:    …" << b.substr(std::min(from, b.size()), 160) << "…\n";
        return out.str();
    }
    return "every call matches; the golden file has more after the last one";
}

TEST_F(GoldenRoutes, AnswersMatchTheGoldenFile)
{
    // Taken before any call, so the window for run-time stamps is centred on the start of the run.
    const auto started = std::chrono::system_clock::now();
    std::vector<std::string> calls;
    std::string answers;
    for (const Call& call : Calls) {
        // Each answer is normalised on its own and the results concatenated; the golden text is
        // exactly that concatenation.
        calls.push_back(normalise(answer(call), started));
        answers += calls.back();
    }

    const fs::path golden = HUNTLOOM_GOLDEN_FILE;
    const char* update = std::getenv("HUNTLOOM_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites. The run then returns without comparing, so it passes.
    if (update != nullptr && std::string_view(update) == "1") {
        fs::create_directories(golden.parent_path());
        // Binary mode writes the bytes unchanged, matching the binary read below, so line endings
        // never differ between writing and comparing.
        std::ofstream(golden, std::ios::binary) << answers;
        std::cout << "[golden] rewrote " << golden << " (" << Calls.size() << " calls); review and commit it\n";
        return;
    }

    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file at " << golden << "; create it with HUNTLOOM_UPDATE_GOLDEN=1";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole texts are compared first; the per-call search only runs to explain a failure.
    if (expected != answers) {
        ADD_FAILURE() << first_difference(expected, calls)
                      << "If the change is intended, rerun with HUNTLOOM_UPDATE_GOLDEN=1 and commit the file.";
    }
}

// The normalisation hides run-time stamps and nothing seeded: a fixed 2026 date stays as it is.
TEST(GoldenNormalisation, HidesOnlyWhatVariesBetweenRuns)
{
    const auto now = std::chrono::system_clock::now();
    // The stamps are built from the real current UTC time, so they fall inside the 48-hour window
    // of now.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    char today[32];
    std::strftime(today, sizeof today, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
    // The first ten characters of the formatted stamp are the date.
    const std::string day(today, 10);

    struct Case
    {
        std::string in;
        std::string out;
    };
    // Covers a spaced stamp, an ISO stamp built with today + 11 (the time after the date and its
    // space) plus a Z, a bare date, fixed seeded dates that stay, a day count turned into a string
    // with its neighbour untouched, and the temporary folder's six-character suffix.
    const std::vector<Case> cases = {
        {R"({"saved_at":")" + std::string(today) + R"("})", R"({"saved_at":"<now>"})"},
        {R"({"at":")" + day + "T" + std::string(today + 11) + R"(Z"})", R"({"at":"<now>"})"},
        {R"({"day":")" + day + R"("})", R"({"day":"<today>"})"},
        {R"({"first_seen":"2025-12-20 09:00:00","posted_at":"2026-01-02"})",
         R"({"first_seen":"2025-12-20 09:00:00","posted_at":"2026-01-02"})"},
        {R"({"days_left":-3.25,"score":7.0})", R"({"days_left":"<days>","score":7.0})"},
        {R"({"path":"/tmp/huntloom-test-a1B2c3/app.db"})", R"({"path":"<tmp>/app.db"})"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalise(in, now), out) << in;
    }
}

} // namespace
} // namespace huntloom
