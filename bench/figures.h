#pragma once

// The figures measured outside Google Benchmark: whole processes and whole runs (the scan against
// the fake boards at scale, storing a scan's postings, start-up), each the median of several runs.

#include <optional>
#include <string>
#include <vector>

namespace huntloom::bench {

struct Figure
{
    std::string what;     // a row of the budget table, or a further row
    std::string budget;   // as written in the design; "-" when informational
    std::string measured; // what was measured, in words and units
    // The measured value over its budget: at most 1 meets it. None for informational figures and
    // for figures that could not be measured (then `measured` says why).
    std::optional<double> ratio;
    bool failed = false; // the measurement itself did not complete
};

// The scan of generated companies through the real executable (three figures and their CPU cost).
[[nodiscard]] std::vector<Figure> scan_figures();
// 100,000 postings through the scan's storing path, fresh and as re-encounters, each beside the bare SQL
// of the same writes replayed alone, with the bytes each pass adds to the write-ahead log.
[[nodiscard]] std::vector<Figure> store_figures();
// Start-up of `huntloom --serve` to the first answer of /api/live, and its idle resident memory.
[[nodiscard]] std::vector<Figure> startup_figures();

[[nodiscard]] double median(std::vector<double> values);

} // namespace huntloom::bench
