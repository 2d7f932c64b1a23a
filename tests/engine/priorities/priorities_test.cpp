/*
 * Tests phrase normalization and the stored priority list, each test on a freshly migrated
 * database. `add_priority` validates its input before writing anything, returns the existing row
 * for a duplicate of the same kind, and keeps a single pay floor that a new amount replaces. It
 * caps titles, keywords and pay together, and ties company priorities to the companies' `favorite`
 * flag. `list_priorities` orders by position then id, and `suggest` searches companies and titles
 * through LIKE patterns with the wildcards escaped.
 */
#include "engine/priorities/phrase.h"
#include "engine/priorities/priorities.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace huntloom::priorities {
namespace {

// Dereferences the first row, so the SQL must return at least one row; it reads column 0 as an
// integer.
std::int64_t count(db::Connection& conn, const std::string& sql)
{
    return db::query_one(sql, {}, conn)->at(0).as_int();
}

// C#, C++ and .NET become word tokens. Full-width characters and ß are folded, and `_`, `-` and
// `/` split words. Input that is all punctuation normalizes to the empty string.
TEST(NormalizePhrase, TechnologyTokensAndPunctuation)
{
    const struct
    {
        std::string_view text;
        std::string_view normalized;
    } cases[] = {
        {"C#", "csharp"},
        {"  Senior   C++ / .NET  dev ", "senior cplusplus dotnet dev"},
        {"ASP.NET Developer", "aspdotnet developer"},
        {"Ｆｕｌｌ＿Stack", "full stack"},
        {"Straße-Manager", "strasse manager"},
        {"!!!", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_phrase(c.text), c.normalized) << c.text;
    }
    EXPECT_EQ(phrase_tokens("Senior C# Developer"), (std::vector<std::string>{"senior", "csharp", "developer"}));
}

// Covers each refusal reason. Text that normalizes to empty, or null text, is "empty"; "x" and "k"
// are "too_short"; common words like "the" and " Of " are "too_broad" whatever their case or
// spacing. A pay floor must be positive, and a blank company name with no company id is "empty".
TEST(AddPriority, RefusalsBeforeAnyWrite)
{
    db::Connection conn = test::migrated_db();
    const struct
    {
        PriorityKind kind;
        std::optional<std::string> value;
        std::optional<std::int64_t> pay_min;
        std::string_view reason;
    } cases[] = {
        {PriorityKind::title, "!!!", std::nullopt, "empty"},
        {PriorityKind::title, std::nullopt, std::nullopt, "empty"},
        {PriorityKind::title, "x", std::nullopt, "too_short"},
        {PriorityKind::title, "the", std::nullopt, "too_broad"},
        {PriorityKind::title, " Of ", std::nullopt, "too_broad"},
        {PriorityKind::keyword, "k", std::nullopt, "too_short"},
        {PriorityKind::pay, std::nullopt, 0, "empty"},
        {PriorityKind::pay, std::nullopt, -5, "empty"},
        {PriorityKind::pay, std::nullopt, std::nullopt, "empty"},
        {PriorityKind::company, "  ", std::nullopt, "empty"},
    };
    for (const auto& c : cases) {
        Result<Priority> got = add_priority(c.kind, c.value, std::nullopt, c.pay_min, conn);
        ASSERT_FALSE(got.has_value()) << kind_name(c.kind);
        EXPECT_EQ(got.error().kind, ErrorKind::invalid) << kind_name(c.kind);
        EXPECT_EQ(got.error().reason, c.reason) << kind_name(c.kind) << " " << c.value.value_or("null");
    }
    // Only the four stored names are kinds.
    for (PriorityKind kind : {PriorityKind::company, PriorityKind::title, PriorityKind::keyword, PriorityKind::pay}) {
        // `kind_name` and `parse_priority_kind` round-trip for each kind, and parsing is
        // case-sensitive, as "Title" shows.
        EXPECT_EQ(parse_priority_kind(kind_name(kind)), kind);
    }
    EXPECT_EQ(parse_priority_kind("salary"), std::nullopt);
    EXPECT_EQ(parse_priority_kind("Title"), std::nullopt);
    // A company id with no row is "not_found". The count of 0 below shows that none of these
    // refusals wrote a row.
    Result<Priority> unknown = add_priority(PriorityKind::company, std::nullopt, 999, std::nullopt, conn);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, ErrorKind::not_found);
    EXPECT_EQ(unknown.error().reason, "not_found");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM priorities"), 0);

