/*
 * Reads yearly pay out of free posting text and turns many postings' pay into quartiles.
 * parse_salary first flattens white space with collapse_runs. It then tries every range_pattern
 * match in text order, and only when none qualifies the cue_pattern matches. Each candidate's
 * amounts pass through value_of, which drops a bare 401k and converts with amount_value, and a
 * candidate is kept only when its values are plausible and hourly_near finds no hourly marker
 * around it. aggregate works on its own from stored (min, max) pairs, reducing each to its
 * midpoint.
 */
#include "engine/match/salary.h"

#include "util/regex.h"
#include "util/unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace huntloom::match {

namespace {

// An optional "$" and spaces, then: comma-grouped digits (85,000; 1,250,000; optionally with cents,
// as federal postings write "$113,488.00"); 2-3 digits with an optional fraction and k (85k,
// 120.5K); or 4-7 digits with optional cents (85000, 85000.00).
#define HL_AMOUNT R"(\$?\s*(?:\d{1,3}(?:,\d{3})+(?:\.\d{2})?|\d{2,3}(?:\.\d+)?\s*k|\d{4,7}(?:\.\d{2})?))"

const util::Regex& range_pattern()
{
    // HL_AMOUNT captures nothing itself, so groups 1 and 2 are the two amounts; the separator is a
    // hyphen, en dash, em dash or "to", matched caseless so "TO" counts too.
    static const util::Regex pattern("(" HL_AMOUNT R"()\s*(?:-|–|—|to)\s*()" HL_AMOUNT ")", util::Regex::caseless);
    return pattern;
}

const util::Regex& cue_pattern()
{
    // Group 1 is an amount within 40 non-digits after a cue word, group 2 an amount before a
    // yearly marker; a match sets only one of them. The greedy \D{0,40} can swallow the amount's
    // "$", so group 1 may begin at the digits.
    static const util::Regex pattern(
        R"((?:salary|compensation|base pay|pay range|annual)\D{0,40}()" HL_AMOUNT R"()|()" HL_AMOUNT
        R"()\s*(?:per year|/\s*year|/\s*yr|annually|a year))",
        util::Regex::caseless);
    return pattern;
}

#undef HL_AMOUNT

const util::Regex& hourly_pattern()
{
    static const util::Regex pattern(R"(per hour|/\s*hr|hourly|an hour)", util::Regex::caseless);
    return pattern;
}

bool plausible(std::int64_t value)
{
    return value >= MIN_PLAUSIBLE && value <= MAX_PLAUSIBLE;
}

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether the hourly marker appears within 20 characters (code points) either side of [begin, end).
bool hourly_near(std::string_view text, std::size_t begin, std::size_t end)
{
    // Steps back byte by byte but counts only lead bytes, so the window starts on a code point
    // boundary 20 code points before the match, or at the start of the text.
    std::size_t from = begin;
    for (int counted = 0; counted < 20 && from > 0;) {
        --from;
        if (!is_continuation(text[from])) {
            ++counted;
        }
    }
    std::size_t to = end;
    for (int counted = 0; counted < 20 && to < text.size(); ++counted) {
        ++to;
        while (to < text.size() && is_continuation(text[to])) {
            ++to;
        }
    }
    // The window includes the match itself, so a marker inside the matched text also counts.
    return hourly_pattern().search(text.substr(from, to - from));
}

// Every run of white space becomes one space (the ends are kept, so offsets match the text as read).
// A byte that is not UTF-8 reads as U+FFFD.
std::string collapse_runs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = util::next_code_point(text, i);
        // A run of white space is written as a single space, so the patterns and the window in
        // hourly_near all work on the same flattened text.
        if (util::is_space(c)) {
            if (!in_space) {
                out.push_back(' ');
            }
            in_space = true;
        } else {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                out += util::to_utf8(c);
            }
            in_space = false;
        }
    }
    return out;
}

// "401k" without a dollar sign is the retirement plan that benefit lists name next to "salary" and
// "compensation", never an amount of pay. The sign may sit just before the amount's own text.
bool is_retirement_plan(const util::RegexMatch& match, std::size_t group)
{
    // Example: "401k" fits the k branch of HL_AMOUNT as 401,000, which is plausible pay, so it has
    // to be rejected here.
    const std::string_view amount = util::trim(match.group(group));
    if (amount != "401k" && amount != "401K" && amount != "401 k" && amount != "401 K") {
        return false;
    }
    // Looks at the text before the group; collapse_runs left at most one space there, so skipping
    // spaces reaches the character that would be the sign.
    const std::string_view before = match.subject.substr(0, match.spans[group]->first);
    const std::size_t sign = before.find_last_not_of(' ');
    return sign == std::string_view::npos || before[sign] != '$';
}

