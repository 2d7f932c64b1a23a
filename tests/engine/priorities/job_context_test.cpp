/*
 * Checks how a job description is judged and decoded. context_status grades how much usable text
 * there is. decode_description sorts the description's sentences into lists and picks out tools,
 * certifications, seniority cues and repeated phrases. decode_json stores that record as JSON,
 * safe_decode reads it back without failing, and summary condenses it.
 */
#include "engine/priorities/job_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::priorities {
namespace {

TEST(ContextStatus, ThresholdsOnNormalizedText)
{
    // The status depends on the length of the text once markup and surrounding space are gone. At
    // least 600 characters is full, and 80 to 599 is partial. Below 80 the status is
    // title_keywords_only when title keywords exist and needs_paste otherwise. The tags around 80
    // letters do not count toward the length.
    const struct
    {
        std::string description;
        std::vector<std::string> keywords;
        std::string_view status;
    } cases[] = {
        {std::string(600, 'a'), {}, "full"},
        {std::string(599, 'a'), {}, "partial"},
        {"<p>" + std::string(80, 'b') + "</p>", {}, "partial"},
        {std::string(79, 'c'), {"SQL"}, "title_keywords_only"},
        {std::string(79, 'c'), {}, "needs_paste"},
        {"  \n <br/> ", {}, "needs_paste"},
        // Characters, not bytes.
        {std::string(300, 'a') +
             [] {
                 std::string s;
                 for (int i = 0; i < 300; ++i)
                     s += "\u00e9";
                 return s;
             }(),
         {},
         "full"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context_status(c.description, c.keywords), c.status) << c.description.size();
    }
}

TEST(DecodeDescription, SortsChunksIntoTheirLists)
{
    std::string description = "<ul><li>You will own the quarterly planning process end to end.</li></ul>"
                              "<p>Requirements: 5+ years of SQL and Excel reporting experience. "
                              "Nice to have: Tableau or Power BI dashboards for leadership. "
                              "Must be able to travel 20% of the time to client sites. "
                              "PMP certification is a strong plus for this senior role. "
                              "Excellent communication helps you leverage data in planning process reviews. "
                              "Short one. The planning process matters and data in planning process work matters.</p>";
    DecodedContext d = decode_description(description, {"SQL"});
    // Partial, because the text without tags is shorter than 600 characters.
    EXPECT_EQ(d.status, "partial");
    ASSERT_FALSE(d.responsibilities.empty());
    EXPECT_EQ(d.responsibilities[0], "You will own the quarterly planning process end to end.");
    ASSERT_EQ(d.required_skills.size(), 1U);
    EXPECT_EQ(d.required_skills[0], "Requirements: 5+ years of SQL and Excel reporting experience.");
    EXPECT_EQ(d.preferred_skills.size(), 2U); // "nice to have", and "plus"
    EXPECT_EQ(d.deal_breakers, (std::vector<std::string>{"Must be able to travel 20% of the time to client sites."}));
    // Whole words only: "Excellent" and "leverage" name no tool.
    EXPECT_EQ(d.tools, (std::vector<std::string>{"Excel", "Power Bi", "SQL", "Tableau"}));
    EXPECT_EQ(d.certs, (std::vector<std::string>{"PMP certification is a strong plus for this senior role."}));
    EXPECT_EQ(d.seniority, (std::vector<std::string>{"5+ years", "senior"}));
    // "planning process" appears four times, more than any other run, so it ranks first.
    EXPECT_EQ(d.key_phrases.at(0), "planning process");
    for (const std::string& chunk : d.responsibilities) {
        // The two-word sentence "Short one." is not kept as a responsibility.
        EXPECT_NE(chunk, "Short one.");
    }
}

TEST(DecodeDescription, ToolsAndCertsAreWholeWordsButASymbolMayEndOne)
{
    DecodedContext d = decode_description(
        "CompTIA A+ holders are welcome on this help desk team. "
        "Our Data+ analysts ship reports with NoSQL stores every week. "
        "Python3 scripts run nightly; dashboards live in looker",
        {});
    EXPECT_EQ(d.certs, (std::vector<std::string>{"CompTIA A+ holders are welcome on this help desk team."}));
    // "NoSQL" holds no SQL and "Python3" no Python; a tool may end the text.
    EXPECT_EQ(d.tools, (std::vector<std::string>{"Looker"}));
}

TEST(DecodeDescription, KeyPhrasesAreRepeatedRunsInOrderOfFirstAppearance)
{
    // Words are a letter and two or more of letters, digits and "+#.-"; "x1" is too short and "9zeta"
    // reads as "zeta". Pairs are ranked before triples of the same count; runs seen once are left out.
    EXPECT_EQ(
        decode_description("Alpha beta GAMMA alpha beta gamma x1 delta C++ 9zeta c++ zeta", {}).key_phrases,
        (std::vector<std::string>{"alpha beta", "beta gamma", "c++ zeta", "alpha beta gamma"}));
}

TEST(DecodeDescription, EmptyDescriptionGivesTheEmptyRecord)
{
    // An empty description gives the empty record. Its status depends only on whether title
    // keywords were given.
    EXPECT_EQ(decode_description("", {"Python"}), empty_decode("title_keywords_only"));
    nlohmann::json stored = nlohmann::json::parse(decode_json("", {}));
    EXPECT_EQ(stored["status"], "needs_paste");
    EXPECT_EQ(stored["tools"], nlohmann::json::array());
    // The stored JSON object always carries nine fields, including empty arrays such as tools.
    EXPECT_EQ(stored.size(), 9U);
}

TEST(SafeDecode, NeverFails)
{
    // When the input is not a JSON object, or cannot be parsed, the result is the empty record
    // with the caller's fallback status.
    EXPECT_EQ(safe_decode("[]", "partial"), empty_decode("partial"));
    EXPECT_EQ(safe_decode("{not json", "full"), empty_decode("full"));
    EXPECT_EQ(safe_decode("", "needs_paste"), empty_decode("needs_paste"));
    // An unrecognised status becomes needs_paste rather than the fallback. A field of the wrong
    // type is emptied, and well-formed fields are kept.
    DecodedContext odd = safe_decode(R"({"status": "weird", "tools": "Excel", "certs": ["PMP"]})", "full");
    EXPECT_EQ(odd.status, "needs_paste");
    EXPECT_TRUE(odd.tools.empty());
    EXPECT_EQ(odd.certs, (std::vector<std::string>{"PMP"}));
    // The fallback status is used only when the stored record has no status.
    EXPECT_EQ(safe_decode(R"({"tools": ["SQL"]})", "partial").status, "partial");

    DecodedContext round = decode_description(std::string(700, 'x') + ". You will lead the analytics team here.", {});
    // Storing a record and reading it back gives the same record. The status is present, so the
    // fallback "x" is never used.
    EXPECT_EQ(
        safe_decode(decode_json(std::string(700, 'x') + ". You will lead the analytics team here.", {}), "x"), round);
}

TEST(Summary, TopSkillsInOrderWithoutRepeats)
{
    DecodedContext d = empty_decode("full");
    d.required_skills = {"SQL", "Python"};
    d.tools = {"sql", "Excel"};
    d.certs = {"PMP"};
    d.preferred_skills = {"Go", "Rust"};
    d.seniority = {"senior", "lead"};
    // Top skills are drawn from required skills, tools, certifications and then preferred skills.
    // Repeats that differ only in case are skipped ("sql"), and the list stops at five. Seniority
    // is the first cue found, and it is absent when there are none.
    ContextSummary s = summary(d);
    EXPECT_EQ(s.top_skills, (std::vector<std::string>{"SQL", "Python", "Excel", "PMP", "Go"}));
    EXPECT_EQ(s.seniority, "senior");
    EXPECT_FALSE(summary(empty_decode("full")).seniority.has_value());
}

} // namespace
} // namespace huntloom::priorities
