// The scan end to end: the real executable's `--scan` and the scan routes in-process, against the
// fake boards serving real board answers under the services' real host names. Every wait is
// bounded; the only waits are for the child process and the in-process worker.

#include "api/scan.h"
#include "child_process.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/scan/scan_lock.h"
#include "fake_boards.h"
#include "http/request.h"
#include "http/router.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace huntloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// The hosts the fake boards answer for, under the services' real names; each company's board below
// is served on one of them.
const std::vector<std::string> BoardHosts = {
    "boards-api.greenhouse.io",
    "api.lever.co",
    "api.ashbyhq.com",
    "api.smartrecruiters.com",
    "apply.workable.com",
};

// Reads a whole file as bytes; a missing file reads as an empty string, which is how the notices
// file looks when no notice was sent.
std::string read_file(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits a little without spinning; used only between checks of a child process.
void pause_briefly()
{
    ::poll(nullptr, 0, 20);
}

// The real executable with its own app-data folder, no display, and a stand-in notify-send first
// on PATH that records its arguments. Output goes to files, read when it has ended.
std::unique_ptr<test::ChildProcess>
start_huntloom(const fs::path& xdg, const fs::path& bin, std::vector<std::string> args)
{
    // Gives each child its own output folder under xdg, so two scans of one Install do not
    // overwrite each other's captured output. The count runs across the whole test binary.
    static int counter = 0;
    const char* path = std::getenv("PATH");
    args.insert(args.begin(), HUNTLOOM_EXECUTABLE);
    // XDG_DATA_HOME points at the install root, under which the program keeps its data in the
    // Huntloom folder that Install::appdata names. The display variables get no value, so the
    // child runs without a display.
    return std::make_unique<test::ChildProcess>(test::ChildProcess::Options{
        std::move(args),
        {{"XDG_DATA_HOME", xdg.string()},
         {"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
         {"DISPLAY", std::nullopt},
         {"WAYLAND_DISPLAY", std::nullopt}},
        test::ChildProcess::Output::files,
        xdg / ("out-" + std::to_string(counter++))});
}

// A company as Install inserts it: name, careers address, and the board kind stored as ats_source.
struct Company
{
    const char* name;
    const char* career_url;
    const char* ats;
};

// Each career_url matches a board path that SetUp serves, so all five are read on every scan
// unless a test scripts otherwise.
const std::vector<Company> Companies = {
    {"Vercel", "https://boards.greenhouse.io/vercel", "greenhouse"},
    {"Spotify", "https://jobs.lever.co/spotify", "lever"},
    {"Linear", "https://jobs.ashbyhq.com/linear", "ashby"},
    {"Ubisoft", "https://jobs.smartrecruiters.com/Ubisoft2", "smartrecruiters"},
    {"Vortexa", "https://apply.workable.com/vortexa", "workable"},
};

// One matched job as stored: company, title, address, score, new flag, times seen.
using StoredMatch = std::tuple<std::string, std::string, std::string, double, std::int64_t, std::int64_t>;

// A user's set-up in its own app-data folder: titles, the five companies, the database migrated.
class Install
{
public:
    Install()
    {
        fs::create_directories(appdata());
        fs::create_directories(bin());
        std::ofstream notifier(bin() / "notify-send");
        // The script appends each argument followed by '|' and then a newline to root()/notices.
        // One notice thus becomes one line, starting "--app-name=Huntloom|--|Huntloom|" and ending
        // in the message and a final '|'.
        notifier << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << (root() / "notices").string() << "'\necho >> '"
                 << (root() / "notices").string() << "'\n";
        notifier.close();
        // owner_all makes the script executable, which the child needs in order to run it from
        // PATH.
        fs::permissions(bin() / "notify-send", fs::perms::owner_all);
        db::Connection conn = db::connect(db_file());
        db::migrate(conn, test::schema_script());
        // Titles are the only keywords, so every stored match comes from one of these five.
        for (const char* title :
             {"Account Executive", "Android Engineer", "Fullstack Engineer", "Webmarketing", "Revenue Operations"}) {
            db::execute("INSERT INTO keywords (text, kind) VALUES (?, 'title')", {title}, conn);
        }
        // These companies are inserted confirmed (url_confirmed 1) and name-locked, unlike those
        // add_company inserts.
        for (const Company& company : Companies) {
            db::execute(
                "INSERT INTO companies (name, normalized_name, career_url, ats_source, url_confirmed, name_locked)"
                " VALUES (?, lower(?), ?, ?, 1, 1)",
                {company.name, company.name, company.career_url, company.ats},
                conn);
        }
    }

    // A company whose address was never confirmed by the user, so a failed check is not overruled.
    void add_company(const std::string& name, const std::string& career_url, const std::string& ats) const
    {
        // Values bind to the placeholders in order; the name is passed twice so lower() can fill
        // normalized_name.
        db::Connection conn = db::connect(db_file());
        db::execute(
            "INSERT INTO companies (name, normalized_name, career_url, ats_source, url_confirmed, name_locked)"
            " VALUES (?, lower(?), ?, ?, 0, 1)",
            {name, name, career_url, ats},
            conn);
    }

    // The temporary folder doubles as XDG_DATA_HOME for the child.
    [[nodiscard]] fs::path root() const { return dir_.path(); }
    [[nodiscard]] fs::path appdata() const { return root() / "Huntloom"; }
    [[nodiscard]] fs::path bin() const { return root() / "bin"; }
    // The database the child opens, since it finds its data under XDG_DATA_HOME.
    [[nodiscard]] fs::path db_file() const { return appdata() / "app.db"; }

    // Starts the scan and returns at once; the caller waits with finish or ends it with kill.
    [[nodiscard]] std::unique_ptr<test::ChildProcess> scan() const { return start_huntloom(root(), bin(), {"--scan"}); }

    // Collected into a set, so the comparison ignores the order rows come back in.
    [[nodiscard]] std::set<StoredMatch> matches() const
    {
        db::Connection conn = db::connect(db_file());
        std::set<StoredMatch> rows;
        for (const auto& row : db::query(
                 "SELECT c.name, m.job_title, m.url, m.score, m.is_new, m.seen_count FROM job_matches m"
                 " JOIN companies c ON c.id = m.company_id",
                 {},
                 conn)) {
            // A null score is stored as -1.0 so the row still compares; is_new and seen_count are
            // read as integers.
            rows.emplace(
                row.at(0).to_text(),
                row.at(1).to_text(),
                row.at(2).to_text(),
                row.at(3).is_null() ? -1.0 : row.at(3).as_real(),
                row.at(4).as_int(),
                row.at(5).as_int());
        }
        return rows;
    }

    // Every column comes back as text or null, so numbers compare as strings, e.g.
    // companies_checked "5".
    [[nodiscard]] json query_json(const std::string& sql) const
    {
        db::Connection conn = db::connect(db_file());
        json rows = json::array();
        for (const auto& row : db::query(sql, {}, conn)) {
            json record = json::object();
            for (std::size_t i = 0; i < row.size(); ++i) {
                const db::Value& value = row.at(i);
                record[row.columns()[i]] = value.is_null() ? json(nullptr) : json(value.to_text());
            }
            rows.push_back(record);
        }
        return rows;
    }

    // Counts the companies a running scan has recorded as done in the scan_state setting. Returns
    // 0 when the setting is missing, is not an object or has no "done" entry, which is how a
    // finished scan leaves it.
    [[nodiscard]] std::size_t checkpoint_done() const
    {
        db::Connection conn = db::connect(db_file());
        json state = db::get_setting("scan_state", conn);
        return state.is_object() && state.contains("done") ? state["done"].size() : 0;
    }

private:
    test::TempDir dir_;
};

class ScanEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef HUNTLOOM_TEST_HOOKS
        // GTEST_SKIP in SetUp skips the test body, so without the hooks no board is served and
        // nothing runs.
        GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
        // The boards must be listening before any answer is registered.
        ASSERT_TRUE(boards.ready()) << "the fake boards did not start";
        // Each serve pairs a host and path with a recorded answer file, returned for requests to
        // that path unless a test scripts it.
        boards.serve("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
        boards.serve("api.lever.co", "/v0/postings/spotify", "lever/postings_mode_json_spotify.json");
        boards.serve("api.ashbyhq.com", "/posting-api/job-board/linear", "ashby/job_board_linear.json");
        const std::string pages = "/v1/companies/Ubisoft2/postings?limit=100&offset=";
        boards.serve("api.smartrecruiters.com", pages + "0", "smartrecruiters/postings_ubisoft_limit2.json");
        // SmartRecruiters is read in pages of 100: offset 0 returns the postings and offset 100 an
        // empty page, so the reader meets an empty page after the first.
        boards.serve("api.smartrecruiters.com", pages + "100", "smartrecruiters/postings_unknown_company_empty.json");
        boards.serve(
            "apply.workable.com", "/api/v1/widget/accounts/vortexa", "workable/widget_details_true_vortexa.json");
    }

    // Counts the requests the fake boards recorded for one host and path. Used to check retries
    // and that a resumed scan asks each board once.
    std::size_t requests_to(const std::string& host, const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : boards.requests()) {
            count += request.host == host && request.path == path ? 1 : 0;
        }
        return count;
    }

    // Started with the board hosts for every test; SetUp checks ready() before using it.
    test::FakeBoards boards{BoardHosts};
};