std::optional<std::int64_t> value_of(const util::RegexMatch& match, std::size_t group)
{
    if (!match.has(group) || is_retirement_plan(match, group)) {
        return std::nullopt;
    }
    return amount_value(match.group(group));
}

} // namespace

std::optional<std::int64_t> amount_value(std::string_view amount)
{
    std::string number;
    bool thousands = false;
    // Example: "$113,488.00" becomes "113488.00" and so 113488; "120.5K" becomes "120.5" with
    // thousands set, so 120500.
    for (char32_t c : util::to_utf32(amount)) {
        // Any character after the k, even a space or a comma, makes the amount invalid.
        if (thousands) {
            return std::nullopt; // k must come last
        }
        if (c == U',' || c == U'$' || util::is_space(c)) {
            continue;
        }
        if (c == U'k' || c == U'K' || c == U'\u212A') {
            thousands = true;
        } else if (c == U'.') {
            number.push_back('.');
        } else if (c >= U'0' && c <= U'9') {
            number.push_back(static_cast<char>(c));
        } else if (const int digit = u_charDigitValue(static_cast<UChar32>(c)); digit >= 0 && digit <= 9) {
            number.push_back(static_cast<char>('0' + digit)); // decimal digits of any script
        } else {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const char* last = number.data() + number.size();
    // Fixed format only, so exponents and hex are refused; from_chars has to consume the whole
    // string, so "1.2.3" fails.
    auto [end, error] = std::from_chars(number.data(), last, value, std::chars_format::fixed);
    if (number.empty() || error != std::errc{} || end != last) {
        return std::nullopt;
    }
    if (thousands) {
        value *= 1000.0;
    }
    value = std::nearbyint(value); // the default rounding mode: halves to even
    // The bound keeps the value below 2^53, where doubles hold integers exactly, and well inside
    // int64 before the cast.
    if (!std::isfinite(value) || std::fabs(value) > 9e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<Salary> parse_salary(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const std::string flat = collapse_runs(text);

    // Example: "$85,000 - $120,000 per year" gives min 85000, max 120000 and raw "$85,000 -
    // $120,000"; a reversed range such as "120k - 85k" is skipped.
    for (const auto& range : range_pattern().find_all(flat)) {
        const auto low = value_of(range, 1);
        const auto high = value_of(range, 2);
        if (!low || !high || !plausible(*low) || !plausible(*high) || *low > *high) {
            continue;
        }
        if (hourly_near(flat, range.begin(), range.end())) {
            continue;
        }
        return Salary{low, high, std::string(util::trim(range.group()))};
    }

    for (const auto& cue : cue_pattern().find_all(flat)) {
        // Example: "Salary: $95k" sets group 1 to "95k" (the cue's \D run took the "$"), giving
        // min and max 95000.
        const auto value = cue.has(1) ? value_of(cue, 1) : value_of(cue, 2);
        if (!value || !plausible(*value) || hourly_near(flat, cue.begin(), cue.end())) {
            continue;
        }
        return Salary{value, value, std::string(util::trim(cue.group()))};
    }
    return std::nullopt;
}

std::optional<double> midpoint(std::optional<double> smin, std::optional<double> smax)
{
    // Zero counts as absent, so (85000, 0) gives 85000 and (0, 0) gives none.
    const bool has_min = smin && *smin != 0.0;
    const bool has_max = smax && *smax != 0.0;
    if (has_min && has_max) {
        return (*smin + *smax) / 2.0;
    }
    if (has_min) {
        return smin;
    }
    if (has_max) {
        return smax;
    }
    return std::nullopt;
}

std::optional<SalaryStats> aggregate(const std::vector<SalaryPair>& pairs)
{
    std::vector<double> values;
    for (const auto& [smin, smax] : pairs) {
        if (auto mid = midpoint(smin, smax)) {
            values.push_back(*mid);
        }
    }
    if (values.size() < MIN_SAMPLE) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) {
        const double last = static_cast<double>(values.size() - 1);
        // Positions round to the nearest index, halves to even. With 15 values the last index is
        // 14, so p25 takes index 4 (from 3.5), the median 7 and p75 10 (from 10.5).
        const double index = std::clamp(std::nearbyint(fraction * last), 0.0, last);
        return static_cast<std::int64_t>(std::trunc(values[static_cast<std::size_t>(index)]));
    };
    return SalaryStats{static_cast<std::int64_t>(values.size()), at(0.25), at(0.5), at(0.75)};
}

} // namespace huntloom::match
