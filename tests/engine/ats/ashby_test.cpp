// Ashby board reading on the real job-board answer, and the slug's way through the request.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::HasSubstr;

// FetchRig's fake transport answers the registered address with a stored copy of a real board
// answer.
TEST(AshbyTest, ReadsTheRealBoardKeepingRemoteWithItsReach)
{
    test::FetchRig rig;
    rig.transport->add(
        "https://api.ashbyhq.com/posting-api/job-board/linear", 200, test::board_answer("ashby/job_board_linear.json"));
    auto result = ashby().api_jobs(*rig.session, "linear");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    const Posting& europe = result->at(0);
    EXPECT_EQ(europe.title, "Senior / Staff Fullstack Engineer");
    EXPECT_EQ(europe.url, "https://jobs.ashbyhq.com/linear/d3bc1ced-3ce4-4086-a050-555055dbb1ff");
    // The answer says "Europe" and, separately, that the job is remote.
    EXPECT_EQ(europe.location, "Remote (Europe)");
    // The second posting gets the same remote prefix for its own region.
    EXPECT_EQ(result->at(1).location, "Remote (North America)");
    EXPECT_THAT(europe.description, HasSubstr("At Linear, we're building the product development system"));
    // Each posting names the connector that produced it.
    EXPECT_EQ(europe.source, "ashby");
}

// Each case is a board with one job, so the fields in a case show which source wins.
TEST(AshbyTest, FieldFallbacks)
{
    struct Case
    {
        nlohmann::json job;
        std::string url;
        std::string location;
        std::string description;
    };
    // Traced: jobUrl wins over applyUrl, and applyUrl is the fallback; location wins over
    // locationName. With no location at all, workplaceType "Remote" becomes the location. A
    // location that already reads "Remote - US" is kept as is. Hybrid with isRemote false keeps
    // "NYC". descriptionPlain wins over descriptionHtml, and HTML is reduced to its text.
    for (const Case& c : std::vector<Case>{
             {{{"title", "A"}, {"applyUrl", "https://x/apply"}, {"locationName", "Austin, TX"}},
              "https://x/apply",
              "Austin, TX",
              ""},
             {{{"title", "B"},
               {"jobUrl", "https://x/job"},
               {"applyUrl", "https://x/apply"},
               {"location", "Paris"},
               {"locationName", "Lyon"},
               {"descriptionHtml", "<p>Rich <i>text</i></p>"}},
              "https://x/job",
              "Paris",
              "Rich text"},
             {{{"title", "C"}, {"workplaceType", "Remote"}}, "", "Remote", ""},
             {{{"title", "D"}, {"isRemote", true}, {"location", "Remote - US"}}, "", "Remote - US", ""},
             {{{"title", "E"},
               {"isRemote", false},
               {"workplaceType", "Hybrid"},
               {"location", "NYC"},
               {"descriptionPlain", "Plain"},
               {"descriptionHtml", "<p>Html</p>"}},
              "",
              "NYC",
              "Plain"},
         }) {
        // The dumped job names the failing case in the test output.
        SCOPED_TRACE(c.job.dump());
        test::FetchRig rig;
        // A fresh rig per case, so no answer registered for one case serves another.
        rig.transport->add(
            "https://api.ashbyhq.com/posting-api/job-board/acme", 200, nlohmann::json{{"jobs", {c.job}}}.dump());
        auto result = ashby().api_jobs(*rig.session, "acme");
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().url, c.url);
        EXPECT_EQ(result->front().location, c.location);
        EXPECT_EQ(result->front().description, c.description);
    }
}

TEST(AshbyTest, ASlugFromAnAddressIsEncodedWholeInTheRequest)
{
    // The slug is percent-decoded and lowercased, and the query string is dropped; the decoded
    // slash stays inside the slug.
    auto slug = ashby().slug_from_url("https://jobs.ashbyhq.com/Acme%20Labs%2FEU?utm=1");
    ASSERT_EQ(slug, "acme labs/eu");
    test::FetchRig rig;
    // Encoded again whole, the space becomes %20 and the slash %2F, so the slug stays one path
    // segment.
    rig.transport->add("https://api.ashbyhq.com/posting-api/job-board/acme%20labs%2Feu", 200, R"({"jobs":[]})");
    auto result = ashby().api_jobs(*rig.session, *slug);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    // Exactly one request went out, to the encoded address.
    ASSERT_EQ(rig.transport->requests().size(), 1U);
    EXPECT_EQ(
        rig.transport->requests()[0].request.url, "https://api.ashbyhq.com/posting-api/job-board/acme%20labs%2Feu");
}

} // namespace
} // namespace huntloom::ats
