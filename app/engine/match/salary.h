#pragma once

// Pay read from posting text, and pay statistics over many postings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace huntloom::match {

// Amounts outside this range are not pay (years, zip codes, counts).
inline constexpr std::int64_t MIN_PLAUSIBLE = 10'000;    // NOLINT(readability-identifier-naming)
inline constexpr std::int64_t MAX_PLAUSIBLE = 2'000'000; // NOLINT(readability-identifier-naming)
// Statistics need at least this many postings with pay.
inline constexpr std::size_t MIN_SAMPLE = 15; // NOLINT(readability-identifier-naming)

struct Salary
{
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    std::string raw; // the text fragment that was read

    // (min, max, raw): stored as salary_min, salary_max, salary_raw.
    [[nodiscard]] std::tuple<std::optional<std::int64_t>, std::optional<std::int64_t>, std::string> as_tuple() const
    {
        return {min, max, raw};
    }
    friend bool operator==(const Salary&, const Salary&) = default;
};

// The yearly pay a text states, or none. A range wins over a single amount; hourly pay is never read.
[[nodiscard]] std::optional<Salary> parse_salary(std::string_view text);

// The pay of a posting record (anything with `title` and `description`): read from the title and
// the description joined by a line break.
template <class Posting> [[nodiscard]] std::optional<Salary> salary_of(const Posting& posting)
{
    std::string text;
    text.reserve(posting.title.size() + 1 + posting.description.size());
    text.append(posting.title).append("\n").append(posting.description);
    return parse_salary(text);
}

// The value of one amount as written ("$85,000", "120.5K"), rounded half to even; none when it is
// not an amount or cannot be converted.
[[nodiscard]] std::optional<std::int64_t> amount_value(std::string_view amount);

// Mean of both when both are present and non-zero, else whichever one is, else none.
[[nodiscard]] std::optional<double> midpoint(std::optional<double> smin, std::optional<double> smax);

struct SalaryStats
{
    std::int64_t n = 0;
    std::int64_t p25 = 0;
    std::int64_t median = 0;
    std::int64_t p75 = 0;
    friend bool operator==(const SalaryStats&, const SalaryStats&) = default;
};

using SalaryPair = std::pair<std::optional<double>, std::optional<double>>;

// Quartiles of the pairs' midpoints; none with fewer than MIN_SAMPLE usable pairs.
[[nodiscard]] std::optional<SalaryStats> aggregate(const std::vector<SalaryPair>& pairs);

} // namespace huntloom::match