TEST_F(ScanEndToEnd, HeadlessScanStoresTheMatchesThenASecondScanIsAllCaughtUp)
{
    // The Lever board is rate-limited once and then answers.
    fakeboards::Answer limited = fakeboards::reply(429, "", {{"Retry-After", "1"}});
    // Given after the 429, so the scan must retry to get the Lever postings. The one-second
    // Retry-After keeps that wait short.
    fakeboards::Answer board;
    board.file = "lever/postings_mode_json_spotify.json";
    // Scripted answers take the place of the served file for this path and are given in order.
    boards.script("api.lever.co", "/v0/postings/spotify", {limited, board});

    Install install;
    auto first = install.scan();
    // Exit status 0 within 60 seconds; on failure both captured streams are printed.
    ASSERT_EQ(first->finish(std::chrono::seconds(60)), 0) << first->out() << first->err();
    // 7 is the number of rows in the expected set below.
    EXPECT_NE(first->out().find("Done \u2014 7 new\n"), std::string::npos) << first->out();
    EXPECT_GE(requests_to("api.lever.co", "/v0/postings/spotify"), 2u) << "the rate-limited board was asked again";

    // Every matching posting once, new, seen once; the remote Linear roles score a point higher.
    const std::set<StoredMatch> expected = {
        {"Linear",
         "Senior / Staff Fullstack Engineer",
         "https://jobs.ashbyhq.com/linear/cd5ae036-0223-427a-b038-ba16ef9dcb32",
         5.0,
         1,
         1},
        {"Linear",
         "Senior / Staff Fullstack Engineer",
         "https://jobs.ashbyhq.com/linear/d3bc1ced-3ce4-4086-a050-555055dbb1ff",
         5.0,
         1,
         1},
        {"Spotify",
         "Android Engineer - Experience",
         "https://jobs.lever.co/spotify/2193db3f-77c5-43b8-b030-8f92c9882bf1",
         4.0,
         1,
         1},
        {"Ubisoft",
         "CRM Webmarketing Assistant",
         "https://jobs.smartrecruiters.com/Ubisoft2/744000151872065",
         4.0,
         1,
         1},
        {"Vercel",
         "Account Executive, Commercial",
         "https://job-boards.greenhouse.io/vercel/jobs/6136160004",
         4.0,
         1,
         1},
        {"Vercel", "Account Executive, Majors", "https://job-boards.greenhouse.io/vercel/jobs/5999792004", 4.0, 1, 1},
        {"Vortexa", "Revenue Operations Manager", "https://apply.workable.com/j/511B19232D", 4.0, 1, 1},
    };
    const std::set<StoredMatch> stored = install.matches();
    // Exact set equality: no extra row, and each one new with seen_count 1.
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(read_file(install.root() / "notices"), "--app-name=Huntloom|--|Huntloom|7 new matches \U0001F389|\n");
    EXPECT_NE(
        read_file(install.appdata() / "logs" / "huntloom.log").find("huntloom.main \u2014 headless scan starting"),
        std::string::npos);
    // A headless scan is recorded with the "scheduled" trigger; the values are text, as query_json
    // returns them.
    json runs = install.query_json("SELECT id, trigger, status, companies_checked, new_count FROM runs");
    EXPECT_EQ(
        runs,
        json::parse(
            R"([{"id": "1", "trigger": "scheduled", "status": "done", "companies_checked": "5", "new_count": "7"}])"));

    // The same install scanned again against the same boards, which now return only postings
    // already stored.
    auto second = install.scan();
    ASSERT_EQ(second->finish(std::chrono::seconds(60)), 0) << second->out() << second->err();
    EXPECT_NE(second->out().find("All caught up \u2014 no new matches.\n"), std::string::npos) << second->out();
    std::set<StoredMatch> seen_again;
    // Every row stays, loses its new flag and has been seen once more.
    for (auto [company, title, url, score, is_new, seen] : expected) {
        seen_again.emplace(company, title, url, score, 0, seen + 1);
    }
    EXPECT_EQ(install.matches(), seen_again);
    // Equal sizes show the notices file did not grow, so no second notice was sent.
    EXPECT_EQ(
        read_file(install.root() / "notices").size(),
        std::string("--app-name=Huntloom|--|Huntloom|7 new matches \U0001F389|\n").size())
        << "nothing new, no second notice";
}

