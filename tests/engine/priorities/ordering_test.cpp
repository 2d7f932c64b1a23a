/*
 * Tests how priorities are met and how matches are ordered by them. `evaluate` checks one match's
 * facts against a list of priorities and returns a rank and the reasons. `order_matches` sorts
 * items by that rank, then by score, then newest `first_seen`, then id. Each resulting `Placement`
 * carries its own rank and reasons and points back to its item by index. The helpers `priority`,
 * `titled` and `item` build minimal inputs, and `ids_of` turns placements back into item ids for
 * comparison.
 */
#include "engine/priorities/ordering.h"

#include <gtest/gtest.h>

#include <map>

namespace huntloom::priorities {
namespace {

// Sets only id, kind, value and position. Fields such as `company_id` and `pay_min` stay at their
// defaults, and tests assign them afterwards when a case needs them.
Priority priority(std::int64_t id, PriorityKind kind, std::string value, std::int64_t position = 0)
{
    Priority p;
    p.id = id;
    p.kind = kind;
    p.value = std::move(value);
    p.position = position;
    return p;
}

MatchFacts titled(std::string title)
{
    MatchFacts facts;
    facts.job_title = std::move(title);
    return facts;
}

// Rank 1 means the single title priority was met and 0 means it was not. A multi-word priority
// must appear as consecutive tokens, so "Senior Engineer" fails inside "Senior Frontend Engineer".
// Case is ignored, as the c++ case shows. ".NET" is not met by "ASP.NET", which fits
// `normalize_phrase` turning that title into the single token "aspdotnet".
TEST(PriorityHits, TitleTokensMatchAsAContiguousRun)
{
    const struct
    {
        std::string_view priority;
        std::string_view title;
        bool met;
    } cases[] = {
        {"IT", "Digital Marketing Manager", false},
        {"IT", "IT Support Specialist", true},
        {"Senior Engineer", "Senior Frontend Engineer", false},
        {"Senior Engineer", "Staff / Senior Engineer", true},
        {"C#", "Senior C# Developer", true},
        {".NET", ".NET Developer", true},
        {".NET", "ASP.NET Developer", false},
        {"c++", "C++ Engineer", true},
    };
    for (const auto& c : cases) {
        // Only the rank is checked here, so `reasons` goes unused.
        auto [rank, reasons] =
            evaluate(titled(std::string(c.title)), {priority(1, PriorityKind::title, std::string(c.priority))});
        EXPECT_EQ(rank, c.met ? 1 : 0) << c.priority << " in " << c.title;
    }
}

// All five priorities are met, yet the rank is 4, which is one per kind met. There are three
// reasons, in the order company, pay, title. Only the first title priority met yields a reason,
// and the met keyword adds to the rank without a reason of its own.
TEST(PriorityHits, AllFourKindsGiveRankFourAndThreeReasons)
{
    MatchFacts match;
    match.company_id = 7;
    match.company = "Acme";
    match.job_title = "Senior Data Engineer";
    match.matched_keywords = {"Python", "SQL"};
    match.salary_min = 150000;
    Priority company = priority(1, PriorityKind::company, "Acme", 0);
    company.company_id = 7;
    Priority pay = priority(5, PriorityKind::pay, "$140k+", 1);
    // `pay_min` is what the salary is compared against: the match's 150000 clears 140500. The
    // reason token is "$140k floor" rather than the stored "$140k+".
    pay.pay_min = 140500;
    std::vector<Priority> all = {
        company,
        pay,
        priority(3, PriorityKind::title, "data engineer", 2),
        priority(4, PriorityKind::title, "senior", 3),
        priority(2, PriorityKind::keyword, "python", 4)};
    auto [rank, reasons] = evaluate(match, all);
    EXPECT_EQ(rank, 4);
    ASSERT_EQ(reasons.size(), 3U);
    EXPECT_EQ(reasons[0].text, "is on your follow list");
    EXPECT_EQ(reasons[0].token, "Acme");
    EXPECT_EQ(reasons[1].text, "pay clears your");
    EXPECT_EQ(reasons[1].token, "$140k floor");
    EXPECT_EQ(reasons[2].kind, ReasonKind::title);
    EXPECT_EQ(reasons[2].token, "data engineer"); // the first title met, once

    // An imported company priority (no id) meets by name; pay needs a listed minimum.
    MatchFacts other;
    // The company name is matched after trimming and ignoring case. The pay priority is not met
    // because this match has no `salary_min`, so the rank is 1.
    other.company = "  ACME ";
    auto [rank2, reasons2] = evaluate(other, {priority(9, PriorityKind::company, "acme"), pay});
    EXPECT_EQ(rank2, 1);
    EXPECT_EQ(reasons2.at(0).kind, ReasonKind::company);
}

OrderItem item(std::int64_t id, std::string title, double score = 0.0, std::optional<std::string> first_seen = {})
{
    OrderItem out;
    out.id = id;
    out.facts.job_title = std::move(title);
    out.score = score;
    out.first_seen = std::move(first_seen);
    return out;
}

// Each placement's index refers into `items`; `at()` throws if an index is out of range.
std::vector<std::int64_t> ids_of(const std::vector<OrderItem>& items, const std::vector<Placement>& placed)
{
    std::vector<std::int64_t> ids;
    for (const Placement& p : placed) {
        ids.push_back(items.at(p.index).id);
    }
    return ids;
}

TEST(OrderMatches, RankThenScoreThenNewestThenId)
{
    const std::vector<OrderItem> items = {
        item(1, "Analyst", 5.0, "2026-01-02 10:00:00"),
        item(2, "Analyst", 5.0, "2026-03-01 09:00:00"),
        item(3, "Analyst", 5.0),
        item(4, "Analyst", 5.0, "not a time"),
        item(5, "Analyst", 9.0, "2026-01-01 00:00:00"),
        item(6, "Data Analyst", 1.0, "2026-01-01 00:00:00"),
    };
    std::vector<Placement> ordered = order_matches(items, {priority(1, PriorityKind::title, "data analyst")});
    // Worked order: item 6 meets the priority (rank 1), so it leads despite its score of 1.0.
    // Among rank 0, item 5 comes next on its score of 9.0. The 5.0 ties go newest first, item 2
    // (March) before item 1 (January). Item 3 has no time and item 4 has an unparseable one, so
    // neither has a usable time and they fall back to id order, 3 then 4.
    EXPECT_EQ(ids_of(items, ordered), (std::vector<std::int64_t>{6, 5, 2, 1, 3, 4}));
    EXPECT_EQ(ordered[0].priority_rank, 1);
    EXPECT_EQ(ordered[1].priority_rank, 0);
}

TEST(OrderMatches, FallbackReasons)
{
    OrderItem fresh = item(1, "Analyst");
    fresh.is_new = true;
    OrderItem explained = item(2, "Analyst");
    explained.match_reason = "Title: \u201cAnalyst\u201d";
    OrderItem bare = item(3, "Analyst");
    OrderItem met = item(4, "Lead Analyst");
    met.is_new = true;
    const std::vector<OrderItem> items = {fresh, explained, bare, met};
    std::map<std::int64_t, std::vector<Reason>> by_id;
    // Only item 4's title contains "lead". The others show the fallback order: the fresh reason
    // when `is_new`, else the stored `match_reason`, else the general text.
    for (Placement& p : order_matches(items, {priority(1, PriorityKind::title, "lead")})) {
        by_id[items.at(p.index).id] = std::move(p.reasons);
    }
    using Reasons = std::vector<Reason>;
    EXPECT_EQ(by_id[1], (Reasons{{ReasonKind::fresh, "fresh from this dig", std::nullopt}}));
    EXPECT_EQ(by_id[2], (Reasons{{ReasonKind::match, "Title: \u201cAnalyst\u201d", std::nullopt}}));
    EXPECT_EQ(by_id[3], (Reasons{{ReasonKind::match, "matches your search preferences", std::nullopt}}));
    ASSERT_EQ(by_id[4].size(), 2U);
    EXPECT_EQ(by_id[4][0].kind, ReasonKind::title);
    // A met priority's reason comes first, and the fresh reason is still added after it.
    EXPECT_EQ(by_id[4][1].kind, ReasonKind::fresh);
}

TEST(OrderMatches, KeywordsAndPayMeetOnlyWhatTheMatchHas)
{
    OrderItem odd = item(1, "");
    OrderItem keyword = item(2, "");
    keyword.facts.matched_keywords = {"SQL"};
    OrderItem paid = item(3, "");
    paid.facts.salary_min = 999.0;
    const std::vector<OrderItem> items = {odd, keyword, paid};
    Priority pay = priority(2, PriorityKind::pay, "$1k+");
    pay.pay_min = 1000;
    std::vector<Placement> ordered = order_matches(items, {priority(1, PriorityKind::keyword, "sql"), pay});
    ASSERT_EQ(ordered.size(), 3U);
    // All scores are 0 and there are no times, so after rank the ties go by id. Item 2 meets the
    // keyword. Item 3's 999 falls short of the 1000 floor and stays at rank 0 behind item 1.
    EXPECT_EQ(ids_of(items, ordered), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(ordered[0].priority_rank, 1);
    EXPECT_EQ(ordered[2].priority_rank, 0);
}

} // namespace
} // namespace huntloom::priorities
