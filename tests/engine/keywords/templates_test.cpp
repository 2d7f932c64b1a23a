/*
 * Tests the role template library: parsing its JSON shape, treating unreadable input as an empty
 * library, looking roles up by name with a fallback to user-defined custom roles in the database,
 * choosing title keywords per experience level, and floor checks on the library shipped in the
 * resources directory. The small library below includes malformed entries so the tests can see
 * what is kept and what is dropped.
 */
#include "engine/keywords/templates.h"
#include "platform/platform.h"
#include "support/test_db.h"
#include "util/regex.h"
#include "util/unicode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace huntloom::keywords {
namespace {

// The nameless entry is skipped. Nurse's title_keywords is a string, not a list, so it parses with
// an empty list. The entry list repeats "data analyst" in another case to test deduplication.
// Plain Role has no levels.
const char* const SmallLibrary = R"({
  "version": 3, "source": "test",
  "categories": [
    {"category": "Data", "roles": [
      {"name": "data analyst", "soc_code": "15-2051",
       "title_keywords": ["Data Analyst", "BI Analyst", "Senior Data Analyst", "Junior Data Analyst"],
       "description_keywords": ["SQL", "Tableau"],
       "levels": {"entry": ["Junior Data Analyst", "data analyst"], "mid": [], "senior": ["Lead Analyst"]}},
      {"name": "Plain Role", "soc_code": "1", "title_keywords": ["Analyst", "Senior Analyst", "Analyst Intern"],
       "description_keywords": []},
      {"soc_code": "no name, skipped"}
    ]},
    {"category": "Care", "roles": [{"name": "Nurse", "soc_code": "29-1141", "title_keywords": "not a list"}]}
  ]})";

TEST(Templates, ParsesTheShapeAndTagsRolesWithTheirCategory)
{
    TemplateLibrary library = parse_templates(SmallLibrary);
    EXPECT_EQ(library.version, 3);
    EXPECT_EQ(library.source, "test");
    ASSERT_EQ(categories(library).size(), 2u);
    auto roles = all_roles(library);
    // Three roles remain: the nameless one is dropped but Nurse is kept, tagged with its category
    // "Care".
    ASSERT_EQ(roles.size(), 3u);
    EXPECT_EQ(roles[0].category, "Data");
    EXPECT_EQ(roles[2].category, "Care");
    EXPECT_TRUE(roles[2].title_keywords.empty());
    EXPECT_FALSE(roles[1].levels.has_value());
}

TEST(Templates, UnreadableInputIsAnEmptyLibrary)
{
    // Empty text, text that is not JSON, a top-level array, and a categories value that is not a
    // list all give version 0, an empty source and no categories. A missing file behaves the same
    // way.
    for (const char* text : {"", "not json", "[]", "{\"categories\": 5}"}) {
        TemplateLibrary library = parse_templates(text);
        EXPECT_EQ(library.version, 0) << text;
        EXPECT_TRUE(library.source.empty()) << text;
        EXPECT_TRUE(library.categories.empty()) << text;
    }
    EXPECT_TRUE(read_templates("/nonexistent/role_templates.json").categories.empty());
}

TEST(Templates, FindRoleIgnoresCaseAndFallsBackToCustomRoles)
{
    TemplateLibrary library = parse_templates(SmallLibrary);
    db::Connection conn = test::migrated_db();
    // A custom role whose keywords live in a JSON document in the data column.
    db::execute(
        "INSERT INTO custom_roles (name, category, data) VALUES (?, ?, ?)",
        {"Beekeeper", "Custom", R"({"title_keywords": ["Beekeeper", "Apiarist"], "description_keywords": ["hives"]})"},
        conn);

    // Lookup trims and ignores case, and returns the template's own spelling.
    auto analyst = find_role("  Data Analyst ", conn, library);
    ASSERT_TRUE(analyst.has_value());
    EXPECT_EQ(analyst->name, "data analyst");

    // No template matches, so the role comes from custom_roles with the keywords from its JSON.
    auto custom = find_role("BEEKEEPER", conn, library);
    ASSERT_TRUE(custom.has_value());
    EXPECT_EQ(custom->category, "Custom");
    EXPECT_EQ(custom->title_keywords, (std::vector<std::string>{"Beekeeper", "Apiarist"}));

    EXPECT_FALSE(find_role("Astronaut", conn, library).has_value());
    EXPECT_FALSE(find_role("   ", conn, library).has_value());
}

