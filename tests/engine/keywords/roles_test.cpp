/*
 * Tests role management on a migrated test database: adding roles whose category and code come
 * from a two-category template library, renaming, the primary-role rules, removal, and importing
 * roles from plain text or CSV. The fixture helper add creates a role with no explicit category or
 * code and seeds its keywords unless load is false. primary_ids reports which roles carry the
 * primary flag. The parsing tests call the text and CSV parsers directly without a database, while
 * import_roles parses, creates or reuses roles, and seeds their keywords.
 */
#include "engine/keywords/keywords.h"
#include "engine/keywords/roles.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::keywords {
namespace {

using Texts = std::vector<std::string>;

// Teacher has a lowercase template name and curated entry titles only. Nurse has no levels object,
// so its category and code are the parts under test.
const char* const Library = R"({"version": 1, "source": "test lib", "categories": [
  {"category": "Education", "roles": [
    {"name": "teacher", "soc_code": "25-2031", "title_keywords": ["Teacher", "Senior Teacher"],
     "description_keywords": ["lesson planning"], "levels": {"entry": ["Student Teacher"], "mid": [], "senior": []}}]},
  {"category": "Care", "roles": [
    {"name": "Nurse", "soc_code": "29-1141", "title_keywords": ["Registered Nurse"], "description_keywords": ["BLS"]}]}]})";

// Each row's first column is read through to_text, so COUNT(*) comes back as a string such as "4".
Texts texts(db::Connection& conn, std::string_view sql, const db::Params& params = {})
{
    Texts out;
    for (const auto& row : db::query(sql, params, conn)) {
        out.push_back(row.at(0).to_text());
    }
    return out;
}

class RolesTest : public ::testing::Test
{
protected:
    db::Connection conn = test::migrated_db();
    TemplateLibrary library = parse_templates(Library);

    // Dereferences the optional result, so callers must pass a name that is not blank.
    std::int64_t add(std::string_view name, bool load = true)
    {
        return *add_role(name, std::nullopt, std::nullopt, load, conn, library);
    }
    std::vector<std::int64_t> primary_ids()
    {
        std::vector<std::int64_t> ids;
        for (const auto& row : db::query("SELECT id FROM roles WHERE is_primary = 1", {}, conn)) {
            ids.push_back(row.at(0).as_int());
        }
        return ids;
    }
};

TEST_F(RolesTest, AddingTakesCategoryAndCodeFromTheTemplateUnlessGiven)
{
    // The name is trimmed and then matched case-insensitively to the "teacher" template for
    // category and code. As the first role added, it becomes primary.
    auto teacher = add("  Teacher ");
    // The given category "Health" overrides the template's "Care". The empty code counts as not
    // given, so the template supplies 29-1141.
    auto custom = *add_role("Nurse", std::string("Health"), std::string(""), false, conn, library);
    // A name with no template gets neither category nor origin.
    auto unknown = add("Astronaut");
    // A blank name returns no value and creates no row, which is why only three roles are listed.
    EXPECT_FALSE(add_role("   ", std::nullopt, std::nullopt, true, conn, library).has_value());

    std::vector<Role> roles = list_roles(conn);
    ASSERT_EQ(roles.size(), 3u);
    EXPECT_EQ(roles[0].id, teacher);
    EXPECT_EQ(roles[0].name, "Teacher");
    EXPECT_EQ(roles[0].category, "Education");
    EXPECT_EQ(roles[0].soc_code, "25-2031");
    EXPECT_TRUE(roles[0].is_primary);
    EXPECT_EQ(roles[1].id, custom);
    EXPECT_EQ(roles[1].category, "Health");
    EXPECT_EQ(roles[1].soc_code, "29-1141") << "an empty code reads as not given";
    EXPECT_FALSE(roles[1].is_primary);
    EXPECT_EQ(roles[2].id, unknown);
    EXPECT_EQ(roles[2].category, std::nullopt);
    EXPECT_EQ(roles[2].origin, std::nullopt);

    // Level any: the base titles, then the entry list, then the description keyword.
    EXPECT_EQ(
        texts(conn, "SELECT text FROM keywords WHERE role_id = ? ORDER BY id", {teacher}),
        (Texts{"Teacher", "Senior Teacher", "Student Teacher", "lesson planning"}));
    EXPECT_TRUE(texts(conn, "SELECT text FROM keywords WHERE role_id = ?", {custom}).empty()) << "load_keywords false";
}

