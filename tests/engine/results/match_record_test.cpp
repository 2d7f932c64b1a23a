/*
 * Tests how a stored `job_matches` row, joined with its company and optional job context, becomes
 * a `MatchRecord`. `build_match` takes the row plus a `RecordContext` loaded from the database for
 * a given moment, and derives the salary label, score band, signal, caveats and location badge.
 * Other tests cover `salary_label`, `decode_keywords`, `records_by_id` ordering and the fallback
 * reasons from `order_records`.
 */
#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/results/match_record.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::results {
namespace {

// Uses the same column list and joins as the records under test. The LEFT JOIN still yields a row
// for a match with no context. The result is dereferenced, so the id must exist.
db::Row stored_row(db::Connection& conn, std::int64_t id)
{
    return *db::query_one(
        std::string("SELECT ") + std::string(record_columns()) +
            " FROM job_matches m JOIN companies c ON c.id = m.company_id"
            " LEFT JOIN job_contexts jc ON jc.job_match_id = m.id WHERE m.id = ?",
        {id},
        conn);
}

// Incremented for each insert so every url differs. After an insert it names that insert's url.
int serial = 0;

std::int64_t insert_match(db::Connection& conn, std::int64_t company, double score, const std::string& keywords)
{
    return db::execute(
        "INSERT INTO job_matches (company_id, job_title, location, url, match_type, matched_keywords, score)"
        " VALUES (?, 'Data Engineer', 'Austin, TX', ?, 'title', ?, ?)",
        {company, "https://jobs.example.com/" + std::to_string(++serial), keywords, score},
        conn);
}

// Zero counts as no amount. Equal ends print once, and thousands round half to even, so 120500
// gives 120 and 121500 gives 122.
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

// Bands by stored score: below 4 is long_shot with 1 star and weak. From 4 up to 6 is review and
// from 6 up to 9 is strong, both with 2 stars. 9 and above is best with 3 stars.
TEST(MatchRecord, ScoreBandsDecideGroupStarsAndWeakness)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    RecordContext context = load_record_context(conn, std::chrono::system_clock::now());
    const struct
    {
        double score;
        MatchGroup group;
        int stars;
        bool weak;
    } cases[] = {
        {3.99, MatchGroup::long_shot, 1, true},
        {4.0, MatchGroup::review, 2, false},
        {5.999, MatchGroup::review, 2, false},
        {6.0, MatchGroup::strong, 2, false},
        {8.999, MatchGroup::strong, 2, false},
        {9.0, MatchGroup::best, 3, false},
    };
    for (const auto& c : cases) {
        MatchRecord record = build_match(stored_row(conn, insert_match(conn, company, c.score, "[]")), context);
        EXPECT_EQ(record.group, c.group) << c.score;
        EXPECT_EQ(record.stars, c.stars) << c.score;
        EXPECT_EQ(record.is_weak, c.weak) << c.score;
    }
    // The score is shown to 2 decimals, while the band uses the stored value.
    MatchRecord edge = build_match(stored_row(conn, insert_match(conn, company, 8.999, "[]")), context);
    EXPECT_EQ(edge.score, 9.0);
    EXPECT_EQ(edge.group, MatchGroup::strong);
}

