/*
 * Checks the results list against slower reference computations. The first three tests cover three
 * helpers: how the show and saved parameters become one status token, which decisions each token
 * keeps, and how stored first-seen texts become comparable keys. The RankedList tests fill a
 * migrated test database and then require ranked_list to reproduce several references: the order
 * order_records gives full records, the row sets plain SQL LIKE and comparison queries keep, and
 * the quartiles match::aggregate computes. Round2 is held to snprintf's two-decimal rounding over
 * a dense sweep of values.
 */
#include "engine/match/salary.h"
#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"
#include "engine/results/light_rows.h"
#include "engine/results/match_record.h"
#include "engine/results/ranked_list.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace huntloom::results {
namespace {

// The cases show that once show is present it decides alone, even when it is empty or unknown,
// which gives none. saved is read only when show is absent, and there "interested" maps to the
// saved token while "rejected" and an empty value give none.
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
        // An absent show prints as "<absent>" so a failing row can be told apart from one whose
        // show is the empty string.
        EXPECT_EQ(resolve_status_token(c.show, c.saved), c.token) << c.show.value_or("<absent>") << " " << c.saved;
    }
}

// Undecided keeps only a missing decision, never an empty one. Unreviewed keeps both the missing
// and the empty decision. Saved keeps "interested" but not "applied", and none keeps any value.
TEST(StatusToken, KeepRulesByDecision)
{
    // A disengaged optional, kept distinct from the engaged empty string_view passed on the next
    // line.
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
    // Later times must give larger keys, so the keys can be compared directly.
    EXPECT_LT(*seen_key("2026-01-02 03:04:05"), *seen_key("2026-01-02 03:04:06"));
    // The T-separated form with a fraction and a trailing Z must give the same key as the space
    // form, so the fraction and the zone marker do not affect the key.
    EXPECT_EQ(seen_key("2026-01-02 03:04:05"), seen_key("2026-01-02T03:04:05.123Z"));
    // Ordering must also hold across a change of year, not only within one day.
    EXPECT_LT(*seen_key("2025-12-31 23:59:59"), *seen_key("2026-01-01 00:00:00"));
    // Each of these is rejected: empty text, a word, month 13, hour 25, and a date with no time
    // part.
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
    // The scores differ only beyond the hundredths (7.12, 7.121, 7.124) and two rows share 5.0, so
    // the result depends on tie-breaks. One first_seen cannot be parsed, one keywords value is not
    // JSON, "Go" and "go" differ in case, and the salaries fall on both sides of the 120000 pay
    // wish.
    const Spec specs[] = {
        {acme, "Data Engineer", 7.121, "2026-01-01 00:00:00", R"(["python"])", std::nullopt},
        {acme, "Data Engineer II", 7.124, "2026-01-02 00:00:00", R"(["python"])", std::nullopt},
        {globex, "Staff Platform Engineer", 7.12, "bad time", R"(["Go"])", 200000},
        {globex, "Platform Engineer", 7.12, "2026-01-02 00:00:00", R"(["go"])", 90000},
        {globex, "Analyst", 5.0, "2026-01-03 00:00:00", "not json", std::nullopt},
        {acme, "Analyst", 5.0, "2026-01-03 00:00:00", "[]", 150000},
        {acme, "Engineer", 9.5, "2026-01-04 00:00:00", "[]", std::nullopt},
    };
    // Counts rows so each one gets a distinct url, "u1" through "u7".
    int n = 0;
    for (const Spec& s : specs) {
        db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, first_seen, matched_keywords, salary_min)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            {s.company, s.title, "u" + std::to_string(++n), s.score, s.first_seen, s.keywords, s.salary},
            conn);
    }
    // The same instant goes to records_by_id and to every ranked_list call, so any time-dependent
    // field agrees between the reference and the list.
    const auto now = std::chrono::system_clock::now();
    struct Wish
    {
        priorities::PriorityKind kind;
        std::optional<std::string> value;
        std::optional<std::int64_t> company_id;
        std::optional<std::int64_t> pay_min;
    };
    // Four rule sets: no priorities, a title wish, an upper-case keyword together with a pay
    // floor, and a company wish.
    const std::vector<std::vector<Wish>> priority_sets = {
        {},
        {{priorities::PriorityKind::title, "platform engineer", std::nullopt, std::nullopt}},
        {{priorities::PriorityKind::keyword, "GO", std::nullopt, std::nullopt},
         {priorities::PriorityKind::pay, std::nullopt, std::nullopt, 120000}},
        {{priorities::PriorityKind::company, std::nullopt, globex, std::nullopt}},
    };
    for (const auto& set : priority_sets) {
        // Clears the previous set so each iteration ranks under its own priorities only.
        db::execute("DELETE FROM priorities", {}, conn);
        for (const Wish& p : set) {
            auto added = priorities::add_priority(p.kind, p.value, p.company_id, p.pay_min, conn);
            ASSERT_TRUE(added.has_value()) << added.error().reason;
        }
        // Every id in ascending order, used to load the full records that serve as the reference.
        std::vector<std::int64_t> every;
        for (const db::Row& row : db::query("SELECT id FROM job_matches ORDER BY id", {}, conn)) {
            every.push_back(row["id"].as_int());
        }
        std::vector<MatchRecord> expected =
            order_records(records_by_id(conn, every, now), priorities::list_priorities(conn));

        ListFilters filters;
        // The unfiltered list must hold all seven rows, because the size check below compares it
        // against every record.
        filters.include_weak = true;
        // With size 3 the seven rows come back over pages 1 to 3 as 3, 3 and 1. With size 100 page
        // 1 holds all seven, so pages 2 and 3 must come back empty or the size check fails.
        for (std::int64_t size : {3, 100}) {
            std::vector<MatchRecord> all;
            for (std::int64_t page = 1; page <= 3; ++page) {
                Result<ListPage> list = ranked_list(conn, filters, PageRequest{page, size}, now);
                ASSERT_TRUE(list.has_value());
                all.insert(all.end(), list->matches.begin(), list->matches.end());
            }
            // The size check together with the position checks catches a row that is duplicated or
            // dropped at a page boundary.
            ASSERT_EQ(all.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(all[i].id, expected[i].id) << "position " << i << ", page size " << size;
                EXPECT_EQ(all[i].priority_rank, expected[i].priority_rank);
                // Reasons are compared as well, so the light-row path must produce the same
                // explanation as the full records.
                EXPECT_EQ(all[i].reasons, expected[i].reasons);
            }
        }
    }
}

