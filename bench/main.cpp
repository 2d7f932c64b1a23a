// Runs every benchmark quietly, then prints one table: each budget, what was measured, and whether
// the budget is met.

#include "budgets.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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
                latencies[run.benchmark_name()] = {p50->second.value, p95->second.value};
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

void print_table(
    const std::map<std::string, double>& rates, const std::map<std::string, std::pair<double, double>>& latencies)
{
    std::printf("%-72s %-28s %-26s %s\n", "Budget", "Target", "Measured", "Verdict");
    std::printf("%s\n", std::string(140, '-').c_str());
    for (const auto& row : Budgets) {
        std::string measured = "not measured yet";
        std::string verdict = "-";
        if (!row.benchmark.empty() && row.maximum_p95_ms > 0) {
            const auto latency = latencies.find(std::string(row.benchmark));
            if (latency == latencies.end()) {
                measured = "not run (filtered out)";
            } else {
                char text[64];
                std::snprintf(
                    text, sizeof text, "p50 %.1f ms, p95 %.1f ms", latency->second.first, latency->second.second);
                measured = text;
                verdict = latency->second.second < row.maximum_p95_ms ? "met" : "MISSED";
            }
        } else if (!row.benchmark.empty()) {
            const auto rate = rates.find(std::string(row.benchmark));
            if (rate == rates.end()) {
                measured = "not run (filtered out)";
            } else {
                measured = thousands(rate->second) + " " + std::string(row.unit);
                if (row.minimum_rate > 0) {
                    verdict = rate->second >= row.minimum_rate ? "met" : "MISSED";
                }
            }
        }
        std::printf(
            "%-72.*s %-28.*s %-26s %s\n",
            static_cast<int>(row.what.size()),
            row.what.data(),
            static_cast<int>(row.budget.size()),
            row.budget.data(),
            measured.c_str(),
            verdict.c_str());
    }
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
    huntloom::bench::print_table(collector.rates, collector.latencies);
    benchmark::Shutdown();
    return 0;
}
