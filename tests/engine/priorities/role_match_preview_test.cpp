#include "engine/priorities/role_match_preview.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::priorities {
namespace {

using Json = nlohmann::ordered_json;

TEST(RoleMatchPreview, CountsTitlesPerKeywordAndTheirUnion)
{
    db::Connection conn = test::migrated_db();
    std::int64_t acme = test::add_company(conn, "Acme");
    for (const char* title : {"Senior DATA Analyst", "Data  Analyst", "Business Analyst", "Data Engineer"}) {
        test::add_match(conn, acme, title);
    }
    Json result = Json::parse(R"({
        "entry": [{"title": "Data Analyst", "keywords": ["data analyst", " Business   Analyst ", ""]}],
        "mid": [{"title": "Engineer", "keywords": ["engineer", "data"]}],
        "senior": "not a list",
        "other": [{"keywords": ["analyst"]}]
    })");
    annotate(result, conn);
    EXPECT_EQ(result["corpus_size"], 4);
    // "Data  Analyst" keeps its double space in the title, so only the single-spaced one counts.
    EXPECT_EQ(
        result["entry"][0]["keyword_counts"], Json::parse(R"({"data analyst": 1, " Business   Analyst ": 1, "": 0})"));
    EXPECT_EQ(result["entry"][0]["match_count"], 2);
    EXPECT_EQ(result["mid"][0]["match_count"], 3);
    EXPECT_FALSE(result["other"][0].contains("match_count"));
    EXPECT_EQ(count_for_keywords({"analyst", "engineer"}, conn), 4);
    EXPECT_EQ(count_for_keywords({}, conn), 0);

    db::Connection empty = test::migrated_db();
    Json none = Json::parse(R"({"entry": []})");
    annotate(none, empty);
    EXPECT_EQ(none["corpus_size"], 0);
}

} // namespace
} // namespace huntloom::priorities
