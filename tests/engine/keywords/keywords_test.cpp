/*
 * Tests the keyword pool kept in a migrated test database: the experience-level setting, adding,
 * listing, must-have marking and deleting keywords, seeding a role's keywords from a template
 * library, and resetting the pool. Each test gets its own connection and its own library parsed
 * from the JSON text below, so no state carries between tests. keyword_texts reads back the stored
 * text of one kind, and most assertions compare against that list.
 */
#include "db/settings.h"
#include "engine/keywords/keywords.h"
#include "engine/keywords/roles.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::keywords {
namespace {

using Texts = std::vector<std::string>;

// Two roles. Padded and blank entries check normalisation, and the lowercase "data analyst" name
// checks case-insensitive lookup. The data analyst has curated senior titles but empty entry and
// mid lists; Statistician has no levels object at all.
const char* const Library = R"({"version": 1, "source": "test", "categories": [
  {"category": "Data", "roles": [
    {"name": "data analyst", "soc_code": "15-2051",
     "title_keywords": ["Data Analyst", "Senior Data Analyst", "  Reporting   Analyst "],
     "description_keywords": ["SQL", " ", "Tableau"],
     "levels": {"entry": [], "mid": [], "senior": ["Lead Data Analyst", "Principal Analyst"]}},
    {"name": "Statistician", "soc_code": "15-2041",
     "title_keywords": ["Statistician", "Senior Statistician", "Statistics Intern"], "description_keywords": ["R"]}]}]})";

Texts keyword_texts(db::Connection& conn, std::string_view kind)
{
    Texts texts;
    // Ordering by id returns keywords in insertion order, which is the order the expected vectors
    // are written in.
    for (const auto& row : db::query("SELECT text FROM keywords WHERE kind = ? ORDER BY id", {kind}, conn)) {
        texts.push_back(row["text"].as_text());
    }
    return texts;
}

class KeywordsTest : public ::testing::Test
{
protected:
    db::Connection conn = test::migrated_db();
    TemplateLibrary library = parse_templates(Library);
};

TEST_F(KeywordsTest, ExperienceLevelStoresOnlyTheFourLevels)
{
    // A fresh database has no stored setting and reads as any.
    EXPECT_EQ(experience_level(conn), ExperienceLevel::any);
    using enum ExperienceLevel;
    // Unknown, empty and wrong-case names parse to any, and any is stored and read back just like
    // the three real levels.
    const std::pair<const char*, ExperienceLevel> cases[] = {
        {"senior", senior}, {"entry", entry}, {"mid", mid}, {"expert", any}, {"", any}, {"SENIOR", any}};
    for (const auto& [given, level] : cases) {
        EXPECT_EQ(parse_level(given), level) << given;
        set_experience_level(level, conn);
        EXPECT_EQ(experience_level(conn), level) << given;
        // The setting holds the level's name, not its enum value.
        EXPECT_EQ(db::get_setting("experience_level", conn), level_name(level)) << "stored by name";
    }
    // A number, or a level name in another letter case, both read back as any.
    db::set_setting("experience_level", 5, conn);
    EXPECT_EQ(experience_level(conn), any);
    db::set_setting("experience_level", "Senior", conn);
    EXPECT_EQ(experience_level(conn), any) << "only the exact names";
}

TEST_F(KeywordsTest, AddingKeywordsNormalisesAndIgnoresRepeats)
{
    // Outer whitespace is trimmed and inner runs collapse to one space, so this stores "Data
    // Engineer".
    auto first = add_keyword("  Data   Engineer ", KeywordKind::title, std::nullopt, conn);
    EXPECT_TRUE(first.added);
    EXPECT_GT(first.id, 0);
    // The same text and kind again returns the existing id with added false rather than a second
    // row.
    auto repeat = add_keyword("Data Engineer", KeywordKind::title, std::nullopt, conn);
    EXPECT_FALSE(repeat.added);
    EXPECT_EQ(repeat.id, first.id);
    // Identical text under another kind counts as a separate keyword.
    EXPECT_TRUE(add_keyword("Data Engineer", KeywordKind::description, std::nullopt, conn).added);
    EXPECT_TRUE(add_keyword("Python", KeywordKind::title, std::nullopt, conn).added);
    EXPECT_EQ(keyword_texts(conn, "title"), (Texts{"Data Engineer", "Python"}));
    // Text that is only whitespace is refused.
    EXPECT_FALSE(add_keyword(" \t ", KeywordKind::title, std::nullopt, conn).added);

    // A role id that names no role must not fail the request.
    auto orphan = add_keyword("Go", KeywordKind::title, 999, conn);
    EXPECT_TRUE(orphan.added);
    // The unknown role id 999 is stored as NULL instead of rejecting the keyword.
    EXPECT_TRUE(db::query_one("SELECT role_id FROM keywords WHERE id = ?", {orphan.id}, conn)->at(0).is_null());
}

