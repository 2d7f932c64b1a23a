#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"
#include "engine/results/light_rows.h"
#include "engine/results/match_record.h"
#include "engine/results/ranked_list.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

TEST(StatusToken, ShowAndSavedCollapseToOneToken)
{
    const struct
    {
        std::optional<std::string> show;
        const char* saved;
        StatusToken token;
    } cases[] = {
        {std::nullopt, "applied", StatusToken::applied},
        {std::nullopt, "interested", StatusToken::saved},
        {std::nullopt, "unreviewed", StatusToken::unreviewed},
        {std::nullopt, "unsaved", StatusToken::unsaved},
        {std::nullopt, "rejected", StatusToken::none},
        {std::nullopt, "", StatusToken::none},
        {"", "applied", StatusToken::none},
        {"bogus", "applied", StatusToken::none},
        {"undecided", "applied", StatusToken::undecided},
        {"rejected", "", StatusToken::rejected},
        {"everything", "saved", StatusToken::everything},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_status_token(c.show, c.saved), c.token) << c.show.value_or("<absent>") << " " << c.saved;
    }
}

TEST(StatusToken, KeepRulesByDecision)
{
    const std::optional<std::string_view> null;
    EXPECT_TRUE(token_keeps(StatusToken::undecided, null));
    EXPECT_FALSE(token_keeps(StatusToken::undecided, std::string_view()));
    EXPECT_TRUE(token_keeps(StatusToken::unreviewed, std::string_view()));
    EXPECT_TRUE(token_keeps(StatusToken::unreviewed, null));
    EXPECT_FALSE(token_keeps(StatusToken::unreviewed, std::string_view("interested")));
    EXPECT_TRUE(token_keeps(StatusToken::saved, std::string_view("interested")));
    EXPECT_FALSE(token_keeps(StatusToken::saved, std::string_view("applied")));
    EXPECT_TRUE(token_keeps(StatusToken::none, std::string_view("whatever")));
}

TEST(SeenKey, ReadsStoredTimesLikeThePriorityOrder)
{
    EXPECT_LT(*seen_key("2026-01-02 03:04:05"), *seen_key("2026-01-02 03:04:06"));
    EXPECT_EQ(seen_key("2026-01-02 03:04:05"), seen_key("2026-01-02T03:04:05.123Z"));
    EXPECT_LT(*seen_key("2025-12-31 23:59:59"), *seen_key("2026-01-01 00:00:00"));
    for (const char* bad : {"", "yesterday", "2026-13-01 00:00:00", "2026-01-02 25:00:00", "2026-01-02"}) {
        EXPECT_FALSE(seen_key(bad).has_value()) << bad;
    }
}

// The page is cut from an order computed over light rows; it must be the order the priority rules
// give the full records.
TEST(RankedList, OrderAgreesWithThePriorityOrderOfFullRecords)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t acme = test::add_company(conn, "Acme");
    const std::int64_t globex = test::add_company(conn, "Globex");
    struct Spec
    {
        std::int64_t company;
        const char* title;
        double score;
        const char* first_seen;
        const char* keywords;
        std::optional<std::int64_t> salary;
    };
    const Spec specs[] = {
        {acme, "Data Engineer", 7.121, "2026-01-01 00:00:00", R"(["python"])", std::nullopt},
        {acme, "Data Engineer II", 7.124, "2026-01-02 00:00:00", R"(["python"])", std::nullopt},
        {globex, "Staff Platform Engineer", 7.12, "bad time", R"(["Go"])", 200000},
        {globex, "Platform Engineer", 7.12, "2026-01-02 00:00:00", R"(["go"])", 90000},
        {globex, "Analyst", 5.0, "2026-01-03 00:00:00", "not json", std::nullopt},
        {acme, "Analyst", 5.0, "2026-01-03 00:00:00", "[]", 150000},
        {acme, "Engineer", 9.5, "2026-01-04 00:00:00", "[]", std::nullopt},
    };
    int n = 0;
    for (const Spec& s : specs) {
        db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, first_seen, matched_keywords, salary_min)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            {s.company, s.title, "u" + std::to_string(++n), s.score, s.first_seen, s.keywords, s.salary},
            conn);
    }
    const auto now = std::chrono::system_clock::now();
    const std::vector<std::vector<Json>> priority_sets = {
        {},
        {{{"kind", "title"}, {"value", "platform engineer"}}},
        {{{"kind", "keyword"}, {"value", "GO"}}, {{"kind", "pay"}, {"pay_min", 120000}}},
        {{{"kind", "company"}, {"company_id", globex}}},
    };
    for (const auto& set : priority_sets) {
        db::execute("DELETE FROM priorities", {}, conn);
        for (const Json& p : set) {
            auto added = priorities::add_priority(
                p["kind"].get<std::string>(),
                p.contains("value") ? std::optional<std::string>(p["value"].get<std::string>()) : std::nullopt,
                p.contains("company_id") ? std::optional<std::int64_t>(p["company_id"].get<std::int64_t>())
                                         : std::nullopt,
                p.contains("pay_min") ? std::optional<std::int64_t>(p["pay_min"].get<std::int64_t>()) : std::nullopt,
                conn);
            ASSERT_TRUE(added.ok) << added.reason;
        }
        RecordContext context = load_record_context(conn, now);
        std::vector<Json> records;
        for (const db::Row& row : db::query(
                 "SELECT " + std::string(record_columns()) +
                     " FROM job_matches m JOIN companies c ON c.id = m.company_id"
                     " LEFT JOIN job_contexts jc ON jc.job_match_id = m.id",
                 {},
                 conn)) {
            records.push_back(serialize_match(row, context));
        }
        std::vector<Json> expected = priorities::order_matches(records, priorities::list_priorities(conn));

        ListFilters filters;
        filters.include_weak = true;
        for (std::int64_t size : {3, 100}) {
            Json all = Json::array();
            for (std::int64_t page = 1; page <= 3; ++page) {
                ListOutcome list = ranked_list(conn, filters, PageRequest{page, size}, now);
                ASSERT_TRUE(list.found);
                for (const Json& record : list.body["matches"]) {
                    all.push_back(record);
                }
            }
            ASSERT_EQ(all.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(all[i]["id"], expected[i]["id"]) << "position " << i << ", page size " << size;
                EXPECT_EQ(all[i]["priority_rank"], expected[i]["priority_rank"]);
                EXPECT_EQ(all[i]["reasons"], expected[i]["reasons"]);
            }
        }
    }
}

} // namespace
} // namespace huntloom::results
