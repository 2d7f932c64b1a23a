#include "engine/priorities/ordering.h"

#include <gtest/gtest.h>

namespace huntloom::priorities {
namespace {

using Json = nlohmann::ordered_json;

Priority priority(std::int64_t id, std::string kind, std::string value, std::int64_t position = 0)
{
    Priority p;
    p.id = id;
    p.kind = std::move(kind);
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
        auto [rank, reasons] = evaluate(titled(std::string(c.title)), {priority(1, "title", std::string(c.priority))});
        EXPECT_EQ(rank, c.met ? 1 : 0) << c.priority << " in " << c.title;
    }
}

TEST(PriorityHits, AllFourKindsGiveRankFourAndThreeReasons)
{
    MatchFacts match;
    match.company_id = 7;
    match.company = "Acme";
    match.job_title = "Senior Data Engineer";
    match.matched_keywords = {"Python", "SQL"};
    match.salary_min = 150000;
    Priority company = priority(1, "company", "Acme", 0);
    company.company_id = 7;
    Priority pay = priority(5, "pay", "$140k+", 1);
    pay.pay_min = 140500;
    std::vector<Priority> all = {
        company,
        pay,
        priority(3, "title", "data engineer", 2),
        priority(4, "title", "senior", 3),
        priority(2, "keyword", "python", 4)};
    auto [rank, reasons] = evaluate(match, all);
    EXPECT_EQ(rank, 4);
    ASSERT_EQ(reasons.size(), 3U);
    EXPECT_EQ(reasons[0].text, "is on your follow list");
    EXPECT_EQ(reasons[0].token, "Acme");
    EXPECT_EQ(reasons[1].text, "pay clears your");
    EXPECT_EQ(reasons[1].token, "$140k floor");
    EXPECT_EQ(reasons[2].kind, "title");
    EXPECT_EQ(reasons[2].token, "data engineer"); // the first title met, once

    // An imported company priority (no id) meets by name; pay needs a listed minimum.
    MatchFacts other;
    other.company = "  ACME ";
    auto [rank2, reasons2] = evaluate(other, {priority(9, "company", "acme"), pay});
    EXPECT_EQ(rank2, 1);
    EXPECT_EQ(reasons2.at(0).kind, "company");
}

TEST(OrderMatches, RankThenScoreThenNewestThenId)
{
    std::vector<Json> matches = {
        Json{{"id", 1}, {"job_title", "Analyst"}, {"score", 5.0}, {"first_seen", "2026-01-02 10:00:00"}},
        Json{{"id", 2}, {"job_title", "Analyst"}, {"score", 5.0}, {"first_seen", "2026-03-01 09:00:00"}},
        Json{{"id", 3}, {"job_title", "Analyst"}, {"score", 5.0}},
        Json{{"id", 4}, {"job_title", "Analyst"}, {"score", 5.0}, {"first_seen", "not a time"}},
        Json{{"id", 5}, {"job_title", "Analyst"}, {"score", 9.0}, {"first_seen", "2026-01-01 00:00:00"}},
        Json{{"id", 6}, {"job_title", "Data Analyst"}, {"score", 1.0}, {"first_seen", "2026-01-01 00:00:00"}},
    };
    std::vector<Json> ordered = order_matches(matches, {priority(1, "title", "data analyst")});
    std::vector<std::int64_t> ids;
    for (const Json& m : ordered) {
        ids.push_back(m["id"].get<std::int64_t>());
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 5, 2, 1, 3, 4}));
    EXPECT_EQ(ordered[0]["priority_rank"], 1);
    EXPECT_EQ(ordered[1]["priority_rank"], 0);
}

TEST(OrderMatches, FallbackReasons)
{
    Json fresh{{"id", 1}, {"is_new", true}, {"job_title", "Analyst"}};
    Json old{
        {"id", 2},
        {"is_new", false},
        {"job_title", "Analyst"},
        {"match_signal",
         {{"score_parts",
           {{{"label", "Skill: \u201cSQL\u201d"}, {"pts", 1.0}},
            {{"label", "Title: \u201cAnalyst\u201d"}, {"pts", 3.0}}}}}}};
    Json bare{
        {"id", 3},
        {"is_new", 0},
        {"job_title", "Analyst"},
        {"match_signal", {{"score_parts", {{{"label", "x"}, {"pts", 0}}}}}}};
    Json met{{"id", 4}, {"is_new", 1}, {"job_title", "Lead Analyst"}};
    std::vector<Json> ordered = order_matches({fresh, old, bare, met}, {priority(1, "title", "lead")});
    std::map<std::int64_t, Json> by_id;
    for (const Json& m : ordered) {
        by_id[m["id"].get<std::int64_t>()] = m["reasons"];
    }
    EXPECT_EQ(by_id[1], Json::parse(R"([{"kind":"fresh","text":"fresh from this dig","token":null}])"));
    EXPECT_EQ(by_id[2][0]["text"], "Title: \u201cAnalyst\u201d");
    EXPECT_EQ(by_id[3][0]["text"], "matches your search preferences");
    ASSERT_EQ(by_id[4].size(), 2U);
    EXPECT_EQ(by_id[4][0]["kind"], "title");
    EXPECT_EQ(by_id[4][1]["kind"], "fresh");
}

TEST(OrderMatches, OddStoredValuesNeverFail)
{
    std::vector<Json> matches = {
        Json{{"id", "x"}, {"score", "high"}, {"matched_keywords", "not json"}, {"salary_min", nullptr}},
        Json::array(),
        Json{{"id", 2}, {"matched_keywords", "[\"SQL\"]"}},
    };
    std::vector<Json> ordered = order_matches(matches, {priority(1, "keyword", "sql"), priority(2, "pay", "$1k+")});
    ASSERT_EQ(ordered.size(), 3U);
    EXPECT_EQ(ordered[0]["id"], 2);
    EXPECT_EQ(ordered[0]["priority_rank"], 1);
    EXPECT_EQ(facts_of(matches[0]).matched_keywords, (std::vector<std::string>{"not json"}));
}

} // namespace
} // namespace huntloom::priorities