TEST_F(KeywordsTest, ListingMarksTitlesOutsideTheLevel)
{
    auto senior = add_keyword("Senior Analyst", KeywordKind::title, std::nullopt, conn).id;
    auto plain = add_keyword("Analyst", KeywordKind::title, std::nullopt, conn).id;
    auto intern = add_keyword("Analyst Intern", KeywordKind::title, std::nullopt, conn).id;
    add_keyword("SQL", KeywordKind::description, std::nullopt, conn);
    set_must_have(plain, true, conn);

    // The listing is split by kind, and each part follows insertion order.
    KeywordList listing = list_keywords(conn);
    EXPECT_EQ(listing.experience_level, ExperienceLevel::any);
    ASSERT_EQ(listing.title.size(), 3u);
    ASSERT_EQ(listing.description.size(), 1u);
    // Under level any, every title is in scope.
    for (const Keyword& record : listing.title) {
        EXPECT_EQ(record.kind, KeywordKind::title);
        EXPECT_TRUE(record.in_scope) << record.text;
    }
    EXPECT_EQ(listing.description[0].kind, KeywordKind::description);
    EXPECT_EQ(listing.description[0].text, "SQL");
    // Index 1 is plain because the listing keeps insertion order.
    EXPECT_EQ(listing.title[1].id, plain);
    EXPECT_TRUE(listing.title[1].is_must_have);
    EXPECT_FALSE(listing.title[0].is_must_have);

    // Under entry, the "Senior" title drops out of scope while the plain and intern titles stay in
    // scope.
    set_experience_level(ExperienceLevel::entry, conn);
    listing = list_keywords(conn);
    EXPECT_EQ(listing.experience_level, ExperienceLevel::entry);
    std::map<std::int64_t, bool> scope;
    for (const Keyword& record : listing.title) {
        scope[record.id] = record.in_scope;
    }
    EXPECT_FALSE(scope.at(senior));
    EXPECT_TRUE(scope.at(plain));
    EXPECT_TRUE(scope.at(intern));
    EXPECT_EQ(listing.title.size(), 3u) << "out-of-scope keywords stay listed";

    delete_keyword(senior, conn);
    // Deleting an id that does not exist is expected neither to throw nor to touch other rows.
    delete_keyword(12345, conn);
    EXPECT_EQ(list_keywords(conn).title.size(), 2u);
}

TEST_F(KeywordsTest, SeedingFollowsTheLevel)
{
    auto role = *add_role("Data Analyst", std::nullopt, std::nullopt, false, conn, library);
    // Level any gives 7: the three base titles (the padded one trimmed to "Reporting Analyst"),
    // the two curated senior titles, and SQL and Tableau, with the blank " " dropped. The role was
    // added with load false, so every counted row comes from this call.
    EXPECT_EQ(seed_role_keywords(role, "Data Analyst", ExperienceLevel::any, conn, library), 7);
    EXPECT_EQ(
        keyword_texts(conn, "title"),
        (Texts{"Data Analyst", "Senior Data Analyst", "Reporting Analyst", "Lead Data Analyst", "Principal Analyst"}));
    EXPECT_EQ(keyword_texts(conn, "description"), (Texts{"SQL", "Tableau"}));
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM keywords WHERE role_id = ?", {role}, conn)->at(0).as_int(), 7);

    db::execute("DELETE FROM keywords", {}, conn);
    // Lowercase lookup still finds the role, and senior returns only its curated list.
    seed_role_keywords(role, "data analyst", ExperienceLevel::senior, conn, library);
    EXPECT_EQ(keyword_texts(conn, "title"), (Texts{"Lead Data Analyst", "Principal Analyst"}));

    db::execute("DELETE FROM keywords", {}, conn);
    // Statistician has no levels object, so entry filters the base titles and drops "Senior
    // Statistician".
    seed_role_keywords(role, "Statistician", ExperienceLevel::entry, conn, library);
    EXPECT_EQ(keyword_texts(conn, "title"), (Texts{"Statistician", "Statistics Intern"}));

    // A name that matches no template seeds nothing and returns 0.
    EXPECT_EQ(seed_role_keywords(role, "Astronaut", ExperienceLevel::any, conn, library), 0);
}

TEST_F(KeywordsTest, ResetSuggestionsKeepsTheUsersOwnAndRestoresDeletedTemplateKeywords)
{
    auto role = *add_role("Statistician", std::nullopt, std::nullopt, true, conn, library);
    // A role with no template seeds no keywords.
    add_role("My Own Role", std::nullopt, std::nullopt, true, conn, library);
    add_keyword("Quant", KeywordKind::title, std::nullopt, conn);
    add_keyword("Survey Analyst", KeywordKind::title, role, conn);
    db::execute("DELETE FROM keywords WHERE text = 'Senior Statistician'", {}, conn);

    // Quant has no role and survives, while the role-bound "Survey Analyst" is removed. Quant now
    // comes first because the template keywords were deleted and inserted again with higher ids,
    // which also brings back the deleted "Senior Statistician".
    reset_keywords(ResetMode::suggestions, conn, library);
    EXPECT_EQ(
        keyword_texts(conn, "title"), (Texts{"Quant", "Statistician", "Senior Statistician", "Statistics Intern"}));

    // Full mode also drops the user's role-less keyword, leaving only re-seeded template keywords.
    reset_keywords(ResetMode::full, conn, library);
    EXPECT_EQ(keyword_texts(conn, "title"), (Texts{"Statistician", "Senior Statistician", "Statistics Intern"}));
    EXPECT_EQ(keyword_texts(conn, "description"), (Texts{"R"}));
}

TEST_F(KeywordsTest, FailedResetLeavesThePoolAsItWas)
{
    add_role("Statistician", std::nullopt, std::nullopt, true, conn, library);
    // A trigger makes re-seeding fail half-way.
    conn.exec_script("CREATE TRIGGER fail_seed BEFORE INSERT ON keywords WHEN NEW.text = 'Senior Statistician' "
                     "BEGIN SELECT RAISE(ABORT, 'boom'); END");
    // The trigger aborts the reset part-way with db::Error. The unchanged pool below shows that
    // the delete and the re-seed are undone together.
    EXPECT_THROW(reset_keywords(ResetMode::full, conn, library), db::Error);
    EXPECT_EQ(keyword_texts(conn, "title"), (Texts{"Statistician", "Senior Statistician", "Statistics Intern"}));
}

} // namespace
} // namespace huntloom::keywords
