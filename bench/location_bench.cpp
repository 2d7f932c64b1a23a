// Location classification as the scan runs it: one GeoContext per scan, then every posting is
// matched, scored with its location strength and classified. Locations are the shapes real boards
// send (city and state, remote scopes, hybrid notes, countries, blanks).

#include "engine/location/geo.h"
#include "engine/match/matcher.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace huntloom::bench {
namespace {

// Twenty entries, shared by both benchmarks. The combined benchmark indexes this list and Titles
// with one counter. Because 20 and 8 have a common factor of 4, only 40 distinct title/location
// pairs occur, repeating every 40 iterations.
const char* const Locations[] = {
    "San Francisco, CA",
    "Remote - US",
    "New York, NY",
    "Audubon, PA (Hybrid)",
    "London, England, United Kingdom",
    "Remote (United States)",
    "Chicago, Illinois, United States",
    "Denver, CO",
    "",
    "Austin, TX 78701",
    "Europe",
    "Hybrid - London",
    "Los Angeles,California,United States of America",
    "Portland, ME",
    "Remote - Canada or Remote - US",
    "Gurugram, Haryana, India",
    "Estes Park, CO 80511",
    "Washington, DC",
    "Seattle, WA",
    "2 Locations",
};

// Eight titles, used only by the combined benchmark.
const char* const Titles[] = {
    "Senior / Staff Fullstack Engineer",
    "Infrastructure Software Engineer",
    "Machine Learning Software Engineer",
    "Associate Data Analyst - Energy and Freight Markets",
    "Revenue Operations Manager",
    "Android Engineer - Experience",
    "Product Marketing Manager",
    "Engineering Program Manager",
};

// Loaded once, on first use, into a function-local static. When load_metros returns nothing, an
// empty MetroTable takes its place, so the benchmarks still run but classify without metro data.
const location::MetroTable& bench_metros()
{
    static const location::MetroTable table = [] {
        auto loaded = location::load_metros(HUNTLOOM_BENCH_DATA_DIR "/metros.json");
        return loaded ? std::move(*loaded) : location::MetroTable();
    }();
    return table;
}

// Each configured city also appears among the Locations entries, in some cases with a state or ZIP
// code added.
location::LocationSettings bench_settings()
{
    location::LocationSettings settings;
    settings.cities = {"Denver, CO", "Austin, TX", "Seattle"};
    return settings;
}

void location_classification_only(benchmark::State& state)
{
    // Built once, outside the timed loop, as the scan builds one per scan; only evaluate_detailed
    // is timed.
    const location::GeoContext context(bench_settings(), bench_metros());
    std::size_t next = 0;
    for (auto _ : state) {
        auto verdict = location::evaluate_detailed(Locations[next], context);
        benchmark::DoNotOptimize(verdict);
        next = (next + 1) % std::size(Locations);
    }
    // One item per classification. main's RateCollector records the resulting items_per_second
    // under the name registered below.
    state.SetItemsProcessed(state.iterations());
}

void match_score_and_location(benchmark::State& state)
{
    match::MatcherSetup setup;
    setup.title_keywords = {
        "Software Engineer",
        "Backend Engineer",
        "Data Engineer",
        "Machine Learning Engineer",
        "Site Reliability",
        "Platform Engineer",
        "Full-Stack",
        "Frontend Developer",
        "DevOps",
        "Data Scientist",
        "Analytics Engineer",
        "Infrastructure Engineer",
        "Security Engineer",
        "Mobile Developer",
        "iOS Engineer",
        "Android Engineer",
        "Product Manager",
        "Engineering Manager",
        "Solutions Architect",
        "QA Engineer"};
    // Unlike match_bench, no description keywords are set here; this mirrors the title-only scan
    // path.
    setup.must_have_titles = {"software engineer", "data engineer"};
    const match::PostingMatcher matcher(setup);
    const location::GeoContext context(bench_settings(), bench_metros());
    // Reused across iterations rather than constructed for each posting.
    match::MatchHits hits;
    std::size_t next = 0;
    for (auto _ : state) {
        const char* title = Titles[next % std::size(Titles)];
        const char* where = Locations[next % std::size(Locations)];
        next = next + 1;
        // An empty description keeps this to title-only matching, as the scan calls it.
        matcher.find(title, "", hits);
        auto verdict = location::evaluate_detailed(where, context);
        // Unlike match_bench, which passes a fixed "city", the score here takes the strength from
        // the location verdict just computed.
        double score = matcher.score(hits, verdict.strength, true);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}

// These names must equal the benchmark strings in Budgets for the table to find their rates. The
// first row is informational (minimum 0); the second needs 200,000 postings/s.
BENCHMARK(location_classification_only)->Name("location/evaluate_detailed");
BENCHMARK(match_score_and_location)->Name("match_score_and_location/scan_title_only");

} // namespace
} // namespace huntloom::bench
