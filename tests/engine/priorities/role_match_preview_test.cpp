/*
 * Tests `TitleCorpus`, which reads stored match titles from a connection. Its `role_counts`
 * reports, for each distinct keyword, how many titles contain it, and how many titles contain at
 * least one keyword. `count_for_keywords` gives that union count directly from a connection.
 */
#include "engine/priorities/role_match_preview.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace huntloom::priorities {
namespace {

TEST(RoleMatchPreview, CountsTitlesPerKeywordAndTheirUnion)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    for (const char* title : {"Senior DATA Analyst", "Data  Analyst", "Business Analyst", "Data Engineer"}) {
        test::add_match(conn, acme, title);
    }
    TitleCorpus corpus(conn);
    EXPECT_EQ(corpus.size(), 4U);
    // "Data  Analyst" keeps its double space in the title, so only the single-spaced one counts.
    RoleCounts analyst = corpus.role_counts({"data analyst", " Business   Analyst ", "", "data analyst"});
    using Counts = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(analyst.keyword_counts, (Counts{{"data analyst", 1}, {" Business   Analyst ", 1}, {"", 0}}));
    EXPECT_EQ(analyst.match_count, 2);
    // The union counts "Senior DATA Analyst", "Data  Analyst" and "Data Engineer", giving 3.
    EXPECT_EQ(corpus.role_counts({"engineer", "data"}).match_count, 3);
    EXPECT_EQ(count_for_keywords({"analyst", "engineer"}, conn), 4);
    EXPECT_EQ(count_for_keywords({}, conn), 0);

    db::Connection empty = test::migrated_db();
    EXPECT_EQ(TitleCorpus(empty).size(), 0U);
    EXPECT_EQ(TitleCorpus(empty).role_counts({"analyst"}).match_count, 0);
}

} // namespace
} // namespace huntloom::priorities
