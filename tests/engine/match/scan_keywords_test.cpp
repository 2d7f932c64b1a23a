/*
 * Checks that the scan's keyword lists are loaded from the database and filtered by the stored
 * experience level. It also checks that the matcher built from them matches on titles alone.
 * Keywords are inserted as rows, the lists are loaded, the level setting is changed and the lists
 * are reloaded. A matcher is then built with scan_matcher_setup and scored.
 */
#include "db/settings.h"
#include "engine/match/scan_keywords.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::match {
namespace {

// This inserts one keyword row with its kind ("title" or "description") and its must-have flag.
void add_keyword(db::Connection& conn, const char* text, const char* kind, bool must_have = false)
{
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES (?, ?, ?)", {text, kind, must_have}, conn);
}

TEST(ScanKeywords, ListsFollowTheLevelAndTheScanMatchesOnTitlesAlone)
{
    db::Connection conn = test::migrated_db();
    add_keyword(conn, "Data Analyst", "title");
    add_keyword(conn, "Senior Data Analyst", "title", true);
    add_keyword(conn, "Junior Data Analyst", "title", true);
    add_keyword(conn, "SQL", "description", true);
    add_keyword(conn, "Tableau", "description");

    // With no level stored, the level reads as "any". Lists keep insertion order, and must-have
    // keywords are also listed separately by kind.
    auto keywords = load_scan_keywords(conn);
    EXPECT_EQ(keywords.experience_level, "any");
    EXPECT_EQ(
        keywords.title_keywords,
        (std::vector<std::string>{"Data Analyst", "Senior Data Analyst", "Junior Data Analyst"}));
    EXPECT_EQ(keywords.description_keywords, (std::vector<std::string>{"SQL", "Tableau"}));
    EXPECT_EQ(keywords.must_have_desc, (std::vector<std::string>{"SQL"}));

    // Once the level is "senior", "Junior Data Analyst" leaves both the title list and the
    // must-have title list.
    db::set_setting("experience_level", "senior", conn);
    keywords = load_scan_keywords(conn);
    EXPECT_EQ(keywords.title_keywords, (std::vector<std::string>{"Data Analyst", "Senior Data Analyst"}));
    EXPECT_EQ(keywords.must_have_titles, (std::vector<std::string>{"Senior Data Analyst"}));

    // A posting whose description holds both description keywords still matches on its title only,
    // and earns no description points: 3 + 5 for the titles, 3 for the city, 1 for new.
    const PostingMatcher matcher(scan_matcher_setup(keywords));
    MatchHits hits;
    matcher.find("Senior Data Analyst", "SQL and Tableau every day.", hits);
    EXPECT_EQ(hits.match_type, MatchType::title);
    EXPECT_TRUE(hits.descriptions.empty());
    EXPECT_DOUBLE_EQ(matcher.score(hits, "city", true), 12.0);
    // SQL and Tableau in the description do not rescue a posting that has no title hit.
    matcher.find("Junior Data Engineer", "SQL and Tableau every day.", hits);
    EXPECT_FALSE(hits.is_match());
}

} // namespace
} // namespace huntloom::match