// The list filters a snapshot in memory; each filter must keep exactly the rows SQL keeps.
TEST(RankedList, InMemoryFiltersKeepWhatSqlKeeps)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t acme = test::add_company(conn, "ACME Data Works");
    const std::int64_t other = test::add_company(conn, "Globex");
    struct Spec
    {
        std::int64_t company;
        const char* title;
        db::Value location;
        db::Value salary_min;
        db::Value is_new;
    };
    // The columns are db::Value so a row can store an integer, a real, text such as "120k" or "1",
    // or NULL. The in-memory filters must then reproduce SQL's comparisons across mixed storage
    // classes.
    const Spec specs[] = {
        {acme, "Senior Data Engineer", "Remote - US", 120000, 1},
        {other, "DATA analyst", "remote (us)", 119999.5, 2},
        {other, "Ingénieur Données", "Paris, ÎLE-DE-FRANCE", "120k", 1.0},
        {other, "50% remote_ok", db::Value(), db::Value(), 0},
        {other, "Chef", "Île", 120000.0, "1"},
    };
    for (const Spec& s : specs) {
        db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, location, salary_min, is_new)"
            " VALUES (?, ?, ?, 5.0, ?, ?, ?)",
            {s.company, s.title, std::string("u") + s.title, s.location, s.salary_min, s.is_new},
            conn);
    }
    // A text stored as bytes that are not UTF-8 goes through SQLite's own LIKE.
    db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, score, location) VALUES (?, CAST(X'44C3' AS TEXT) || "
        "'ata',"
        " 'u-bytes', 5.0, 'x')",
        {other},
        conn);

    // Sorting the ids makes the comparison about which rows are kept, not about their rank.
    auto ids = [](const Result<ListPage>& list) {
        std::vector<std::int64_t> out;
        for (const MatchRecord& record : list.value().matches) {
            out.push_back(record.id);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // The SQL reference joins companies so a where clause can test the company name as well as
    // match columns.
    auto sql_ids = [&](const std::string& where, const db::Params& params) {
        std::vector<std::int64_t> out;
        for (const db::Row& row : db::query(
                 "SELECT m.id FROM job_matches m JOIN companies c ON c.id = m.company_id WHERE " + where,
                 params,
                 conn)) {
            out.push_back(row["id"].as_int());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto now = std::chrono::system_clock::now();
    // SQLite's built-in LIKE folds case only for ASCII letters, so "data" and "DATA" match alike
    // while "é" and "É" may not. "%" and "_" are not escaped, so in the pattern they act as
    // wildcards; "e_o", for example, matches any single character between e and o.
    for (const char* needle : {"data", "DATA", "é", "É", "îLE", "%", "_", "50%", "e_o", "ata", "remote (", "ni", " "}) {
        // Wrapping the needle in % makes it a substring match on either side.
        const std::string pattern = std::string("%") + needle + "%";
        ListFilters q;
        q.include_weak = true;
        // q must match the title or the company name, as the OR in the reference does.
        q.q = needle;
        EXPECT_EQ(
            ids(ranked_list(conn, q, PageRequest{1, 100}, now)),
            sql_ids("(m.job_title LIKE ? OR c.name LIKE ?)", {pattern, pattern}))
            << "q " << needle;
        ListFilters company;
        company.include_weak = true;
        company.company = needle;
        EXPECT_EQ(ids(ranked_list(conn, company, PageRequest{1, 100}, now)), sql_ids("c.name LIKE ?", {pattern}))
            << "company " << needle;
        ListFilters location;
        location.include_weak = true;
        location.location = needle;
        EXPECT_EQ(ids(ranked_list(conn, location, PageRequest{1, 100}, now)), sql_ids("m.location LIKE ?", {pattern}))
            << "location " << needle;
    }
    // Both settings are checked: with include_unlisted on, rows whose salary_min is NULL are kept
    // as well.
    for (bool unlisted : {false, true}) {
        ListFilters pay;
        pay.include_weak = true;
        // The threshold sits exactly on the stored values. Integer 120000 and real 120000.0 equal
        // it, 119999.5 lies just below, and the text "120k" checks how a text value compares.
        pay.min_salary = 120000;
        pay.include_unlisted = unlisted;
        EXPECT_EQ(
            ids(ranked_list(conn, pay, PageRequest{1, 100}, now)),
            sql_ids(unlisted ? "(m.salary_min >= ? OR m.salary_min IS NULL)" : "m.salary_min >= ?", {120000}))
            << "include_unlisted " << unlisted;
    }
    ListFilters fresh;
    fresh.include_weak = true;
    fresh.new_only = true;
    // The reference keeps only what SQL's "= 1" keeps among the stored 1, 2, 1.0, 0 and "1".
    EXPECT_EQ(ids(ranked_list(conn, fresh, PageRequest{1, 100}, now)), sql_ids("m.is_new = 1", {}));
}

// Rounding to hundredths takes a shortcut away from halves; it must agree with the exact decimal
// rounding everywhere, ties included.
TEST(Round2, AgreesWithExactDecimalRounding)
{
    // The reference formats with two decimals through snprintf and parses the text back, giving
    // the double nearest the rounded decimal.
    auto exact = [](double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
        return std::strtod(buffer, nullptr);
    };
    // i runs from -30000 to 30000. i/1000.0 steps by 0.001 over many near-halves such as x.xx5,
    // ±1e-9 nudges the value to either side of them, and i*0.001 can differ from i/1000.0 in the
    // last bit. i/800.0 steps by 0.00125 and lands on exact binary ties, for example i=100 gives
    // 0.125.
    for (int i = -30000; i <= 30000; ++i) {
        for (double value : {i / 1000.0, i / 1000.0 + 1e-9, i / 1000.0 - 1e-9, i * 0.001, i / 800.0}) {
            // ASSERT stops at the first mismatch instead of flooding the output across 300005
            // values.
            ASSERT_EQ(round2(value), exact(value)) << value;
        }
    }
    // 0.125 and 0.375 are exact binary ties. 2.675 and 1.005 are stored slightly below their
    // decimal halves, 1e11+0.125 tests a large magnitude, and -0.001 lies just below zero.
    for (double value : {0.125, 0.375, 2.675, 1.005, 7.124999999999999, 1e11 + 0.125, -0.001}) {
        EXPECT_EQ(round2(value), exact(value)) << value;
    }
}

// The list's salary quartiles come from a selection over the shown rows; they must be the quartiles
// of the aggregate the salary module defines.
TEST(RankedList, SalaryStatsAgreeWithTheSalaryAggregate)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t acme = test::add_company(conn, "Acme");
    std::vector<match::SalaryPair> pairs;
    // low = 60000 + (i*7919) mod 90000 spreads values over 60000..149999; for example i=12 gives
    // 60000 + 5028 = 65028. Every third row has no high, high adds 1000*(i mod 7), and every fifth
    // row stores 0 as its minimum; i=0 stores 0 with no high.
    for (int i = 0; i < 41; ++i) {
        const std::int64_t low = 60000 + (i * 7919) % 90000;
        db::Value high = i % 3 == 0 ? db::Value() : db::Value(low + 1000 * (i % 7));
        db::Value min = i % 5 == 0 ? db::Value(0) : db::Value(low);
        db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, salary_min, salary_max) VALUES (?, 't', ?, "
            "5.0,"
            " ?, ?)",
            {acme, "u" + std::to_string(i), min, high},
            conn);
        // Integer values become doubles and NULL becomes nullopt, matching what each row stores.
        auto as_double = [](const db::Value& v) {
            return v.is_int() ? std::optional<double>(static_cast<double>(v.as_int())) : std::nullopt;
        };
        pairs.emplace_back(as_double(min), as_double(high));
    }
    const std::optional<match::SalaryStats> expected = match::aggregate(pairs);
    ASSERT_TRUE(expected.has_value());
    // The page holds 10 rows, yet the stats must equal the aggregate of all 41, so they cover the
    // whole list rather than the page.
    EXPECT_EQ(
        ranked_list(conn, ListFilters{}, PageRequest{1, 10}, std::chrono::system_clock::now()).value().salary_stats,
        expected);
}

} // namespace
} // namespace huntloom::results
