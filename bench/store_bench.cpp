// Storing a scan's postings: 100,000 postings of 1,000 companies through the scan's own storing
// path into a fresh database file, one transaction per company as the scan commits them; then the
// same postings again, every one a re-encounter of a stored row.

#include "db/database.h"
#include "db/migrations.h"
#include "engine/ats/posting.h"
#include "engine/location/geo.h"
#include "engine/location/metros.h"
#include "engine/location/settings.h"
#include "engine/match/matcher.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/scan/store.h"
#include "figures.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace huntloom::bench {

namespace {

namespace fs = std::filesystem;

constexpr int Companies = 1000;
constexpr int PostingsPerCompany = 100;
constexpr int Runs = 3;

const char* const Titles[] = {
    "Senior Software Engineer",
    "Backend Engineer, Payments",
    "Data Engineer II",
    "Staff Software Engineer - Platform",
    "Site Reliability Engineer",
};

const char* const Locations[] = {"Remote (United States)", "Denver, CO", "Austin, TX 78701", "Remote - US"};

// A description of the length boards send after HTML is stripped.
std::string description(int index)
{
    std::string text = "About the role. We are hiring for team " + std::to_string(index % 37) + ". ";
    while (text.size() < 1200) {
        text += "You will design, build and run services used by millions of people, work with product "
                "and design, and mentor other engineers. Python, Go, Postgres and Kubernetes help. ";
    }
    return text;
}

std::vector<std::vector<ats::Posting>> make_postings()
{
    std::vector<std::vector<ats::Posting>> companies(Companies);
    for (int c = 0; c < Companies; ++c) {
        for (int p = 0; p < PostingsPerCompany; ++p) {
            const int n = c * PostingsPerCompany + p;
            ats::Posting posting;
            posting.title = Titles[n % std::size(Titles)];
            posting.url = "https://boards.example.com/company" + std::to_string(c) + "/jobs/" + std::to_string(n);
            posting.location = Locations[n % std::size(Locations)];
            posting.description = description(n);
            posting.source = "greenhouse";
            companies[static_cast<std::size_t>(c)].push_back(std::move(posting));
        }
    }
    return companies;
}

struct StoreRun
{
    double fresh = 0;
    double again = 0;
    long long stored = 0;
    long long refreshed = 0;
};

// Stores every company once per pass and returns the seconds each pass took.
StoreRun store_twice(const fs::path& file, const std::vector<std::vector<ats::Posting>>& postings)
{
    db::Connection conn = db::connect(file);
    db::migrate(conn, db::schema_script_in(HUNTLOOM_BENCH_RESOURCES_DIR));
    scan::prepare_for_storing(conn);
    db::execute("INSERT INTO runs (trigger, status) VALUES ('manual', 'running')", {}, conn);
    const std::int64_t run_id = db::query_one("SELECT max(id) FROM runs", {}, conn)->at(0).as_int();
    std::vector<std::int64_t> ids;
    db::transaction(conn, [&] {
        for (int c = 0; c < Companies; ++c) {
            const std::string name = "Store Company " + std::to_string(c);
            ids.push_back(db::write(
                              "INSERT INTO companies (name, normalized_name, ats_source) VALUES (?, lower(?), "
                              "'greenhouse')",
                              {name, name},
                              conn)
                              .last_insert_id);
        }
    });

    match::MatcherSetup setup;
    setup.title_keywords = {"Software Engineer", "Backend Engineer", "Data Engineer", "Site Reliability"};
    const match::PostingMatcher matcher(setup);
    const location::MetroTable metros = location::shipped_metros(HUNTLOOM_BENCH_DATA_DIR);
    const location::GeoContext geo(
        location::normalize_location_settings(
            nlohmann::json{{"mode", "both"}, {"cities", {"Denver, CO", "Austin, TX"}}}),
        metros);
    scan::PostingStore store(conn, matcher, geo, run_id);

    StoreRun run;
    for (int pass = 0; pass < 2; ++pass) {
        scan::GeoTally tally;
        scan::TitleMatchTally titles;
        std::vector<scan::PostingSignal> signals;
        scan::StoreCounts counts;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t c = 0; c < postings.size(); ++c) {
            db::transaction(conn, [&] {
                store.store({ids[c], "greenhouse", false}, postings[c], tally, titles, &signals, counts);
            });
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (pass == 0 ? run.fresh : run.again) = seconds;
        (pass == 0 ? run.stored : run.refreshed) = counts.jobs;
    }
    return run;
}

} // namespace

std::vector<Figure> store_figures()
{
    // The database schema ships with the executable's resources.
    setenv("HUNTLOOM_RESOURCES", HUNTLOOM_BENCH_RESOURCES_DIR, 0);
    const auto postings = make_postings();
    const long long total = static_cast<long long>(Companies) * PostingsPerCompany;
    std::vector<double> fresh;
    std::vector<double> again;
    std::string problem;
    for (int run = 0; run < Runs && problem.empty(); ++run) {
        std::string pattern = (fs::temp_directory_path() / "hl_bench_store_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            problem = "no scratch folder";
            break;
        }
        const fs::path dir = pattern;
        const StoreRun result = store_twice(dir / "app.db", postings);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        if (result.stored != total || result.refreshed != total) {
            problem = "stored " + std::to_string(result.stored) + " and refreshed " + std::to_string(result.refreshed) +
                      " of " + std::to_string(total);
        }
        fresh.push_back(result.fresh);
        again.push_back(result.again);
    }
    if (!problem.empty()) {
        return {{"Storing a scan's postings", "100,000 upserts < 3 s", "failed: " + problem, std::nullopt, true}};
    }
    char text[2][64];
    std::snprintf(text[0], sizeof text[0], "%.2f s", median(fresh));
    std::snprintf(text[1], sizeof text[1], "%.2f s", median(again));
    return {
        {"Storing a scan's postings", "100,000 upserts < 3 s", text[0], median(fresh) / 3.0},
        {"Storing the same postings again (re-encounters)", "100,000 upserts < 3 s", text[1], median(again) / 3.0},
    };
}

} // namespace huntloom::bench