TEST_F(ScanEndToEnd, AScanKilledMidRunAndStartedAgainEndsWithTheSameRowsAsAnUninterruptedOne)
{
    // A full scan of a separate install gives the rows the resumed scan must reproduce.
    Install reference;
    auto whole = reference.scan();
    ASSERT_EQ(whole->finish(std::chrono::seconds(60)), 0) << whole->out() << whole->err();
    ASSERT_FALSE(reference.matches().empty());

    // Vercel's board answers slowly once, so the other companies are committed while it is fetched.
    fakeboards::Answer slow;
    slow.file = "greenhouse/jobs_content_true_vercel.json";
    // The six-second delay holds the Vercel fetch open long enough to see the other four companies
    // committed and to kill the scan during it. The second answer serves the resumed scan.
    slow.delay = std::chrono::seconds(6);
    fakeboards::Answer normal;
    normal.file = slow.file;
    boards.script("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", {slow, normal});

    Install killed;
    auto interrupted = killed.scan();
    // Polls the checkpoint for at most 30 seconds and stops as soon as four companies are
    // recorded.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
    // Companies.size() - 1 is 4: every company but the slow Vercel one.
    while (killed.checkpoint_done() < Companies.size() - 1 && SteadyClock::now() < deadline) {
        pause_briefly();
    }
    ASSERT_EQ(killed.checkpoint_done(), Companies.size() - 1) << "four companies committed before the kill";
    // A killed scan records no end, so its run row is left at "running".
    interrupted->kill();
    EXPECT_EQ(killed.query_json("SELECT id, status FROM runs"), json::parse(R"([{"id": "1", "status": "running"}])"));

    // The resumed scan must continue run 1 rather than open run 2, and must skip the four
    // companies already done.
    auto resumed = killed.scan();
    ASSERT_EQ(resumed->finish(std::chrono::seconds(60)), 0) << resumed->out() << resumed->err();
    EXPECT_EQ(killed.matches(), reference.matches()) << "nothing doubled, nothing lost";
    EXPECT_EQ(
        killed.query_json("SELECT id, status, companies_checked FROM runs"),
        json::parse(R"([{"id": "1", "status": "done", "companies_checked": "5"}])"))
        << "the same run went on";
    // Finishing clears the checkpoint's done list.
    EXPECT_EQ(killed.checkpoint_done(), 0u);
}

