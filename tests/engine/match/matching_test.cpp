/*
 * Checks keyword matching on normalised text. The direct match_posting and match_text forms are
 * tested on real titles. Match types come from the counts of title and description hits against a
 * threshold. Matched keywords are merged under case folding. The reusable PostingMatcher must give
 * exactly the same results as the direct forms, on real postings, random text and long
 * descriptions. Its find call fills a MatchHits, and result or score then read that MatchHits.
 */
#include "engine/match/matcher.h"
#include "engine/match/matching.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace huntloom::match {
namespace {

// This is the smallest posting shape: a title and a description. Both matching forms are handed it
// directly.
struct Posting
{
    std::string title;
    std::string description;
};

// Titles from real board answers, against keywords as a person would type them.
TEST(MatchPosting, TitleKeywordPresence)
{
    struct Case
    {
        const char* title;
        const char* keyword;
        bool present;
    };
    // Both sides are lower-cased and every run of other characters becomes one space. Matching is
    // then a plain substring test. So "Full-Stack Engineer" becomes "full stack engineer", and
    // "engineer" is found inside "engineering". The reverse fails, because "engineering" is longer
    // than "engineer". A keyword that normalises to nothing, an empty keyword and an empty title
    // never match. Invalid UTF-8 bytes act as separators.
    const Case cases[] = {
        {"Senior / Staff Fullstack Engineer", "fullstack engineer", true},
        {"Full Stack Engineer II", "Full-Stack Engineer", true},
        {"Senior Engineering Manager", "engineer", true}, // partial: inside a longer word
        {"JavaScript Developer", "java", true},
        {"Engineer", "engineering", false},
        {"Sr. Market Design Specialist I (II)", "sr market design", true},
        {"Director, Engineering – Software Engineering", "Software  Engineering", true},
        {"Open-Source Machine Learning Engineer - EMEA Remote", "open source machine learning", true},
        {"Accounting & Payroll Manager", "accounting/payroll", true},
        {"ACCOUNT EXECUTIVE, MAJORS", "account executive", true},
        {"Operator 2  - 2nd shift ", "operator 2 2nd shift", true},
        {"Associate Data Analyst - Energy and Freight Markets", "analyst energy", true},
        // Accented letters separate words: "Associé" reads as "associ".
        {"Magasin 110 – Associé aux accessoires", "associe", false},
        {"Magasin 110 – Associé aux accessoires", "Associé aux", true},
        {"Spécialiste Fiabilité outils et infrastructures - TGQF", "spécialiste", true},
        // The only non-ASCII characters that lower-case to ASCII letters.
        {"\u212Aotlin Developer", "kotlin", true},
        {"\u0130stanbul Office Manager", "istanbul", false},
        {"\u0130stanbul Office Manager", "i stanbul office", true},
        {"Account Executive", "!!!", false}, // normalises to nothing
        {"Account Executive", "", false},
        {"", "engineer", false},
        {"Bad \xff\xfe bytes Engineer", "bytes engineer", true},
    };
    for (const auto& c : cases) {
        const MatchResult result = match_posting(Posting{c.title, ""}, {c.keyword}, {});
        EXPECT_EQ(result.is_match(), c.present) << c.title << " / " << c.keyword;
        if (c.present) {
            // A hit is reported with the keyword exactly as the caller wrote it, not in its
            // normalised form.
            EXPECT_EQ(result.matched_titles, std::vector<std::string>{c.keyword});
            EXPECT_EQ(result.match_type, MatchType::title);
        }
    }
}

TEST(MatchPosting, MatchTypeFollowsTitleAndDescriptionCounts)
{
    const std::vector<std::string> titles = {"Data Engineer", "Analytics Engineer"};
    const std::vector<std::string> descriptions = {"Python", "Airflow", "dbt"};
    struct Case
    {
        const char* title;
        const char* description;
        std::optional<int> threshold;
        std::optional<MatchType> expected;
    };
    // With the default threshold of 2, any title hit gives title, and two or more description hits
    // give description. Both together give both. For example, one title hit plus Python and
    // Airflow gives both, while one title hit plus Python alone gives only title. Setting the
    // threshold to 1 lets a single description hit count, and a threshold of 4 rejects three hits.
    const Case cases[] = {
        {"Senior Data Engineer", "Python and Airflow daily.", std::nullopt, MatchType::both},
        {"Senior Data Engineer", "Python only.", std::nullopt, MatchType::title},
        {"Platform Developer", "Python, Airflow and dbt.", std::nullopt, MatchType::description},
        {"Platform Developer", "Python only.", std::nullopt, std::nullopt},
        {"Platform Developer", "Python only.", 1, MatchType::description},
        {"Platform Developer", "Python, Airflow and dbt.", 4, std::nullopt},
        // A description keyword found in the title counts.
        {"Python Developer", "We schedule with Airflow.", std::nullopt, MatchType::description},
        {"Python Developer", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = match_posting(Posting{c.title, c.description}, titles, descriptions, c.threshold);
        EXPECT_EQ(result.match_type, c.expected) << c.title << " / " << c.description;
    }

    // No keywords: nothing matches, with the default threshold.
    EXPECT_FALSE(match_posting(Posting{"Data Engineer", "Python Airflow"}, {}, {}).is_match());
    // match_type_name gives the lower-case names that are stored for each match type.
    EXPECT_EQ(match_type_name(MatchType::both), "both");
    EXPECT_EQ(match_type_name(MatchType::description), "description");
    EXPECT_EQ(match_type_name(MatchType::title), "title");
}

TEST(MatchPosting, MatchedKeywordsKeepListOrderAndFirstSpelling)
{
    // Hits follow the order of the keyword lists, not their order in the text. "Rust" and "Straße"
    // are absent. The description list keeps "SQL", "python" and "PYTHON", because each one is
    // found.
    const auto result = match_posting(
        Posting{"Python Data Engineer", "SQL, python and more PYTHON."},
        {"Data Engineer", "Python", "Rust"},
        {"SQL", "python", "Straße", "PYTHON"});
    EXPECT_EQ(result.match_type, MatchType::both);
    EXPECT_EQ(result.matched_titles, (std::vector<std::string>{"Data Engineer", "Python"}));
    EXPECT_EQ(result.matched_desc, (std::vector<std::string>{"SQL", "python", "PYTHON"}));
    // matched_keywords joins the title hits and then the description hits, and drops any keyword
    // that equals an earlier one after case folding. Here "python" and "PYTHON" repeat "Python".
    // The JSON form is the same list as a compact array.
    EXPECT_EQ(result.matched_keywords(), (std::vector<std::string>{"Data Engineer", "Python", "SQL"}));
    EXPECT_EQ(result.matched_keywords_json(), R"(["Data Engineer","Python","SQL"])");

    // Equal under full case folding (ß folds to ss), not only under lower-casing.
    MatchResult folded;
    folded.matched_titles = {"STRASSE Planner"};
    folded.matched_desc = {"straße planner", "Planner"};
    EXPECT_EQ(folded.matched_keywords(), (std::vector<std::string>{"STRASSE Planner", "Planner"}));
    // An empty result serialises as an empty JSON array.
    EXPECT_EQ(MatchResult{}.matched_keywords_json(), "[]");
}

// The per-scan matcher must agree with the direct form on everything, including keywords that
// overlap, nest, repeat, or normalise to the same text.
TEST(PostingMatcher, AgreesWithDirectMatchingOnRealPostings)
{
    // These keywords nest or overlap: "java" sits inside "JavaScript", which holds "script". There
    // are also single letters, "!!", which normalises to nothing, and "Full-Stack" and "full
    // stack", which normalise to the same text.
    const std::vector<std::string> titles = {
        "engineer",
        "Engineering Manager",
        "java",
        "JavaScript",
        "script",
        "Senior",
        "manager",
        "a",
        "er",
        "Full-Stack",
        "full stack",
        "!!",
        "data scientist",
        "sr",
        "Associé"};
    const std::vector<std::string> descriptions = {
        "python", "sql", "kubernetes", "remote", "team", "neural networks", "salary", "e e", "ai", "aws"};
    const Posting postings[] = {
        {"Senior Salesforce Software Engineer", "Build on Salesforce with our team. Remote friendly."},
        {"Director, Engineering – Software Engineering", "Lead engineering managers. Python, SQL, AWS."},
        {"Full Stack Engineer II", "JavaScript and TypeScript; Kubernetes at scale."},
        {"COMPUTER SCIENTIST (DATA SCIENTIST/DATA ANALYST)", "Performs custom analysis. Locality Salary."},
        {"Magasin 110 – Associé aux accessoires", "Vente au détail, équipe dynamique."},
        {"Head of Demand Generation / AI", "AI-first marketing team"},
        {"Groundskeeper", ""},
        {"", "A posting without a title but with neural   networks and e-e."},
        {"Machine Learning Software Engineer", "Train neural networks (deep learning)."},
    };
    // The setup holds the title keywords, the description keywords, the threshold, and then the
    // must-have title, must-have description and primary lists. Those last three are left empty
    // here.
    PostingMatcher matcher({titles, descriptions, 2, {}, {}, {}});
    // Because one hits object serves every posting, find must overwrite everything the previous
    // posting left in it.
    MatchHits hits; // reused, as the scan does
    for (const auto& posting : postings) {
        const MatchResult expected = match_posting(posting, titles, descriptions, 2);
        matcher.find(posting.title, posting.description, hits);
        const MatchResult actual = matcher.result(hits);
        EXPECT_EQ(actual.match_type, expected.match_type) << posting.title;
        EXPECT_EQ(actual.matched_titles, expected.matched_titles) << posting.title;
        EXPECT_EQ(actual.matched_desc, expected.matched_desc) << posting.title;
        EXPECT_EQ(matcher.match_posting(posting).matched_titles, expected.matched_titles);
    }
}

TEST(PostingMatcher, AgreesWithDirectMatchingOnGeneratedText)
{
    // A small alphabet makes overlapping and nested occurrences frequent.
    std::mt19937 random(20261214);
    // The pieces are few and short. They include a two-byte "é", an upper-case letter, a digit and
    // a separator, so normalisation and overlapping matches are exercised on every round.
    const std::string pieces[] = {"a", "b", "ab", " ", "-", "é", "A", "1", "ba"};
    auto text = [&](int max_pieces) {
        std::string out;
        const int count = std::uniform_int_distribution<int>(0, max_pieces)(random);
        for (int i = 0; i < count; ++i) {
            out += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        }
        return out;
    };
    // The fixed seed makes every run draw the same texts. Each round builds a new matcher from six
    // random title keywords and six random description keywords, then compares ten postings.
    // ASSERT stops at the first disagreement.
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> titles;
        std::vector<std::string> descriptions;
        for (int i = 0; i < 6; ++i) {
            titles.push_back(text(4));
            descriptions.push_back(text(4));
        }
        // A threshold of nullopt leaves the matcher on the default threshold that match_text also
        // uses.
        PostingMatcher matcher({titles, descriptions, std::nullopt, {}, {}, {}});
        MatchHits hits;
        for (int posting = 0; posting < 10; ++posting) {
            const std::string title = text(8);
            const std::string description = text(20);
            const MatchResult expected = match_text(title, description, titles, descriptions);
            matcher.find(title, description, hits);
            const MatchResult actual = matcher.result(hits);
            ASSERT_EQ(actual.matched_titles, expected.matched_titles) << "title: " << title;
            ASSERT_EQ(actual.matched_desc, expected.matched_desc) << "title: " << title << " text: " << description;
            ASSERT_EQ(actual.match_type, expected.match_type);
        }
    }
}

// Long descriptions are read in several pieces at once; keywords that straddle the cuts, long
// separator runs and characters outside ASCII at the cuts must not change the answer.
TEST(PostingMatcher, AgreesWithDirectMatchingOnLongDescriptions)
{
    std::mt19937 random(7);
    const std::string pieces[] = {"ab", "a", "b", "   ", " ", "-", "é", "\u212A", "\u0130", "ba b", "abab ab"};
    auto text = [&](std::size_t min_bytes) {
        std::string out;
        while (out.size() < min_bytes) {
            out += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        }
        return out;
    };
    const std::vector<std::string> keywords = {
        "ab ab ab ab ab ab ab ab", // longer than most runs: found only across many pieces
        "b ba b ba b",
        "abababab",
        "k ab",
        "i ab",
        "a b a b a b a b a b a b a b a b",
        "bab",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    // Each round adds 17 bytes to the minimum length, so the places where the text is cut move
    // from round to round.
    for (int round = 0; round < 200; ++round) {
        // Each keyword alone, so the description count shows which ones each form found.
        for (const auto& keyword : keywords) {
            // A threshold of 1 makes is_match report whether this one keyword was found.
            PostingMatcher matcher({{}, {keyword}, 1, {}, {}, {}});
            const std::string description = text(1024 + static_cast<std::size_t>(round) * 17);
            const bool expected = match_text("", description, {}, {keyword}, 1).is_match();
            ASSERT_EQ(matcher.match("", description).is_match(), expected)
                << keyword << " in a text of " << description.size() << " bytes";
        }
    }
    // One occurrence, slid across every place where the text may be cut into pieces.
    const std::string keyword = "q alpha beta gamma"; // a one-letter word before a cut is the tightest case
    PostingMatcher single({{}, {keyword}, 1, {}, {}, {}});
    std::string filler;
    while (filler.size() < 4000) {
        filler += "xy é  z-";
    }
    // The loop stops while the whole keyword still fits within the filler length.
    for (std::size_t at = 0; at + keyword.size() < filler.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Inserting at one of them would
        // split the "é", so those offsets are skipped.
        if ((static_cast<unsigned char>(filler[at]) & 0xC0) == 0x80) {
            continue; // inside a character
        }
        // The spaces keep the keyword's first and last words from joining the filler's letters.
        const std::string description = filler.substr(0, at) + " " + keyword + " " + filler.substr(at);
        ASSERT_TRUE(single.match("", description).is_match()) << "keyword at byte " << at;
    }

    // A keyword that straddles the title and a long description.
    const std::string tail = std::string(3000, '.') + " end";
    // For description keywords, the title and the description are read as one text. "engineer we"
    // is therefore found across "Engineer" and "We build". "end" is found at the far end of the
    // long tail. Together these are two hits, which reaches the threshold. No title keywords
    // exist, so the type is description.
    PostingMatcher matcher({{}, {"engineer we", "end"}, 2, {}, {}, {}});
    EXPECT_EQ(matcher.match("Engineer", "We build. " + tail).match_type, MatchType::description);
    EXPECT_EQ(
        match_text("Engineer", "We build. " + tail, {}, {"engineer we", "end"}).match_type, MatchType::description);
}

// Normalising lower-cases, replaces each run of other characters with one space, and trims both
// ends. Normalising a second time changes nothing. The two-byte "ü" becomes one space, and a
// string of punctuation alone becomes empty.
TEST(NormalizeForMatch, SeparatorsCollapseAndEndsTrim)
{
    EXPECT_EQ(normalize_for_match("  Sr. Front-End Developer!! "), "sr front end developer");
    EXPECT_EQ(normalize_for_match("sr front end developer"), "sr front end developer");
    EXPECT_EQ(normalize_for_match("C++ / C#"), "c c");
    EXPECT_EQ(normalize_for_match("Zürich 2nd"), "z rich 2nd");
    EXPECT_EQ(normalize_for_match("..."), "");
}

} // namespace
} // namespace huntloom::match