    // These short values are accepted even though "x" is refused as too short.
    for (const char* valid : {"C", "r", "QA", "IT"}) {
        EXPECT_TRUE(add_priority(PriorityKind::title, valid, std::nullopt, std::nullopt, conn).has_value()) << valid;
    }
}

TEST(AddPriority, DuplicatesReturnTheExistingRecord)
{
    db::Connection conn = test::migrated_db();
    Result<Priority> first = add_priority(PriorityKind::title, "  senior ", std::nullopt, std::nullopt, conn);
    ASSERT_TRUE(first.has_value());
    // The value is stored trimmed. "Senior" then counts as a duplicate of "senior" and returns the
    // first row's id.
    EXPECT_EQ(first->value, "senior");
    Result<Priority> again = add_priority(PriorityKind::title, "Senior", std::nullopt, std::nullopt, conn);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, first->id);
    // The same text as a keyword is another priority.
    EXPECT_NE(add_priority(PriorityKind::keyword, "Senior", std::nullopt, std::nullopt, conn)->id, first->id);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM priorities"), 2);
}

// The floor's label is its amount in thousands, rounded half to even: 120499 gives $120k+, 121500
// gives $122k+ and 120500 gives $120k+. Each new amount replaces the old row, so one pay row
// remains, and re-adding the same amount returns that row's id.
TEST(AddPriority, OnePayFloorAtATime)
{
    db::Connection conn = test::migrated_db();
    Result<Priority> high = add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 120499, conn);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->value, "$120k+");
    Result<Priority> replaced = add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 120000, conn);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->pay_min, 120000);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM priorities WHERE kind = 'pay'"), 1);
    EXPECT_EQ(pay_floor(conn), 120000);
    Result<Priority> same = add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 120000, conn);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->id, replaced->id);
    EXPECT_EQ(add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 121500, conn)->value, "$122k+");
    EXPECT_EQ(add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 120500, conn)->value, "$120k+");
}

// 29 keywords plus the pay floor make 30 capped rows, and the title that follows is refused with
// conflict / too_many. Because the old floor goes first, replacing it at 30 goes through. Company
// priorities are outside the cap.
TEST(AddPriority, CapCountsTitlesKeywordsAndPayButNotCompanies)
{
    db::Connection conn = test::migrated_db();
    for (int i = 0; i < 29; ++i) {
        ASSERT_TRUE(add_priority(PriorityKind::keyword, "skill " + std::to_string(i), std::nullopt, std::nullopt, conn)
                        .has_value());
    }
    ASSERT_TRUE(add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 90000, conn).has_value());
    // Replacing the floor at the cap works: the old one goes first.
    EXPECT_TRUE(add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 95000, conn).has_value());
    Result<Priority> refused = add_priority(PriorityKind::title, "Engineer", std::nullopt, std::nullopt, conn);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::conflict);
    EXPECT_EQ(refused.error().reason, "too_many");
    std::int64_t acme = test::add_company(conn, "Acme");
    EXPECT_TRUE(add_priority(PriorityKind::company, std::nullopt, acme, std::nullopt, conn).has_value());

    // With more rows than the cap already stored, a new floor is refused and the old one stays.
    db::execute("INSERT INTO priorities (kind, value, position) VALUES ('keyword', 'extra', 99)", {}, conn);
    // With 31 capped rows, removing the old floor still leaves 30, so the new floor is refused and
    // 95000 remains.
    Result<Priority> over = add_priority(PriorityKind::pay, std::nullopt, std::nullopt, 200000, conn);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().reason, "too_many");
    EXPECT_EQ(pay_floor(conn), 95000);
}