// A board that redirects to this machine and careers addresses on loopback in other spellings reach
// nothing here; each such company fails on its own and the scan stores everyone else's matches.
TEST_F(ScanEndToEnd, BoardsAndPagesPointingAtThisMachineReachNothing)
{
    // Records whether anything connects to it; no scan request may reach it.
    test::LoopbackListener listener;
    const std::string port = std::to_string(listener.port());
    // This board's only answer redirects to the listener on 127.0.0.1.
    boards.script(
        "boards-api.greenhouse.io",
        "/v1/boards/hostile/jobs",
        {fakeboards::reply(302, "", {{"Location", "http://127.0.0.1:" + port + "/"}})});
    Install install;
    install.add_company("Hostile Board", "https://boards.greenhouse.io/hostile", "greenhouse");
    // Two more ways of writing a loopback address for the same listener: a decimal host and an
    // IPv4-mapped IPv6 address. Custom companies fetch their careers page directly.
    install.add_company("Decimal Loopback", "http://2130706433:" + port + "/careers", "custom");
    install.add_company("Mapped Loopback", "http://[::ffff:127.0.0.1]:" + port + "/careers", "custom");

    auto scan = install.scan();
    ASSERT_EQ(scan->finish(std::chrono::seconds(60)), 0) << scan->out() << scan->err();
    // Checked after the child has exited, so any connection it made is already recorded.
    EXPECT_FALSE(listener.reached());
    // The five ordinary companies still give their seven matches.
    EXPECT_EQ(install.matches().size(), 7U) << "the other companies' matches are stored";
    json hostile = install.query_json(
        "SELECT name, url_status FROM companies WHERE name IN ('Hostile Board', 'Decimal Loopback', 'Mapped Loopback')"
        " ORDER BY name");
    ASSERT_EQ(hostile.size(), 3U);
    for (const json& company : hostile) {
        // The failure is recorded on the company rather than overruled, since add_company leaves
        // url_confirmed at 0.
        EXPECT_FALSE(company["url_status"].is_null()) << company.dump() << ": checked, and its failure recorded";
        EXPECT_NE(company["url_status"], "confident") << company.dump();
    }
    // None of the three failed companies has any match.
    EXPECT_EQ(
        install.query_json("SELECT COUNT(*) AS n FROM job_matches m JOIN companies c ON c.id = m.company_id"
                           " WHERE c.name LIKE '%Loopback%' OR c.name = 'Hostile Board'"),
        json::parse(R"([{"n": "0"}])"));
}