TEST_F(RolesTest, RenameTouchesOnlyTheName)
{
    auto teacher = add("Teacher");
    // The new name is trimmed and collapsed. A blank name and an unknown id both return false, and
    // neither the primary flag nor the 4 keywords change.
    EXPECT_TRUE(rename_role(teacher, "  Maths   Teacher ", conn));
    EXPECT_FALSE(rename_role(teacher, "  ", conn));
    EXPECT_FALSE(rename_role(999, "Ghost", conn));
    EXPECT_EQ(texts(conn, "SELECT name FROM roles"), (Texts{"Maths Teacher"}));
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{teacher}));
    EXPECT_EQ(texts(conn, "SELECT COUNT(*) FROM keywords WHERE role_id = ?", {teacher}), (Texts{"4"}));
}

TEST_F(RolesTest, PrimaryRoleRules)
{
    auto first = add("Teacher");
    auto second = add("Nurse");
    auto third = add("Astronaut");
    // Only the first role added becomes primary.
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{first}));

    set_primary_role(third, conn);
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{third}));
    // An unknown id still clears the current primary and sets none.
    set_primary_role(4242, conn);
    EXPECT_TRUE(primary_ids().empty()) << "an unknown id leaves no role primary";

    set_primary_role(third, conn);
    // Removing the primary role promotes the oldest role that remains.
    remove_role(third, conn);
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{first})) << "the oldest remaining role";
    remove_role(second, conn);
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{first})) << "removing another role keeps the primary";
    // Removing a role also removes its keywords.
    EXPECT_TRUE(texts(conn, "SELECT id FROM keywords WHERE role_id = ?", {second}).empty());
    remove_role(first, conn);
    // Removing the same id twice is expected not to throw.
    remove_role(first, conn);
    EXPECT_TRUE(texts(conn, "SELECT id FROM roles").empty());
    EXPECT_TRUE(texts(conn, "SELECT id FROM keywords").empty());
}

TEST(RoleImportParsing, TextLines)
{
    // Each line is "name: titles | descriptions" with items split at commas. Blank lines, "\r",
    // empty items and nameless lines are dropped. Only the first "|" splits the line, so Pilot
    // ends up with no titles and one description keyword, "flying | gliding".
    auto roles = parse_roles_text("Nurse: RN, Charge Nurse | patient care, EMR\n"
                                  "\n"
                                  "Teacher\r\n"
                                  "Analyst: SQL Analyst, , Data Analyst\n"
                                  " : no name here\n"
                                  "Pilot: | flying | gliding, ");
    ASSERT_EQ(roles.size(), 4u);
    EXPECT_EQ(roles[0].name, "Nurse");
    EXPECT_EQ(roles[0].title_keywords, (Texts{"RN", "Charge Nurse"}));
    EXPECT_EQ(roles[0].description_keywords, (Texts{"patient care", "EMR"}));
    EXPECT_EQ(roles[1].name, "Teacher");
    EXPECT_TRUE(roles[1].title_keywords.empty());
    EXPECT_EQ(roles[2].title_keywords, (Texts{"SQL Analyst", "Data Analyst"}));
    EXPECT_TRUE(roles[2].description_keywords.empty());
    EXPECT_EQ(roles[3].name, "Pilot");
    EXPECT_TRUE(roles[3].title_keywords.empty());
    EXPECT_EQ(roles[3].description_keywords, (Texts{"flying | gliding"}));
}

