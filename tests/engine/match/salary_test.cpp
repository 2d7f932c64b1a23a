#include "engine/match/salary.h"

#include <gtest/gtest.h>

namespace huntloom::match {
namespace {

TEST(ParseSalary, ReadsYearlyPayAndSkipsEverythingElse)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> min;
        std::optional<std::int64_t> max;
        const char* raw;
    };
    const Case cases[] = {
        {"$120,000 - $150,000 per year", 120000, 150000, "$120,000 - $150,000"},
        {"$45 - $60 per hour", {}, {}, ""},
        {"Salary: 95k", 95000, 95000, "Salary: 95k"},
        {"401k match", {}, {}, ""},
        {"from 2019 to 2024", {}, {}, ""},
        {"$150,000 - $120,000", {}, {}, ""}, // not a range the wrong way round
        {"$85k–$95k", 85000, 95000, "$85k–$95k"},
        {"120.5K TO 130K", 120500, 130000, "120.5K TO 130K"},
        {"85000.50 — 90000.50", 85000, 90000, "85000.50 — 90000.50"}, // halves round to even
        {"$1,250,000 - $1,500,000", 1250000, 1500000, "$1,250,000 - $1,500,000"},
        {"$1,500,000 - $2,500,000", {}, {}, ""}, // above the plausible maximum
        {"$9,999 - $12,000 or $50,000 - $60,000", 50000, 60000, "$50,000 - $60,000"},
        {"$120,000\n -\t$150,000", 120000, 150000, "$120,000 - $150,000"},
        // A range wins over an earlier single amount.
        {"Salary: $90,000. Range $100,000 - $120,000", 100000, 120000, "$100,000 - $120,000"},
        // Real board text (Greenhouse description, USAJOBS remuneration with cents).
        {"The expected base salary for this role is $180,000 - $230,000 annually, depending on experience",
         180000,
         230000,
         "$180,000 - $230,000"},
        {"Washington D.C. Locality Salary: Min: $126, 233.00 to $176,300.00 Las Vegas, NV Locality Salary: Min "
         "$113,488.00 to $173,540.00",
         113488,
         173540,
         "$113,488.00 to $173,540.00"},
        // Single amounts need a cue before or after.
        {"We pay 95,000 per year.", 95000, 95000, "95,000 per year"},
        {"$95,000/ yr plus bonus", 95000, 95000, "$95,000/ yr"},
        {"Earn 88000 a year", 88000, 88000, "88000 a year"},
        {"Annual compensation: $ 140k", 140000, 140000, "Annual compensation: $ 140k"},
        {"Signing bonus of $10,000", {}, {}, ""},
        // The retirement plan is not pay, even right after a cue; with a dollar sign it is an amount.
        {"Competitive salary, equity and 401k matching", {}, {}, ""},
        {"Compensation & benefits: medical, dental, 401K", {}, {}, ""},
        {"Salary: $401k", 401000, 401000, "Salary: $401k"},
        {"Salary is competitive and depends on the candidate's experience: $90,000", {}, {}, ""},
        {"Salary: $52,000 or $25 per hour", {}, {}, ""},              // hourly marker inside the window
        {"Salary: ９５,０００", 95000, 95000, "Salary: ９５,０００"}, // digits of any script
        {"", {}, {}, ""},
        {"   ", {}, {}, ""},
    };
    for (const auto& c : cases) {
        const auto salary = parse_salary(c.text);
        if (!c.min) {
            EXPECT_FALSE(salary.has_value()) << c.text << " gave " << (salary ? salary->raw : "");
            continue;
        }
        ASSERT_TRUE(salary.has_value()) << c.text;
        EXPECT_EQ(*salary, (Salary{c.min, c.max, c.raw})) << c.text;
    }
}

TEST(ParseSalary, HourlyWindowCountsCharactersNotBytes)
{
    // The marker ends 18 characters after the range (28 bytes): inside the window.
    EXPECT_FALSE(parse_salary("$100,000 - $120,000 éééééééééé hourly").has_value());
    // It ends 22 characters after the range: outside.
    const auto outside = parse_salary("$100,000 - $120,000 éééééééééééééé hourly");
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(
        outside->as_tuple(),
        std::make_tuple(
            std::optional<std::int64_t>{100000},
            std::optional<std::int64_t>{120000},
            std::string("$100,000 - $120,000")));
    // Before the range as well.
    EXPECT_FALSE(parse_salary("Paid per hour: $20,000 - $30,000").has_value());
    EXPECT_TRUE(parse_salary("Paid per hour. The yearly range is $20,000 - $30,000").has_value());
}

TEST(ParseSalary, PostingReadsTitleAndDescriptionTogether)
{
    struct Posting
    {
        std::string title;
        std::string description;
    };
    const auto across = salary_of(Posting{"Data Analyst, $90,000 -", "$110,000 DOE"});
    ASSERT_TRUE(across.has_value());
    EXPECT_EQ(*across, (Salary{90000, 110000, "$90,000 - $110,000"}));
    EXPECT_EQ(salary_of(Posting{"Data Analyst", "Competitive pay"}), std::nullopt);
}

TEST(AmountValue, ConvertsEachShape)
{
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"$85,000", 85000},
        {"120.5K", 120500},
        {"85000.50", 85000},
        {"85001.50", 85002},
        {"$ 95 k", 95000},
        {"1,250,000", 1250000},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(amount_value(text), value) << text;
    }
}

TEST(SalaryStatistics, MidpointsAndQuartiles)
{
    EXPECT_EQ(midpoint(100000, 200000), 150000.0);
    EXPECT_EQ(midpoint(101, 102), 101.5);
    EXPECT_EQ(midpoint(100000, std::nullopt), 100000.0);
    EXPECT_EQ(midpoint(0, 200000), 200000.0);
    EXPECT_EQ(midpoint(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(midpoint(0, 0), std::nullopt);

    std::vector<SalaryPair> pairs;
    for (int i = 1; i <= 14; ++i) {
        pairs.emplace_back(i * 10000.0, i * 10000.0);
    }
    pairs.emplace_back(0, 0); // no pay: not counted
    EXPECT_EQ(aggregate(pairs), std::nullopt);

    pairs.back() = {std::nullopt, 150000.0}; // only a maximum still counts
    // Indices for 15 values: 3.5 -> 4, 7, 10.5 -> 10 (halves to even).
    EXPECT_EQ(aggregate(pairs), (SalaryStats{15, 50000, 80000, 110000}));

    std::vector<SalaryPair> fractions(15, SalaryPair{100000.0, 100001.0});
    EXPECT_EQ(aggregate(fractions), (SalaryStats{15, 100000, 100000, 100000})); // 100000.5 truncated
}

} // namespace
} // namespace huntloom::match