TEST(Templates, TitleKeywordsPerLevel)
{
    TemplateLibrary library = parse_templates(SmallLibrary);
    auto analyst = *find_template_role("data analyst", library);
    auto plain = *find_template_role("plain role", library);
    using V = std::vector<std::string>;

    // Base list, then the level lists; case-insensitive duplicates keep the first spelling.
    EXPECT_EQ(
        all_title_keywords(analyst),
        (V{"Data Analyst", "BI Analyst", "Senior Data Analyst", "Junior Data Analyst", "Lead Analyst"}));

    struct Case
    {
        const TemplateRole* role;
        ExperienceLevel level;
        V titles;
    };
    using enum ExperienceLevel;
    // With an empty curated list, mid keeps the base titles that carry no senior or junior word.
    // Plain Role has no levels, so entry drops "Senior Analyst" and senior drops "Analyst Intern".
    // A null role gives an empty list.
    const Case cases[] = {
        {&analyst, any, all_title_keywords(analyst)},
        {&analyst, senior, V{"Lead Analyst"}},
        {&analyst, entry, V{"Junior Data Analyst", "data analyst"}},
        // An empty curated list falls back to the filtered base titles.
        {&analyst, mid, V{"Data Analyst", "BI Analyst"}},
        {&plain, entry, V{"Analyst", "Analyst Intern"}},
        {&plain, senior, V{"Analyst", "Senior Analyst"}},
        {&plain, any, V{"Analyst", "Senior Analyst", "Analyst Intern"}},
        {nullptr, any, V{}},
    };
    for (const auto& [role, level, titles] : cases) {
        EXPECT_EQ(title_keywords_for_level(role, level), titles)
            << (role ? role->name : "none") << " " << level_name(level);
    }
}

// The library shipped with the program.
TEST(Templates, ShippedLibraryIsARealLibrary)
{
    // TemplatesFile is read from the platform's resources directory, and the counts checked below
    // are minimums for the shipped content.
    const TemplateLibrary library = read_templates(platform::get_platform().resources_dir() / TemplatesFile);
    EXPECT_GE(library.version, 1);
    EXPECT_FALSE(library.source.empty());
    EXPECT_GE(library.categories.size(), 15u);

    auto roles = all_roles(library);
    EXPECT_GE(roles.size(), 120u);
    // A SOC code is two digits, a dash, then four digits.
    auto soc = util::Regex::compile("^\\d\\d-\\d\\d\\d\\d$");
    ASSERT_TRUE(soc.has_value());
    std::set<std::string> names;
    for (const auto& role : roles) {
        // Role names must be unique when compared case-folded.
        EXPECT_TRUE(names.insert(util::casefold(role.name)).second) << "duplicate role " << role.name;
        EXPECT_FALSE(role.category.empty()) << role.name;
        EXPECT_TRUE(soc->search(role.soc_code)) << role.name << " " << role.soc_code;
        EXPECT_GE(role.title_keywords.size(), 2u) << role.name;
        EXPECT_GE(role.description_keywords.size(), 3u) << role.name;
        std::set<std::string> titles;
        for (const auto& title : role.title_keywords) {
            EXPECT_EQ(util::trim(title), title) << role.name;
            EXPECT_TRUE(titles.insert(util::casefold(title)).second) << role.name << ": " << title;
        }
        // A levels object, when present, must have at least one non-empty list.
        if (role.levels) {
            EXPECT_FALSE(role.levels->entry.empty() && role.levels->mid.empty() && role.levels->senior.empty())
                << role.name;
        }
    }
}

} // namespace
} // namespace huntloom::keywords