TEST(AddPriority, FollowedCompanyMirrorsTheStar)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme Robotics");
    // With a company id, the given value is ignored and the company's name is stored. Following
    // also sets `favorite` to 1.
    Result<Priority> added = add_priority(PriorityKind::company, "ignored", acme, std::nullopt, conn);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->value, "Acme Robotics");
    EXPECT_EQ(count(conn, "SELECT favorite FROM companies WHERE id = " + std::to_string(acme)), 1);
    EXPECT_EQ(add_priority(PriorityKind::company, std::nullopt, acme, std::nullopt, conn)->id, added->id);

    db::execute("UPDATE companies SET name = 'Acme Labs' WHERE id = ?", {acme}, conn);
    // The listed value follows a later rename, so it is read from the company rather than from the
    // stored value.
    EXPECT_EQ(list_priorities(conn).at(0).value, "Acme Labs");

    EXPECT_TRUE(remove_priority(added->id, conn));
    EXPECT_EQ(count(conn, "SELECT favorite FROM companies WHERE id = " + std::to_string(acme)), 0);
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(remove_priority(added->id, conn));

    // Syncing the same star twice adds one row, an unknown company id adds none, and unstarring
    // removes the row.
    sync_from_favorite(acme, true, conn);
    sync_from_favorite(acme, true, conn);
    sync_from_favorite(4242, true, conn);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM priorities WHERE kind = 'company'"), 1);
    sync_from_favorite(acme, false, conn);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM priorities"), 0);
}

TEST(ListPriorities, PositionThenId)
{
    db::Connection conn = test::migrated_db();
    ASSERT_TRUE(add_priority(PriorityKind::title, "Designer", std::nullopt, std::nullopt, conn).has_value());
    ASSERT_TRUE(add_priority(PriorityKind::keyword, "Figma", std::nullopt, std::nullopt, conn).has_value());
    // Designer is moved to position 5, so Figma now sorts ahead of it.
    db::execute("UPDATE priorities SET position = 5 WHERE value = 'Designer'", {}, conn);
    std::vector<Priority> listed = list_priorities(conn);
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].value, "Figma");
    EXPECT_EQ(listed[1].position, 5);
}

TEST(Suggest, EscapesWildcardsAndSkipsFollowedCompanies)
{
    db::Connection conn = test::migrated_db();
    std::int64_t followed = test::add_company(conn, "Acme Cloud");
    std::int64_t plain = test::add_company(conn, "acme robotics");
    test::add_company(conn, "100% Acme");
    test::add_company(conn, "Imported Acme");
    test::add_company(conn, "Zenith");
    ASSERT_TRUE(add_priority(PriorityKind::company, std::nullopt, followed, std::nullopt, conn).has_value());
    ASSERT_TRUE(add_priority(PriorityKind::company, "imported  ACME", std::nullopt, std::nullopt, conn).has_value());
    test::add_match(conn, plain, "Data_Engineer");
    test::add_match(conn, plain, "Data Engineer");
    test::add_match(conn, plain, "DataXEngineer");

    // The search ignores case. "Acme Cloud" is left out because it is followed by id. "Imported
    // Acme" is left out because it matches the name-only priority "imported  ACME" once spacing
    // and case are normalized.
    Suggestions got = suggest("ACME", conn);
    std::vector<std::string> names;
    for (const auto& c : got.companies) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"100% Acme", "acme robotics"}));
    // "%" is escaped, so "0%" is matched literally and only "100% Acme" qualifies. Likewise "_" in
    // "a_e" does not match the "X" in "DataXEngineer" or the space in "Data Engineer".
    EXPECT_EQ(suggest("0%", conn).companies.size(), 1U);
    EXPECT_EQ(suggest("a_e", conn).titles, (std::vector<std::string>{"Data_Engineer"}));
    EXPECT_EQ(suggest("", conn).titles.size(), 3U);
    // Escapes `%`, `_` and the backslash with a backslash, then wraps the result in `%` so it
    // matches anywhere in the text.
    EXPECT_EQ(like_contains_pattern("5%_\\"), "%5\\%\\_\\\\%");
}

} // namespace
} // namespace huntloom::priorities
