// Lever board reading on the real postings answer: the whole posting text (opening, lists,
// closing) and every location a posting is open in.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Only the postings address with mode=json is answered, so a connector that leaves out that query
// gets no body.
BoardResult read(const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add("https://api.lever.co/v0/postings/spotify?mode=json", 200, body);
    return lever().api_jobs(*rig.session, "spotify");
}

TEST(LeverTest, ReadsTheRealBoard)
{
    auto result = read(test::board_answer("lever/postings_mode_json_spotify.json"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    const Posting& android = result->at(0);
    EXPECT_EQ(android.title, "Android Engineer - Experience");
    EXPECT_EQ(android.url, "https://jobs.lever.co/spotify/2193db3f-77c5-43b8-b030-8f92c9882bf1");
    EXPECT_EQ(android.location, "London; Stockholm") << "every place the posting is open in";
    EXPECT_EQ(android.source, "lever");
    // Opening, then each list with its heading, then the closing.
    EXPECT_THAT(android.description, HasSubstr("We design Spotify’s consumer experience—end to end"));
    EXPECT_THAT(android.description, HasSubstr("What You'll Do Develop and maintain mobile client components"));
    EXPECT_THAT(
        android.description, HasSubstr("You have experience developing Android and iOS applications using Kotlin"));
    EXPECT_THAT(android.description, HasSubstr("Spotify is an equal opportunity employer."));
    // The find positions pin the order: the opening comes before the first list, and the last list
    // heading comes before the closing text.
    EXPECT_LT(android.description.find("We design"), android.description.find("What You'll Do"));
    EXPECT_LT(android.description.find("Where You'll Be"), android.description.find("equal opportunity"));
    EXPECT_THAT(android.description, Not(HasSubstr("<")));
    // Newlines from the source text are flattened into spaces.
    EXPECT_THAT(android.description, Not(HasSubstr("\n")));

    const Posting& vietnam = result->at(1);
    EXPECT_EQ(vietnam.title, "Artist & Label Partnerships Contractor, Vietnam");
    // rfind with position 0 is a prefix test, so the location must start with this city.
    EXPECT_EQ(vietnam.location.rfind("Ho Chi Minh", 0), 0U);
}

TEST(LeverTest, DescriptionAndLocationFallbacks)
{
    struct Case
    {
        nlohmann::json job;
        std::string location;
        std::string description;
    };
    // Worked cases: a non-empty descriptionPlain beats the HTML, trimmed and with its newline
    // collapsed; an empty one falls back to the stripped HTML; lists give their heading then their
    // items, skipping entries that are not objects or whose content is not a string, and
    // additional comes last; allLocations keeps the trimmed non-empty strings joined by "; "; when
    // allLocations is not an array the result is still just Oslo.
    for (const Case& c : std::vector<Case>{
             {{{"text", "A"}, {"descriptionPlain", " Plain\n text "}, {"description", "<p>Html</p>"}},
              "",
              "Plain text"},
             {{{"text", "B"}, {"descriptionPlain", ""}, {"description", "<p>Html <b>only</b></p>"}}, "", "Html only"},
             {{{"text", "C"},
               {"lists", {{{"text", "Needs"}, {"content", "<li>Go</li><li>SQL</li>"}}, "junk", {{"content", 5}}}},
               {"additional", "<p>Closing</p>"}},
              "",
              "Needs Go SQL Closing"},
             {{{"text", "D"},
               {"categories", {{"location", "Berlin"}, {"allLocations", {"Berlin", 4, " Remote ", ""}}}}},
              "Berlin; Remote",
              ""},
             {{{"text", "E"}, {"categories", {{"allLocations", {"Paris", "Lyon"}}}}}, "Paris; Lyon", ""},
             {{{"text", "F"}, {"categories", {{"location", "Oslo"}, {"allLocations", "Oslo"}}}}, "Oslo", ""},
         }) {
        SCOPED_TRACE(c.job.dump());
        // Each case is wrapped as a one-posting array, the shape the postings answer has.
        auto result = read(nlohmann::json::array({c.job}).dump());
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().location, c.location);
        EXPECT_EQ(result->front().description, c.description);
    }
}

} // namespace
} // namespace huntloom::ats
