// Runs every benchmark quietly, then the whole-run figures, and prints one table: each budget, what
// was measured, its ratio to the budget and whether it is met. Exits 1 when a budget is missed.

#include "budgets.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::bench {
namespace {

class RateCollector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) {
                rates[run.benchmark_name()] = rate->second.value;
            }
            const auto p50 = run.counters.find("p50_ms");
            const auto p95 = run.counters.find("p95_ms");
            if (p50 != run.counters.end() && p95 != run.counters.end()) {
                // By the registered name: a fixed iteration count is not part of what the table looks up.
                latencies[run.run_name.function_name] = {p50->second.value, p95->second.value};
            }
        }
    }

    std::map<std::string, double> rates;
    std::map<std::string, std::pair<double, double>> latencies; // p50 and p95 in milliseconds
};

std::string thousands(double value)
{
    std::string digits = std::to_string(static_cast<long long>(value));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits;
}

std::string ratio_text(std::optional<double> ratio)
{
    if (!ratio) {
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", *ratio);
    return text;
}

std::string verdict_of(std::optional<double> ratio)
{
    return !ratio ? "-" : *ratio <= 1.0 ? "met" : "MISSED";
}

void print_row(std::string_view what, std::string_view budget, const std::string& measured, std::optional<double> ratio)
{
    std::printf(
        "%-84.*s %-26.*s %-40s %-6s %s\n",
        static_cast<int>(what.size()),
        what.data(),
        static_cast<int>(budget.size()),
        budget.data(),
        measured.c_str(),
        ratio_text(ratio).c_str(),
        verdict_of(ratio).c_str());
}

// The figure standing for a budget row: the one whose text begins with the row's.
bool stands_for(const Figure& figure, const Budget& row)
{
    return row.benchmark.empty() && figure.what.starts_with(row.what);
}

bool stands_for_any(const Figure& figure)
{
    return std::any_of(
        std::begin(Budgets), std::end(Budgets), [&](const Budget& row) { return stands_for(figure, row); });
}

// Prints one table and returns whether every budget measured was met. The ratio is the measured
// value over its budget (for rates, the budget over the rate): at most 1.00 meets it.
bool print_table(
    const std::map<std::string, double>& rates,
    const std::map<std::string, std::pair<double, double>>& latencies,
    const std::vector<Figure>& figures)
{
    bool all_met = true;
    std::vector<bool> printed(figures.size(), false);
    std::printf("%-84s %-26s %-40s %-6s %s\n", "Budget", "Target", "Measured (median)", "Ratio", "Verdict");
    std::printf("%s\n", std::string(170, '-').c_str());
    for (const auto& row : Budgets) {
        std::string measured = "not measured yet";
        std::optional<double> ratio;
        if (!row.benchmark.empty() && (row.maximum_p95_ms > 0 || latencies.count(std::string(row.benchmark)) > 0)) {
            const auto latency = latencies.find(std::string(row.benchmark));
            if (latency == latencies.end()) {
                measured = "not run (filtered out)";
            } else {
                char text[64];
                std::snprintf(
                    text, sizeof text, "p50 %.1f ms, p95 %.1f ms", latency->second.first, latency->second.second);
                measured = text;
                if (row.maximum_p95_ms > 0) { // else informational
                    ratio = latency->second.second / row.maximum_p95_ms;
                }
            }
        } else if (!row.benchmark.empty()) {
            const auto rate = rates.find(std::string(row.benchmark));
            if (rate == rates.end()) {
                measured = "not run (filtered out)";
            } else {
                measured = thousands(rate->second) + " " + std::string(row.unit);
                if (row.minimum_rate > 0) {
                    ratio = row.minimum_rate / rate->second;
                }
            }
        } else {
            // A whole-run figure, followed by the figures that refine it.
            auto found =
                std::find_if(figures.begin(), figures.end(), [&](const Figure& f) { return stands_for(f, row); });
            if (found != figures.end()) {
                for (auto it = found; it != figures.end() && (it == found || !stands_for_any(*it)); ++it) {
                    print_row(it->what, it->budget, it->measured, it->ratio);
                    all_met = all_met && !it->failed && verdict_of(it->ratio) != "MISSED";
                    printed[static_cast<std::size_t>(it - figures.begin())] = true;
                }
                continue;
            }
        }
        print_row(row.what, row.budget, measured, ratio);
        all_met = all_met && verdict_of(ratio) != "MISSED";
    }
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (!printed[i]) {
            print_row(figures[i].what, figures[i].budget, figures[i].measured, figures[i].ratio);
            all_met = all_met && !figures[i].failed && verdict_of(figures[i].ratio) != "MISSED";
        }
    }
    return all_met;
}

// The whole-run figures the filter selects: all of them without a filter, else the groups whose
// name the filter mentions (scan, store, startup).
std::vector<Figure> measure_figures(const std::string& filter)
{
    auto wanted = [&](std::string_view group) {
        return filter.empty() || filter == "." || filter == ".*" || filter == "all" ||
               filter.find(group) != std::string::npos;
    };
    std::vector<Figure> figures;
    for (auto [group, measure] :
         {std::pair{"store", &store_figures},
          std::pair{"startup", &startup_figures},
          std::pair{"scan", &scan_figures}}) {
        if (wanted(group)) {
            std::fprintf(stderr, "hl_bench: measuring %s\n", group);
            auto more = measure();
            figures.insert(figures.end(), more.begin(), more.end());
        }
    }
    return figures;
}

} // namespace
} // namespace huntloom::bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    huntloom::bench::RateCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto figures = huntloom::bench::measure_figures(benchmark::GetBenchmarkFilter());
    const bool met = huntloom::bench::print_table(collector.rates, collector.latencies, figures);
    benchmark::Shutdown();
    return met ? 0 : 1;
}