TEST_F(ScanEndToEnd, AHeadlessScanLeavesADatabaseAnotherScanHoldsUntouched)
{
    Install install;
    // Taken in this process on the same database file before the child starts. held stays in scope
    // for the whole test, so the child finds the lock taken.
    auto held = scan::try_lock_scan(install.db_file());
    ASSERT_TRUE(held && held->has_value());
    auto skipped = install.scan();
    // A skipped scan still exits with 0.
    ASSERT_EQ(skipped->finish(std::chrono::seconds(30)), 0) << skipped->out() << skipped->err();
    EXPECT_NE(skipped->out().find("Another scan is already running on this database; skipped.\n"), std::string::npos)
        << skipped->out();
    // No run row, no checkpoint and no board request: the child stopped before touching the
    // database or the network.
    EXPECT_EQ(install.query_json("SELECT id FROM runs"), json::array());
    EXPECT_EQ(install.query_json("SELECT key FROM settings WHERE key = 'scan_state'"), json::array());
    EXPECT_TRUE(boards.requests().empty());
}

// The scan routes in this process: a start while the worker runs is refused, a stop leaves the run
// resumable, and the next start goes on under the same run id, checking each company once.
TEST_F(ScanEndToEnd, AStoppedScanResumesUnderTheSameRunThroughTheRoutes)
{
    Install install;
    // The one Vercel answer is delayed 500 ms, which keeps the single worker busy while the stop
    // arrives.
    fakeboards::Answer slow;
    slow.file = "greenhouse/jobs_content_true_vercel.json";
    slow.delay = std::chrono::milliseconds(500);
    boards.script("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", {slow});

    // The routes run in this process against the install's database, with the system clock.
    api::AppContext app(util::system_clock(), install.db_file());
    http::Router router;
    api::ScanRouteOptions options;
    options.workers = 1; // one company at a time, so a stop leaves companies for later
    api::add_scan_routes(router, app, options);
    // Every call must answer 200; the parsed body is returned for comparison.
    auto call = [&router](const std::string& method, const std::string& target) {
        auto response = router.dispatch(http::make_request(method, target));
        EXPECT_EQ(response.status, 200) << response.body;
        return json::parse(response.body);
    };

    // The start returns at once; the worker runs in the background.
    ASSERT_EQ(call("POST", "/api/scan"), json({{"started", true}}));
    // The token names this start and is compared after the stop and after the restart.
    const json token = call("GET", "/api/scan/status")["token"];
    EXPECT_EQ(call("POST", "/api/scan"), json({{"started", false}, {"reason", "already_running"}}));
    EXPECT_EQ(call("POST", "/api/scan/stop"), json({{"ok", true}}));
    // Waits for the worker to end, so the status read next is final.
    app.scan_runner->wait();

    json stopped = call("GET", "/api/scan/status");
    EXPECT_EQ(stopped["status"], "stopped");
    EXPECT_EQ(stopped["message"], "Scan stopped.");
    EXPECT_EQ(stopped["token"], token);
    EXPECT_EQ(stopped["checked"], 1);
    EXPECT_EQ(stopped["total"], 5);
    // One of five companies checked gives 1 * 100 / 5 = 20 percent.
    EXPECT_EQ(stopped["percent"], 20);
    const json run_id = stopped["run_id"];
    ASSERT_TRUE(run_id.is_number());

    // Starting again resumes the stopped run instead of creating another.
    ASSERT_EQ(call("POST", "/api/scan"), json({{"started", true}}));
    app.scan_runner->wait();
    json done = call("GET", "/api/scan/status");
    EXPECT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(done["run_id"], run_id);
    EXPECT_EQ(done["checked"], 5);
    EXPECT_EQ(done["percent"], 100);
    EXPECT_NE(done["token"], token) << "every start mints its own token";
    // SmartRecruiters is left out because its board takes two paged requests. Each of these four
    // boards must have been asked once over both starts, so the company checked before the stop is
    // not checked again.
    for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{
             {"boards-api.greenhouse.io", "/v1/boards/vercel/jobs"},
             {"api.lever.co", "/v0/postings/spotify"},
             {"api.ashbyhq.com", "/posting-api/job-board/linear"},
             {"apply.workable.com", "/api/v1/widget/accounts/vortexa"}}) {
        EXPECT_EQ(requests_to(host, path), 1u) << host << path << " checked once";
    }
    // The latest report belongs to the same run and counts all five companies; a start through the
    // routes has the "manual" trigger.
    json report = call("GET", "/api/scan/report/latest");
    EXPECT_EQ(report["run"]["id"], run_id);
    EXPECT_EQ(report["run"]["companies_checked"], 5);
    EXPECT_EQ(report["run"]["trigger"], "manual");
}

