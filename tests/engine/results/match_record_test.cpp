#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/results/match_record.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

db::Row stored_row(db::Connection& conn, std::int64_t id)
{
    return *db::query_one(
        std::string("SELECT ") + std::string(record_columns()) +
            " FROM job_matches m JOIN companies c ON c.id = m.company_id"
            " LEFT JOIN job_contexts jc ON jc.job_match_id = m.id WHERE m.id = ?",
        {id},
        conn);
}

int serial = 0;

std::int64_t insert_match(db::Connection& conn, std::int64_t company, double score, const std::string& keywords)
{
    return db::execute(
        "INSERT INTO job_matches (company_id, job_title, location, url, match_type, matched_keywords, score)"
        " VALUES (?, 'Data Engineer', 'Austin, TX', ?, 'title', ?, ?)",
        {company, "https://jobs.example.com/" + std::to_string(++serial), keywords, score},
        conn);
}

TEST(SalaryLabel, ShowsThousandsRoundedHalfToEven)
{
    const struct
    {
        std::optional<std::int64_t> low;
        std::optional<std::int64_t> high;
        const char* label;
    } cases[] = {
        {120000, 160000, "$120k\u2013$160k"},
        {120000, 120000, "$120k"},
        {std::nullopt, 95000, "$95k"},
        {120500, std::nullopt, "$120k"},
        {121500, std::nullopt, "$122k"},
        {0, 0, ""},
        {0, 90000, "$90k"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(salary_label(c.low, c.high), c.label);
    }
}

TEST(MatchRecord, ScoreBandsDecideGroupStarsAndWeakness)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    RecordContext context = load_record_context(conn, std::chrono::system_clock::now());
    const struct
    {
        double score;
        const char* group;
        int stars;
        bool weak;
    } cases[] = {
        {3.99, "long", 1, true},
        {4.0, "review", 2, false},
        {5.999, "review", 2, false},
        {6.0, "strong", 2, false},
        {8.999, "strong", 2, false},
        {9.0, "best", 3, false},
    };
    for (const auto& c : cases) {
        Json record = serialize_match(stored_row(conn, insert_match(conn, company, c.score, "[]")), context);
        EXPECT_EQ(record["group"], c.group) << c.score;
        EXPECT_EQ(record["stars"], c.stars) << c.score;
        EXPECT_EQ(record["is_weak"], c.weak) << c.score;
    }
    // The score is shown to 2 decimals, while the band uses the stored value.
    Json edge = serialize_match(stored_row(conn, insert_match(conn, company, 8.999, "[]")), context);
    EXPECT_EQ(edge["score"], 9.0);
    EXPECT_EQ(edge["group"], "strong");
}

TEST(MatchRecord, EveryFieldIsPresentForASparseRow)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    const std::int64_t id = db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, score, seen_count) VALUES (?, 'X', 'u', NULL, 1)",
        {company},
        conn);
    Json record = serialize_match(stored_row(conn, id), load_record_context(conn, std::chrono::system_clock::now()));
    const char* fields[] = {"id",           "job_title",      "company",       "location",         "url",
                            "match_type",   "company_id",     "favorite",      "geo_status",       "location_badge",
                            "score",        "stars",          "group",         "matched_keywords", "is_new",
                            "first_seen",   "last_seen",      "seen_count",    "freshness",        "pipeline_status",
                            "track_status", "viewed",         "is_weak",       "salary_min",       "salary_max",
                            "salary",       "context_status", "context_label", "context_summary",  "match_signal"};
    ASSERT_EQ(record.size(), std::size(fields));
    for (const char* field : fields) {
        EXPECT_TRUE(record.contains(field)) << field;
    }
    EXPECT_EQ(record["score"], 0.0);
    EXPECT_EQ(record["group"], "long");
    EXPECT_EQ(record["context_status"], "needs_paste");
    EXPECT_EQ(record["context_label"], "Needs paste / fetch");
    EXPECT_EQ(
        record["match_signal"]["caveats"],
        Json::array(
            {"Pay not listed \u2014 confirm on the posting",
             "Location not listed",
             "Limited job detail captured \u2014 decode for the full picture"}));
    EXPECT_EQ(record["match_signal"]["best_action"], Json({{"label", "Decode the full job"}, {"tab", "review"}}));
    EXPECT_EQ(record["context_summary"], Json({{"top_skills", Json::array()}, {"seniority", nullptr}}));
}

