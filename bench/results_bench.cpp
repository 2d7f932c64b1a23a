// GET /api/results on a database of 100,000 matches over 2,000 companies, through the real local
// server (create_app on 127.0.0.1), one request at a time: the default view's first page, a
// filtered view, a text search, and the default view again as the first request after a write.
// Each request's time is kept and reported as p50 and p95.

#include "api/app_context.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/location/scope.h"
#include "server.h"
#include "util/clock.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace huntloom::bench {
namespace {

// Number of rows written to job_matches; the after-write benchmark also wraps its POST ids with
// it, so every id it marks seen (1 to 100,000) is a row that exists.
constexpr int MatchCount = 100'000;
constexpr int CompanyCount = 2'000;
// Each benchmark runs one iteration, so this is the sample count behind both percentiles: 200
// timings.
constexpr int TimedRequests = 200;

// Each match title is a level prefix plus one of these roles. The role is also the first entry of
// the match's matched_keywords, and every role is stored as a title keyword.
const char* const Roles[] = {
    "Software Engineer",
    "Data Engineer",
    "Backend Engineer",
    "Frontend Engineer",
    "Platform Engineer",
    "Site Reliability Engineer",
    "Machine Learning Engineer",
    "Data Scientist",
    "Product Manager",
    "Engineering Manager",
    "DevOps Engineer",
    "Security Engineer",
    "Full Stack Developer",
    "Data Analyst",
    "Solutions Architect",
    "QA Engineer"};
// Picked uniformly per match, so about one title in eight is the bare role. Each prefix carries
// its own trailing space.
const char* const Levels[] = {"", "Senior ", "Staff ", "Principal ", "Lead ", "Junior ", "II ", "Sr. "};
// Picked uniformly per location. The list mixes cities, remote and hybrid forms and one blank
// entry, so some matches have no location text.
const char* const Places[] = {
    "San Francisco, CA",
    "Remote - US",
    "New York, NY",
    "Austin, TX",
    "Seattle, WA",
    "Denver, CO",
    "Chicago, IL",
    "Boston, MA",
    "Remote (United States)",
    "London, United Kingdom",
    "",
    "Hybrid - Atlanta, GA"};
// Description keywords, of which up to three are added to a match. Indexes divisible by five
// (python, go, typescript, rust) are stored as must-have.
const char* const Keywords[] = {
    "python",
    "aws",
    "kubernetes",
    "sql",
    "react",
    "go",
    "java",
    "terraform",
    "spark",
    "kafka",
    "typescript",
    "postgres",
    "docker",
    "airflow",
    "gcp",
    "rust"};
// "full" appears three times in six, so about half of the stored contexts are full under the
// uniform pick.
const char* const Contexts[] = {"full", "full", "full", "partial", "title_keywords_only", "needs_paste"};

// Formats a UTC time that lies the given days and seconds before now, as "YYYY-MM-DD HH:MM:SS".
// For example, days=2 and seconds=3600 gives the time 49 hours ago.
std::string timestamp_days_ago(int days, int seconds)
{
    const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days) - std::chrono::seconds(seconds);
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

// Companies, keywords, a résumé, priorities and 100,000 matches shaped like a long job search:
// mostly undecided, some saved, applied and rejected; about a third with published pay; most with
// a stored job context; location scoping armed with a tenth ineligible and a tenth unclear.
void fill_database(const std::filesystem::path& path)
{
    db::Connection conn = db::connect(path);
    db::migrate(conn, db::schema_script_in(HUNTLOOM_BENCH_RESOURCES_DIR));
    // A fixed seed gives the same data on every run, so timings from different runs compare.
    std::mt19937_64 rng(20261214);
    // Returns 0 to n-1 from the shared generator. Every draw advances it, so the order of calls
    // below fixes the data.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // One transaction around every insert, so the 100,000-row load commits once.
    db::transaction(conn, [&] {
        db::execute("INSERT INTO packs (key, name) VALUES ('tech', 'Tech'), ('fin', 'Finance')", {}, conn);
        std::vector<db::Params> companies;
        for (int i = 1; i <= CompanyCount; ++i) {
            std::string name = "Company " + std::to_string(i) + (i % 3 == 0 ? " Labs" : " Inc");
            // For i=50: the name is "Company 50 Inc" because 50 % 3 != 0, the pack is 1 + 0 = 1,
            // and it is a favorite because 50 % 50 == 0. Every fourth company has no pack, and 40
            // of the 2,000 are favorites.
            companies.push_back({i, name, name + " key", i % 4 == 0 ? db::Value() : db::Value(1 + i % 2), i % 50 == 0});
        }
        db::executemany(
            "INSERT INTO companies (id, name, normalized_name, pack_id, favorite) VALUES (?, ?, ?, ?, ?)",
            companies,
            conn);
        for (std::size_t i = 0; i < std::size(Keywords); ++i) {
            db::execute(
                "INSERT INTO keywords (text, kind, is_must_have) VALUES (?, 'description', ?)",
                {Keywords[i], i % 5 == 0},
                conn);
        }
        for (const char* role : Roles) {
            db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES (?, 'title', 0)", {role}, conn);
        }
        std::string resume;
        // Sixty copies of one sentence, which makes a long default résumé text.
        for (int i = 0; i < 60; ++i) {
            resume += "Built data pipelines in Python and SQL on AWS with Kafka and Airflow; ";
        }
        db::execute("INSERT INTO resumes (label, parsed_text, is_default) VALUES ('main', ?, 1)", {resume}, conn);
        // The name and id here agree with the generated company 50, which is also one of the
        // favorites.
        db::execute(
            "INSERT INTO priorities (kind, value, company_id, position) VALUES ('company', 'Company 50 Inc', 50, 0)",
            {},
            conn);
        db::execute(
            "INSERT INTO priorities (kind, value, pay_min, position) VALUES ('pay', '150000', 150000, 1)", {}, conn);

        std::string description;
        // Every stored context shares this one description of 25 repeated sentences.
        for (int i = 0; i < 25; ++i) {
            description += "You will design and operate services, mentor engineers and own reliability. ";
        }
        std::vector<db::Params> matches;
        std::vector<db::Params> contexts;
        matches.reserve(MatchCount);
        for (int id = 1; id <= MatchCount; ++id) {
            const char* role = Roles[pick(static_cast<int>(std::size(Roles)))];
            std::string title = std::string(Levels[pick(static_cast<int>(std::size(Levels)))]) + role;
            // The role comes first, then 0 to 3 random description keywords. Duplicates are
            // possible because each keyword is picked independently.
            nlohmann::json keywords = nlohmann::json::array({role});
            const int extra = pick(4);
            for (int k = 0; k < extra; ++k) {
                keywords.push_back(Keywords[pick(static_cast<int>(std::size(Keywords)))]);
            }
            const bool is_new = pick(5) == 0;
            // The score ranges from 3.0 to 11.5. For example, extra=2, the one-in-three bonus,
            // is_new and pick(4)=3 give 3 + 2 + 3 + 1 + 1.5 = 10.5.
            const double score = 3.0 + extra + (pick(3) == 0 ? 3.0 : 0.0) + (is_new ? 1.0 : 0.0) + pick(4) * 0.5;
            // A single roll sets both track and stage, so they always agree. Rolls 0–84 leave both
            // null (85%), 85–92 give interested/Saved, 93–95 give applied/Applied, and 96–99 give
            // rejected/Rejected.
            const int roll = pick(100);
            db::Value track = roll < 85   ? db::Value()
                              : roll < 93 ? db::Value("interested")
                              : roll < 96 ? db::Value("applied")
                                          : db::Value("rejected");
            db::Value stage = roll < 85   ? db::Value()
                              : roll < 93 ? db::Value("Saved")
                              : roll < 96 ? db::Value("Applied")
                                          : db::Value("Rejected");
            // 0 means ineligible and 1 means unresolved, a tenth each; the other eight tenths are
            // eligible.
            const int geo_roll = pick(10);
            const char* geo = geo_roll == 0 ? "ineligible" : geo_roll == 1 ? "unresolved" : "eligible";
            // One match in three gets pay. Its low end runs from 80,000 to 179,000 in steps of
            // 1,000, and the high end is 40,000 more. For low=120000 the raw text is "$120000 -
            // $160000".
            const bool paid = pick(3) == 0;
            const std::int64_t low = 80'000 + pick(100) * 1'000;
            // first_seen lies age days plus up to a day of seconds back. last_seen lies min(age,
            // 0–9) whole days back, so it is never earlier than first_seen.
            const int age = pick(60);
            // The elements of a braced list are evaluated left to right, so the pick calls inside
            // it run in a fixed order for the seed. match_type is "both" only when extra keywords
            // were added. seen_count is 1 to 6.
            matches.push_back(
                {id,
                 1 + pick(CompanyCount),
                 title,
                 Places[pick(static_cast<int>(std::size(Places)))],
                 "https://boards.example.com/jobs/" + std::to_string(id) + "?gh_src=huntloom",
                 extra > 0 ? "both" : "title",
                 keywords.dump(),
                 score,
                 is_new,
                 timestamp_days_ago(age, pick(86'400)),
                 timestamp_days_ago(std::min(age, pick(10)), 0),
                 track,
                 stage,
                 paid ? db::Value(low) : db::Value(),
                 paid ? db::Value(low + 40'000) : db::Value(),
                 paid ? db::Value("$" + std::to_string(low) + " - $" + std::to_string(low + 40'000)) : db::Value(),
                 geo,
                 1 + pick(6)});
            // About eight matches in ten get a job_contexts row.
            if (pick(10) < 8) {
                contexts.push_back(
                    {id,
                     description,
                     Contexts[pick(static_cast<int>(std::size(Contexts)))],
                     R"({"required_skills":["Python","SQL","AWS"],"tools":["Airflow"],"seniority":["Senior"]})"});
            }
        }
        // The eighteen placeholders follow the element order of each matches entry above.
        db::executemany(
            "INSERT INTO job_matches (id, company_id, job_title, location, url, match_type, matched_keywords, score,"
            " is_new, first_seen, last_seen, track_status, pipeline_status, salary_min, salary_max, salary_raw,"
            " geo_status, seen_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            matches,
            conn);
        db::executemany(
            "INSERT INTO job_contexts (job_match_id, description_text, context_status, decoded_json) VALUES (?, ?, ?, "
            "?)",
            contexts,
            conn);
        // Written inside the same transaction, so the setting exists only if all the rows do.
        db::set_setting(location::BackfillMarkerKey, "1", conn);
    });
}

// One server over the filled database for every benchmark of this file.
class ResultsServer
{
public:
    // dir_ is declared before context_, so it is initialised first and the database path is valid
    // here. The body then fills the database, builds the app on it, binds, and starts serving. The
    // order matters because the app is created over the filled file and the port is known before
    // serving begins.
    ResultsServer()
        : context_(util::system_clock(), dir_ / "app.db")
    {
        // XDG_DATA_HOME is overwritten so that the app's data stays in the scratch folder.
        // HUNTLOOM_RESOURCES is set only if it is absent (last argument 0).
        std::filesystem::create_directories(dir_);
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        ::setenv("HUNTLOOM_RESOURCES", HUNTLOOM_BENCH_RESOURCES_DIR, 0); // the application's resources
        fill_database(dir_ / "app.db");
        app_ = create_app(context_);
        // Port 0 lets the system choose a free port. Without a port the benchmark cannot run, so
        // it aborts.
        auto port = server_.bind(0);
        if (!port) {
            std::abort();
        }
        port_ = *port;
        context_.port = port_;
        // The lambda uses this, server_ and app_, all of which live until the destructor has
        // joined the thread.
        thread_ = std::jthread([this] { server_.serve(*app_); });
    }
    ~ResultsServer()
    {
        // stop comes first so that serve returns and the join can finish. The join then ends the
        // thread before the folder it reads is removed.
        server_.stop();
        thread_.join();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    [[nodiscard]] int port() const { return port_; }

private:
    // Named per process id, so parallel runs on one machine do not share a folder.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("huntloom-results-bench-" + std::to_string(::getpid()));
    api::AppContext context_;
    std::unique_ptr<App> app_;
    HttpServer server_;
    int port_ = 0;
    std::jthread thread_;
};

// A function-local static: it is built once, on the first benchmark to call it, and shared by the
// later ones, so the fill cost is paid once.
ResultsServer& results_server()
{
    static ResultsServer server;
    return server;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Times TimedRequests requests per iteration. With `write_first`, each timed request follows an
// untimed write through another connection (marking a match seen), so it is the first request
// after a write and cannot be answered from what an earlier request kept.
void timed_requests(benchmark::State& state, const char* target, bool write_first = false)
{
    ResultsServer& server = results_server();
    // These replies are discarded and not timed.
    for (int i = 0; i < 3; ++i) { // warm the page cache and the server's threads
        (void)local_request("GET", server.port(), target, std::chrono::seconds(30));
    }
    std::vector<double> millis;
    // Kept across iterations so the seen ids keep moving forward.
    int written = 0;
    for (auto _ : state) {
        for (int i = 0; i < TimedRequests; ++i) {
            if (write_first) {
                // written=0 posts /api/results/1/seen, and written=100,000 wraps back to id 1.
                const std::string seen = "/api/results/" + std::to_string(1 + written++ % MatchCount) + "/seen";
                auto wrote = local_request("POST", server.port(), seen, std::chrono::seconds(30), "{}");
                // A failed write ends the benchmark before any counter is set.
                if (!wrote || wrote->status != 200) {
                    state.SkipWithError("POST /api/results/{id}/seen failed");
                    return;
                }
            }
            // Only the GET is timed, on the steady clock; the POST before it stays outside the
            // measurement.
            const auto start = std::chrono::steady_clock::now();
            auto answer = local_request("GET", server.port(), target, std::chrono::seconds(30));
            const auto took = std::chrono::steady_clock::now() - start;
            // A reply counts only with status 200 and a "matches" key somewhere in the body.
            if (!answer || answer->status != 200 || answer->body.find("\"matches\"") == std::string::npos) {
                state.SkipWithError("GET /api/results failed");
                return;
            }
            millis.push_back(std::chrono::duration<double, std::milli>(took).count());
        }
    }
    state.counters["p50_ms"] = percentile(millis, 0.50);
    state.counters["p95_ms"] = percentile(millis, 0.95);
}

void results_default_view(benchmark::State& state)
{
    timed_requests(state, "/api/results?page=1&page_size=50");
}

void results_filtered_view(benchmark::State& state)
{
    timed_requests(state, "/api/results?show=undecided&min_salary=120000&include_unlisted=false&page_size=50");
}

void results_text_search(benchmark::State& state)
{
    timed_requests(state, "/api/results?q=data&location=remote&page_size=50");
}

void results_after_write(benchmark::State& state)
{
    timed_requests(state, "/api/results?page=1&page_size=50", true);
}

} // namespace

// One iteration of TimedRequests requests each: the client mostly waits, so a CPU-time target would
// keep adding iterations.
BENCHMARK(results_default_view)->Name("results/default_view")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(results_filtered_view)->Name("results/filtered_view")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(results_text_search)->Name("results/text_search")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(results_after_write)->Name("results/after_write")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace huntloom::bench