// A new user's first scan with places "Portland, OR" over the real boards: the title matches the
// places set aside are counted, a board that answers 404 is neither "found jobs" nor left out of
// the finish line, and the report and the doctor say both.
TEST_F(ScanEndToEnd, PlacesThatSetAsideMatchesAndABoardThatIsGoneAreReported)
{
    Install install;
    // Added unconfirmed, then confirmed below, so its failed check cannot overrule the address.
    // Its board path is not among those the fake boards serve.
    install.add_company("Gone Board", "https://boards.greenhouse.io/gone", "greenhouse");
    {
        db::Connection conn = db::connect(install.db_file());
        db::execute("UPDATE companies SET url_confirmed = 1 WHERE name = 'Gone Board'", {}, conn);
        // Places mode "both" with Portland, OR and its metro area; the title keywords stay as they
        // were.
        db::set_setting(
            "location", json{{"mode", "both"}, {"cities", {"Portland, OR"}}, {"include_metro", true}}, conn);
    }
    api::AppContext app(util::system_clock(), install.db_file());
    http::Router router;
    // Default route options, unlike the single worker in the test above.
    api::add_scan_routes(router, app, {});
    auto call = [&router](const std::string& method, const std::string& target) {
        auto response = router.dispatch(http::make_request(method, target));
        EXPECT_EQ(response.status, 200) << response.body;
        return json::parse(response.body);
    };
    ASSERT_EQ(call("POST", "/api/scan"), json({{"started", true}}));
    // Waits for the scan to end before the status is read.
    app.scan_runner->wait();

    const json done = call("GET", "/api/scan/status");
    ASSERT_EQ(done["status"], "done") << done.dump();
    // Only Gone Board is unread, and the finished scan is reading nothing.
    EXPECT_EQ(done["sources_unread"], 1);
    EXPECT_EQ(done["reading"], json::array());
    // 6 is the five served companies plus Gone Board.
    EXPECT_NE(
        done["message"].get<std::string>().find("1 of 6 sources could not be read: Gone Board."), std::string::npos)
        << done["message"];
    // Marked needs_review, with the confirmed careers address kept.
    EXPECT_EQ(
        install.query_json("SELECT url_status, career_url FROM companies WHERE name = 'Gone Board'"),
        json::parse(R"([{"url_status": "needs_review", "career_url": "https://boards.greenhouse.io/gone"}])"));

    // The same seven postings match the titles as without places; the places decide which stay.
    const json report = call("GET", "/api/scan/report/latest")["run"];
    const json& titles = report["report"]["title_matches"];
    // Eligible, ineligible and unresolved add up to 7, the number of matches a scan without places
    // stores.
    EXPECT_EQ(titles["eligible"].get<int>() + titles["ineligible"].get<int>() + titles["unresolved"].get<int>(), 7)
        << titles;
    EXPECT_GT(titles["ineligible"].get<int>(), 0) << titles;
    EXPECT_EQ(done["outside_places"], titles["ineligible"]);
    // Eligible and unresolved matches are stored; ineligible ones are only counted, as
    // outside_places.
    EXPECT_EQ(install.matches().size(), titles["eligible"].get<std::size_t>() + titles["unresolved"].get<std::size_t>())
        << "only what the places allow (or cannot tell) is stored";
    EXPECT_EQ(report["report"]["unread_sources"], json({{"count", 1}, {"companies", {"Gone Board"}}}));
    EXPECT_EQ(report["needs_review_count"], 1);
    // Postings read counts every posting fetched, not only the title matches, so it exceeds 7.
    EXPECT_GT(done["postings_read"].get<int>(), 7);
}

} // namespace
} // namespace huntloom
