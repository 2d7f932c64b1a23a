// Rippling board reading on the real board answer, one posting per job however many places it is
// listed under, and the answers that are no board.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;

// Board address template for Rippling; fmt::format puts the slug where {} is, so "acme" becomes
// .../board/acme/jobs.
constexpr const char* Board = "https://api.rippling.com/platform/api/ats/v1/board/{}/jobs";

// Each call builds a fresh FetchRig holding a single 200 answer at the slug's board address, so no
// answer carries over from one test to the next. It then runs the Rippling connector against that
// rig.
BoardResult read(std::string_view slug, const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add(fmt::format(Board, slug), 200, body);
    return rippling().api_jobs(*rig.session, slug);
}

TEST(RipplingTest, ReadsTheRealBoard)
{
    auto result = read("portside", test::board_answer("rippling/board_jobs_v1_portside.json"));
    ASSERT_TRUE(result);
    ASSERT_THAT(
        test::titles(result),
        ElementsAre(
            "Product Marketing Manager",
            "Sales Executive",
            "Senior Salesforce Software Engineer",
            "Strategic Sales Executive"));
    // Index 2 is the engineer in the title order asserted just above.
    const Posting& engineer = result->at(2);
    EXPECT_EQ(engineer.url, "https://ats.rippling.com/portside/jobs/6830240a-8bcc-40f9-9067-2b287a12dc71");
    EXPECT_EQ(engineer.location, "Canada");
    EXPECT_EQ(result->at(0).location, "Remote (United States)");
    EXPECT_EQ(engineer.source, "rippling");
    // This answer yields postings with an empty description string.
    EXPECT_EQ(engineer.description, "");
}

TEST(RipplingTest, AJobListedOncePerPlaceBecomesOnePostingWithEveryPlace)
{
    auto result = read("acme", test::own_fixture("rippling/board_jobs_v1_repeated_per_location.json"));
    ASSERT_TRUE(result);
    // The fixture lists one job several times, once for each place, and the titles still come out
    // one per job.
    ASSERT_THAT(test::titles(result), ElementsAre("Business Operations Manager", "Account Executive", "Designer"));
    // The places of one job are joined with "; " into a single location.
    EXPECT_EQ(result->at(0).location, "San Francisco, CA; New York, NY");
    EXPECT_EQ(result->at(0).url, "https://ats.rippling.com/acme/jobs/84d388b6-7656-434c-8862-0312eb6b97ac");
    EXPECT_EQ(result->at(0).description, "Run the business operations.");
    EXPECT_EQ(result->at(1).location, "Remote (United States)") << "a place repeated is named once";
    EXPECT_EQ(result->at(2).location, "Austin, TX");
}

TEST(RipplingTest, ItemsThatCannotBeReadMeanNoBoard)
{
    // None of these items can be read: one has no name, one has a blank name, one has a number for
    // a name, and one is not an object. The answer as a whole is then nullopt, meaning no board.
    EXPECT_EQ(read("acme", R"([{"uuid":"1"},{"name":"  "},{"name":5},3])"), std::nullopt);
    // An empty array is different: it is a real board with zero postings.
    auto empty = read("acme", "[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

} // namespace
} // namespace huntloom::ats