TEST(MatchRecord, StoredKeywordListsThatCannotBeReadBecomeEmpty)
{
    const struct
    {
        std::string stored;
        std::vector<std::string> keywords;
    } cases[] = {
        {R"(["python", 3, null, "aws"])", {"python", "aws"}},
        {R"({"python": 1})", {}},
        {"python, aws", {}},
        {"", {}},
        {std::string(300, '[') + std::string(300, ']'), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_keywords(std::string_view(c.stored)), c.keywords) << c.stored.substr(0, 20);
    }
    EXPECT_TRUE(decode_keywords(db::Value()).empty());
}

TEST(MatchRecord, MatchSignalExplainsTheScore)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('Data Engineer', 'title', 1)", {}, conn);
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('python', 'description', 0)", {}, conn);
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('spark', 'description', 1)", {}, conn);
    db::execute("INSERT INTO keywords (text, kind, is_must_have) VALUES ('Kafka', 'description', 1)", {}, conn);
    db::execute("INSERT INTO resumes (parsed_text, is_default) VALUES ('Built PYTHON pipelines', 1)", {}, conn);
    const std::int64_t id = db::execute(
        "INSERT INTO job_matches (company_id, job_title, location, url, matched_keywords, score, salary_min,"
        " salary_max) VALUES (?, 'Data Engineer', 'Remote', 'u', ?, 9.5, 150000, 190000)",
        {company, R"(["data engineer", "Python", "retired"])"},
        conn);
    db::execute(
        "INSERT INTO job_contexts (job_match_id, context_status, decoded_json) VALUES (?, 'full', ?)",
        {id, R"({"required_skills": ["Python", "SQL"], "seniority": ["Senior"]})"},
        conn);

    Json record = serialize_match(stored_row(conn, id), load_record_context(conn, std::chrono::system_clock::now()));
    const Json& signal = record["match_signal"];
    EXPECT_EQ(signal["strong_because"], Json::array({"data engineer", "Python", "retired"}));
    EXPECT_EQ(signal["missing"], Json::array({"Kafka", "spark"}));
    EXPECT_EQ(signal["resume_proof"], Json::array({"Python"}));
    EXPECT_EQ(signal["caveats"], Json::array());
    EXPECT_EQ(signal["best_action"], Json({{"label", "Draft a cover letter"}, {"tab", "cover"}}));
    EXPECT_EQ(
        signal["score_parts"],
        Json::array(
            {{{"label", "Title: \u201cdata engineer\u201d (must-have)"}, {"pts", 5.0}},
             {{"label", "Skill: \u201cPython\u201d"}, {"pts", 1.0}},
             {{"label", "Location, freshness & overall match"}, {"pts", 3.5}}}));
    EXPECT_EQ(record["salary"], "$150k\u2013$190k");
    EXPECT_EQ(record["context_label"], "Full description");
    EXPECT_EQ(record["context_summary"], Json({{"top_skills", {"Python", "SQL"}}, {"seniority", "Senior"}}));
}

TEST(MatchRecord, LocationBadgeOnlyForDecidedMatchesOnceArmed)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    auto add = [&](const char* geo, const char* track) {
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, geo_status, track_status)"
            " VALUES (?, 'T', ?, 5, ?, ?)",
            {company, std::string("u") + geo + (track ? track : ""), geo, track ? db::Value(track) : db::Value()},
            conn);
    };
    const std::int64_t undecided = add("ineligible", nullptr);
    const std::int64_t decided = add("ineligible", "interested");
    const std::int64_t unclear = add("unresolved", "applied");
    const std::int64_t eligible = add("eligible", "rejected");

    RecordContext before = load_record_context(conn, std::chrono::system_clock::now());
    EXPECT_TRUE(serialize_match(stored_row(conn, decided), before)["geo_status"].is_null());

    db::set_setting(location::BackfillMarkerKey, "1", conn);
    RecordContext armed = load_record_context(conn, std::chrono::system_clock::now());
    const struct
    {
        std::int64_t id;
        Json geo;
        Json badge;
    } cases[] = {
        {undecided, nullptr, nullptr},
        {decided, "ineligible", "Outside your current search area"},
        {unclear, "unresolved", "Location unclear"},
        {eligible, "eligible", nullptr},
    };
    for (const auto& c : cases) {
        Json record = serialize_match(stored_row(conn, c.id), armed);
        EXPECT_EQ(record["geo_status"], c.geo) << c.id;
        EXPECT_EQ(record["location_badge"], c.badge) << c.id;
    }
}

} // namespace
} // namespace huntloom::results