TEST(RoleImportParsing, CsvHeadersAndPositions)
{
    struct Case
    {
        const char* csv;
        std::vector<std::tuple<std::string, Texts, Texts>> roles;
    };
    // In the first case titles split at "|" and skills at ";", and a row with no role name is
    // dropped. In the second, recognised headers map columns in any order, and the quoted "SQL, R"
    // is one field split into two skills. The unterminated quote in the fallback case keeps its
    // quote character.
    const Case cases[] = {
        // A marked role column: the header row is skipped; columns by header.
        {"Role,Titles,Skills\nNurse,RN|LPN,care; EMR\n,orphan titles,x\n", {{"Nurse", {"RN", "LPN"}, {"care", "EMR"}}}},
        {"Skills,Job Name,Search Terms\n\"SQL, R\",Analyst,Data Analyst\n",
         {{"Analyst", {"Data Analyst"}, {"SQL", "R"}}}},
        // No header words: read from the first row by position, titles split at ";".
        {"Nurse,RN;LPN\nTeacher\n", {{"Nurse", {"RN", "LPN"}, {}}, {"Teacher", {}, {}}}},
        // Exactly a header word but no role column marked: the first row is skipped.
        {"titles,keywords\nData Analyst,SQL\n", {{"Data Analyst", {"SQL"}, {}}}},
        // Blank records are not rows.
        {"\n ,  \nPilot,Captain\n", {{"Pilot", {"Captain"}, {}}}},
        // Not readable as CSV: lines split at commas.
        {"Nurse,\"RN\nTeacher,Tutor", {{"Nurse", {"\"RN"}, {}}, {"Teacher", {"Tutor"}, {}}}},
        {"", {}},
    };
    for (const auto& [csv, expected] : cases) {
        auto roles = parse_roles_csv(csv);
        ASSERT_EQ(roles.size(), expected.size()) << csv;
        for (std::size_t i = 0; i < roles.size(); ++i) {
            EXPECT_EQ(roles[i].name, std::get<0>(expected[i])) << csv;
            EXPECT_EQ(roles[i].title_keywords, std::get<1>(expected[i])) << csv;
            EXPECT_EQ(roles[i].description_keywords, std::get<2>(expected[i])) << csv;
        }
    }
}

TEST_F(RolesTest, ImportCreatesReusesAndSeeds)
{
    auto existing = add("nurse", false);
    // "NURSE" reuses the existing "nurse" role, whose name is kept. Teacher and Diver are new, so
    // count is 2, while the message counts all 3 lines processed.
    auto result = import_roles(
        "NURSE: RN, Charge Nurse | patient care, EMR\nTeacher\nDiver:  Commercial   Diver \n", "text", conn, library);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->count, 2) << "the nurse role existed in another letter case";
    EXPECT_EQ(result->message, "Successfully processed 3 roles.");

    EXPECT_EQ(texts(conn, "SELECT name FROM roles ORDER BY id"), (Texts{"nurse", "Teacher", "Diver"}));
    // Listed keywords are seeded for the role instead of template keywords, so the existing nurse
    // gets RN and Charge Nurse rather than "Registered Nurse".
    EXPECT_EQ(
        texts(conn, "SELECT text FROM keywords WHERE role_id = ? AND kind = 'title' ORDER BY id", {existing}),
        (Texts{"RN", "Charge Nurse"}));
    EXPECT_EQ(
        texts(conn, "SELECT text FROM keywords WHERE role_id = ? AND kind = 'description' ORDER BY id", {existing}),
        (Texts{"patient care", "EMR"}));
    // Teacher lists no keywords, so the role gets its template's titles and description.
    EXPECT_EQ(
        texts(
            conn,
            "SELECT k.text FROM keywords k JOIN roles r ON r.id = k.role_id WHERE r.name = 'Teacher' "
            "ORDER BY k.id"),
        (Texts{"Teacher", "Senior Teacher", "Student Teacher", "lesson planning"}));
    // Diver has no template, and its listed title is trimmed and collapsed.
    EXPECT_EQ(
        texts(conn, "SELECT k.text FROM keywords k JOIN roles r ON r.id = k.role_id WHERE r.name = 'Diver'"),
        (Texts{"Commercial Diver"}));
    // The role that existed first stays primary through the import.
    EXPECT_EQ(primary_ids(), (std::vector<std::int64_t>{existing}));

    // The "Titles" column splits at ";".
    auto csv = import_roles("Role,Titles\nPainter,Painter;Decorator\n", "csv", conn, library);
    ASSERT_TRUE(csv.has_value());
    EXPECT_EQ(csv->count, 1);
    EXPECT_EQ(csv->message, "Successfully processed 1 roles.");
}

TEST_F(RolesTest, ImportWithNothingParsedChangesNothing)
{
    for (const auto& [text, format] :
         {std::pair{"", "text"}, std::pair{"\n : x\n", "text"}, std::pair{"Role\n", "csv"}}) {
        auto result = import_roles(text, format, conn, library);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().kind, ErrorKind::refused);
        EXPECT_EQ(result.error().reason, "no_roles");
        EXPECT_EQ(result.error().message, "No valid roles parsed.");
    }
    // A refused import writes no roles.
    EXPECT_TRUE(texts(conn, "SELECT id FROM roles").empty());
}

} // namespace
} // namespace huntloom::keywords