TEST(MatchRecord, ASparseRowReadsAsDefaultsAndThinContext)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    const std::int64_t id = db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, score, seen_count) VALUES (?, 'X', 'u', NULL, 1)",
        {company},
        conn);
    // The NULL score reads as 0.0 and falls into long_shot. With no context row the status is
    // needs_paste, and missing pay, location and detail each add a caveat. The record has not been
    // ordered, so `priority_rank` is unset.
    MatchRecord record = build_match(stored_row(conn, id), load_record_context(conn, std::chrono::system_clock::now()));
    EXPECT_EQ(record.company, "Acme");
    EXPECT_EQ(record.location, std::nullopt);
    EXPECT_EQ(record.salary_min, std::nullopt);
    EXPECT_EQ(record.salary, "");
    EXPECT_EQ(record.score, 0.0);
    EXPECT_EQ(record.group, MatchGroup::long_shot);
    EXPECT_EQ(record.context_status, "needs_paste");
    EXPECT_EQ(record.context_label, "Needs paste / fetch");
    EXPECT_EQ(
        record.match_signal.caveats,
        (std::vector<std::string>{
            "Pay not listed \u2014 confirm on the posting",
            "Location not listed",
            "Limited job detail captured \u2014 decode for the full picture"}));
    EXPECT_EQ(record.match_signal.best_action.label, "Decode the full job");
    EXPECT_EQ(record.match_signal.best_action.tab, ActionTab::review);
    EXPECT_TRUE(record.context_summary.top_skills.empty());
    EXPECT_EQ(record.context_summary.seniority, std::nullopt);
    EXPECT_FALSE(record.priority_rank.has_value());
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
    // The matched keywords are stored as written, including "retired", which has no row in
    // `keywords`.
    const std::int64_t id = db::execute(
        "INSERT INTO job_matches (company_id, job_title, location, url, matched_keywords, score, salary_min,"
        " salary_max) VALUES (?, 'Data Engineer', 'Remote', 'u', ?, 9.5, 150000, 190000)",
        {company, R"(["data engineer", "Python", "retired"])"},
        conn);
    db::execute(
        "INSERT INTO job_contexts (job_match_id, context_status, decoded_json) VALUES (?, 'full', ?)",
        {id, R"({"required_skills": ["Python", "SQL"], "seniority": ["Senior"]})"},
        conn);

    MatchRecord record = build_match(stored_row(conn, id), load_record_context(conn, std::chrono::system_clock::now()));
    const MatchSignal& signal = record.match_signal;
    using Texts = std::vector<std::string>;
    // `strong_because` lists the stored matches as they are. `missing` holds the must-haves not
    // matched, Kafka and spark. `resume_proof` keeps matched keywords found in the default resume
    // regardless of case.
    EXPECT_EQ(signal.strong_because, (Texts{"data engineer", "Python", "retired"}));
    EXPECT_EQ(signal.missing, (Texts{"Kafka", "spark"}));
    EXPECT_EQ(signal.resume_proof, (Texts{"Python"}));
    EXPECT_TRUE(signal.caveats.empty());
    EXPECT_EQ(signal.best_action.label, "Draft a cover letter");
    EXPECT_EQ(signal.best_action.tab, ActionTab::cover);
    // The parts add up to the score: 5 for the must-have title and 1 for the skill, with the
    // remaining 9.5 − 6 = 3.5 in the last part. "retired" gets no part.
    ASSERT_EQ(signal.score_parts.size(), 3U);
    const struct
    {
        const char* label;
        double pts;
    } parts[] = {
        {"Title: \u201cdata engineer\u201d (must-have)", 5.0},
        {"Skill: \u201cPython\u201d", 1.0},
        {"Location, freshness & overall match", 3.5},
    };
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        EXPECT_EQ(signal.score_parts[i].label, parts[i].label);
        EXPECT_EQ(signal.score_parts[i].pts, parts[i].pts);
    }
    EXPECT_EQ(record.salary, "$150k\u2013$190k");
    EXPECT_EQ(record.context_label, "Full description");
    EXPECT_EQ(record.context_summary.top_skills, (Texts{"Python", "SQL"}));
    EXPECT_EQ(record.context_summary.seniority, "Senior");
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
    // Until `BackfillMarkerKey` is set, no geo status is shown, even for a decided match.
    EXPECT_EQ(build_match(stored_row(conn, decided), before).geo_status, std::nullopt);

    db::set_setting(location::BackfillMarkerKey, "1", conn);
    RecordContext armed = load_record_context(conn, std::chrono::system_clock::now());
    // Once the marker is set, geo status shows only for matches with a `track_status`. Ineligible
    // and unresolved get a badge, and eligible gets none.
    const struct
    {
        std::int64_t id;
        std::optional<std::string> geo;
        std::optional<std::string> badge;
    } cases[] = {
        {undecided, std::nullopt, std::nullopt},
        {decided, "ineligible", "Outside your current search area"},
        {unclear, "unresolved", "Location unclear"},
        {eligible, "eligible", std::nullopt},
    };
    for (const auto& c : cases) {
        MatchRecord record = build_match(stored_row(conn, c.id), armed);
        EXPECT_EQ(record.geo_status, c.geo) << c.id;
        EXPECT_EQ(record.location_badge, c.badge) << c.id;
    }
}

// Records come in the order asked for, an id asked twice whole both times, an unknown id left out.
TEST(RecordsById, FollowTheIdsAskedFor)
{
    db::Connection conn = test::migrated_db();
    const std::int64_t company = test::add_company(conn, "Acme");
    const std::int64_t a = insert_match(conn, company, 7.0, R"(["python"])");
    const std::int64_t b = insert_match(conn, company, 5.0, "[]");
    // 9999 matches no row, and b is asked for twice.
    std::vector<MatchRecord> records = records_by_id(conn, {b, a, 9999, b}, std::chrono::system_clock::now());
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].id, b);
    EXPECT_EQ(records[1].id, a);
    EXPECT_EQ(records[1].matched_keywords, (std::vector<std::string>{"python"}));
    EXPECT_EQ(records[2], records[0]);
    EXPECT_EQ(records[2].url, "https://jobs.example.com/" + std::to_string(serial));
    EXPECT_TRUE(records_by_id(conn, {}, std::chrono::system_clock::now()).empty());
}

// Without a priority met and without being new, a record's one reason is its largest positive score
// part, or the general one.
TEST(OrderRecords, FallbackReasonIsTheLargestPositiveScorePart)
{
    const struct
    {
        std::vector<ScorePart> parts;
        const char* reason;
    } cases[] = {
        {{{"Skill: SQL", 1.0}, {"Title: Analyst", 3.0}, {"Rest", 3.0}}, "Title: Analyst"},
        {{{"x", 0.0}}, "matches your search preferences"},
        {{{"negative", -1.0}}, "matches your search preferences"},
        {{}, "matches your search preferences"},
    };
    for (const auto& c : cases) {
        MatchRecord record;
        record.id = 1;
        record.match_signal.score_parts = c.parts;
        std::vector<MatchRecord> ordered = order_records({record}, {});
        ASSERT_EQ(ordered.size(), 1U);
        EXPECT_EQ(ordered[0].priority_rank, 0);
        ASSERT_EQ(ordered[0].reasons.size(), 1U);
        EXPECT_EQ(ordered[0].reasons[0].kind, priorities::ReasonKind::match);
        EXPECT_EQ(ordered[0].reasons[0].text, c.reason);
    }
}

} // namespace
} // namespace huntloom::results
