// The scan at scale: the real `huntloom --scan` over generated companies on the fake boards, each
// answer held back by a fixed latency. Its wall time is set against the politeness floor: the
// least time the per-host request caps and spacings, the per-host company limit, the pause before
// each board call and the worker pool allow for the requests this very set needed.

#include "board_data.h"
#include "child_process.h"
#include "db/database.h"
#include "db/migrations.h"
#include "fake_boards.h"
#include "figures.h"

#include <nlohmann/json.hpp>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace huntloom::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The politeness rules, as this machine's scan is bound by them.
constexpr double Latency = 0.080;          // added to every answer of the fake boards
constexpr double SharedSpacing = 1.0;      // shared job-board API hosts: one start a second, one in flight
constexpr double OrdinarySpacing = 0.5;    // every other host: two starts a second, two in flight
constexpr double PoliteDelayMinimum = 0.3; // the pause before each board call or careers page
constexpr int CompaniesPerHost = 2;        // companies of one host fetched at once
constexpr int Workers = 16;                // companies fetched at once in all
const std::set<std::string> SharedHosts = {
    "boards-api.greenhouse.io", "api.lever.co", "api.ashbyhq.com", "api.smartrecruiters.com", "apply.workable.com"};

// Full scale: 600 companies of 20 to 200 postings and 3,000 of 10. The whole bench must end within
// ten minutes, so by default every set is scaled down by the same factor.
int scale_divisor()
{
    const char* full = std::getenv("HUNTLOOM_BENCH_FULL_SCALE");
    return full != nullptr && std::string(full) == "1" ? 1 : 5;
}

// HUNTLOOM_BENCH_RUNS (1 to 9) sets how many runs each median is taken over.
int runs()
{
    const char* wanted = std::getenv("HUNTLOOM_BENCH_RUNS");
    if (wanted != nullptr && std::atoi(wanted) >= 1 && std::atoi(wanted) <= 9) {
        return std::atoi(wanted);
    }
    return scale_divisor() == 1 ? 1 : 3;
}

// A scratch folder removed with the object.
class Scratch
{
public:
    explicit Scratch(const std::string& name)
    {
        std::string pattern = (fs::temp_directory_path() / (name + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A user's set-up: the title keywords, a location that takes US remote jobs and two cities, and
// the companies of the set, all written into the database before the executable starts.
void install(const fs::path& root, const BoardSet& set)
{
    fs::create_directories(root / "Huntloom");
    fs::create_directories(root / "bin");
    // Notices go nowhere.
    std::ofstream(root / "bin" / "notify-send") << "#!/bin/sh\nexit 0\n";
    fs::permissions(root / "bin" / "notify-send", fs::perms::owner_all);
    db::Connection conn = db::connect(root / "Huntloom" / "app.db");
    db::migrate(conn, db::schema_script_in(HUNTLOOM_BENCH_RESOURCES_DIR));
    db::transaction(conn, [&] {
        for (const std::string& keyword : board_set_keywords()) {
            db::execute("INSERT INTO keywords (text, kind) VALUES (?, 'title')", {keyword}, conn);
        }
        nlohmann::json location = {{"mode", "both"}, {"cities", {"Denver, CO", "Austin, TX"}}};
        db::execute("INSERT INTO settings (key, value) VALUES ('location', ?)", {location.dump()}, conn);
        for (const GeneratedCompany& company : set.companies) {
            db::execute(
                "INSERT INTO companies (name, normalized_name, career_url, ats_source, url_confirmed, name_locked)"
                " VALUES (?, lower(?), ?, ?, 1, 1)",
                {company.name, company.name, company.career_url, company.ats},
                conn);
        }
    });
}

struct ScanRun
{
    double wall = 0;
    double cpu = 0;
    double peak_mb = 0;
    double floor = 0;
    long long jobs_found = 0;
    long long requests = 0;
    std::string failure; // empty when the scan ended well
};

// The floor for the requests the scan made, host by host, and for the companies it fetched.
double politeness_floor(const std::map<std::string, long long>& requests, const BoardSet& set)
{
    double floor = 0;
    std::map<std::string, double> company_work; // seconds one company slot of a host is busy at least
    double all_work = 0;
    for (const auto& [host, count] : requests) {
        const double spacing = SharedHosts.contains(host) ? SharedSpacing : OrdinarySpacing;
        floor = std::max(floor, static_cast<double>(count - 1) * spacing + Latency);
    }
    for (const GeneratedCompany& company : set.companies) {
        const int pages = company.ats == "smartrecruiters" ? std::max(1, (company.postings + 99) / 100) : 1;
        const double work = PoliteDelayMinimum + pages * Latency;
        const std::string key = company.career_url.substr(8, company.career_url.find('/', 8) - 8);
        company_work[key] += work;
        all_work += work;
    }
    for (const auto& [host, work] : company_work) {
        floor = std::max(floor, work / CompaniesPerHost);
    }
    return std::max(floor, all_work / Workers);
}

ScanRun scan_once(const fs::path& root, const BoardSet& set, test::FakeBoards& boards, int round)
{
    ScanRun run;
    const std::size_t before = boards.requests().size();
    const char* path = std::getenv("PATH");
    test::ChildProcess child(
        {{HUNTLOOM_BENCH_EXECUTABLE, "--scan"},
         {{"XDG_DATA_HOME", root.string()},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"PATH", (root / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}},
         test::ChildProcess::Output::files,
         root / ("scan-" + std::to_string(round))});
    const int exit_code = child.finish(std::chrono::seconds(300));
    if (exit_code != 0) {
        run.failure = "scan exited with " + std::to_string(exit_code) + ": " + child.err().substr(0, 200);
        return run;
    }
    const auto requests = boards.requests();
    std::map<std::string, long long> per_host;
    for (std::size_t i = before; i < requests.size(); ++i) {
        ++per_host[requests[i].host];
    }
    run.requests = static_cast<long long>(requests.size() - before);
    run.wall = child.wall_seconds();
    run.cpu = child.cpu_seconds();
    run.peak_mb = child.peak_resident_mb();
    run.floor = politeness_floor(per_host, set);
    db::Connection conn = db::connect(root / "Huntloom" / "app.db");
    auto last =
        db::query_one("SELECT jobs_found, companies_checked, status FROM runs ORDER BY id DESC LIMIT 1", {}, conn);
    if (!last || last->at(2).to_text() != "done" ||
        last->at(1).as_int() != static_cast<long long>(set.companies.size())) {
        run.failure = "the run did not check every company";
        return run;
    }
    run.jobs_found = last->at(0).as_int();
    return run;
}

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string thousands(long long value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits;
}

// The median run of each kind, as two figures: wall time against the floor, and CPU per 1,000
// postings the fake boards served.
void add_figures(
    std::vector<Figure>& figures, const std::string& what, const BoardSet& set, const std::vector<ScanRun>& scans)
{
    const std::string label = what + " (" + thousands(static_cast<long long>(set.companies.size())) + " companies, " +
                              thousands(set.postings) + " postings)";
    for (const ScanRun& scan : scans) {
        if (!scan.failure.empty()) {
            figures.push_back({label, "<= 1.1 x politeness floor", "failed: " + scan.failure, std::nullopt, true});
            return;
        }
    }
    std::vector<double> ratios;
    std::vector<double> walls;
    std::vector<double> floors;
    std::vector<double> cpu;
    std::vector<double> peaks;
    for (const ScanRun& scan : scans) {
        peaks.push_back(scan.peak_mb);
        ratios.push_back(scan.wall / scan.floor);
        walls.push_back(scan.wall);
        floors.push_back(scan.floor);
        cpu.push_back(scan.cpu * 1000.0 / static_cast<double>(set.postings));
    }
    const double ratio = median(ratios);
    figures.push_back(
        {label,
         "<= 1.1 x politeness floor",
         format("%.1f s, floor %.1f s (%.2fx)", median(walls), median(floors), ratio),
         ratio / 1.1});
    figures.push_back({"  CPU per 1,000 postings served", "-", format("%.3f CPU s", median(cpu)), std::nullopt});
    figures.push_back({"  Peak resident memory of --scan", "-", format("%.1f MB", median(peaks)), std::nullopt});
}

// Lets the scan and the fake boards use every core, whatever the benchmark process was pinned to.
void use_every_core()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        CPU_SET(cpu, &all);
    }
    sched_setaffinity(0, sizeof all, &all);
}

std::vector<std::string> all_hosts(const BoardSet& a, const BoardSet& b)
{
    std::set<std::string> hosts(a.hosts.begin(), a.hosts.end());
    hosts.insert(b.hosts.begin(), b.hosts.end());
    return {hosts.begin(), hosts.end()};
}

} // namespace

std::vector<Figure> scan_figures()
{
    setenv("HUNTLOOM_RESOURCES", HUNTLOOM_BENCH_RESOURCES_DIR, 0);
    use_every_core();
    Scratch scratch("hl_bench_scan");
    const int divisor = scale_divisor();
    const BoardSet varied = make_board_set({600 / divisor, 20, 200, 12, "varied"}, scratch.path() / "varied");
    const BoardSet many = make_board_set({3000 / divisor, 10, 10, 13, "small"}, scratch.path() / "many");
    const std::string scale = divisor == 1 ? "" : ", scaled 1/" + std::to_string(divisor);

    std::vector<Figure> figures;
    test::FakeBoards boards(all_hosts(varied, many));
    if (!boards.ready()) {
        figures.push_back(
            {"Scan against the fake boards",
             "<= 1.1 x politeness floor",
             "failed: the fake boards did not start",
             std::nullopt,
             true});
        return figures;
    }
    boards.server().set_latency(std::chrono::milliseconds(static_cast<int>(Latency * 1000)));
    // Both sets use distinct company names, so their answers live side by side.
    serve_board_set(varied, boards);
    serve_board_set(many, boards);

    std::vector<ScanRun> first;
    std::vector<ScanRun> second;
    std::vector<ScanRun> wide;
    for (int round = 0; round < runs(); ++round) {
        Scratch home("hl_bench_home");
        install(home.path(), varied);
        first.push_back(scan_once(home.path(), varied, boards, 2 * round));
        second.push_back(scan_once(home.path(), varied, boards, 2 * round + 1));
    }
    for (int round = 0; round < runs(); ++round) {
        Scratch home("hl_bench_home");
        install(home.path(), many);
        wide.push_back(scan_once(home.path(), many, boards, round));
    }
    add_figures(figures, "Scan against the fake boards" + scale, varied, first);
    add_figures(figures, "Scan again, every job seen before" + scale, varied, second);
    add_figures(figures, "Scan of many small boards" + scale, many, wide);
    return figures;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return std::nan("");
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace huntloom::bench
