// Greenhouse board reading on the real board answers: entity-escaped descriptions, locations,
// addresses, and the board's display name.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The slug fills the fmt placeholder; the scripted transport matches the whole address, query
// included, so the connector has to request exactly this.
constexpr const char* Jobs = "https://boards-api.greenhouse.io/v1/boards/{}/jobs?content=true";

std::string jobs_url(std::string_view slug)
{
    return fmt::format(Jobs, slug);
}

// The default slug acme lets the form tests build small bodies without naming a real board.
BoardResult read(const std::string& body, std::string_view slug = "acme")
{
    test::FetchRig rig;
    rig.transport->add(jobs_url(slug), 200, body);
    return greenhouse().api_jobs(*rig.session, slug);
}

TEST(GreenhouseTest, ReadsTheRealBoardWithEscapedDescriptionsAsCleanText)
{
    auto result = read(test::board_answer("greenhouse/jobs_content_true_vercel.json"), "vercel");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    const Posting& first = result->front();
    EXPECT_EQ(first.title, "Account Executive, Commercial");
    EXPECT_EQ(first.url, "https://job-boards.greenhouse.io/vercel/jobs/6136160004");
    EXPECT_EQ(first.location, "Hybrid - London");
    EXPECT_EQ(first.source, "greenhouse");
    EXPECT_THAT(first.description, HasSubstr("About Vercel: Vercel is the agenti"));
    EXPECT_THAT(first.description, HasSubstr("Now we're scaling our products"));
    // Raw tags, their escaped forms, and leftovers of inline styling must all be gone after
    // cleaning.
    for (const char* markup : {"<", "&lt;", "&quot;", "&#39;", "span", "data-sheets-root"}) {
        EXPECT_THAT(first.description, Not(HasSubstr(markup)));
    }
    EXPECT_EQ(result->back().title, "Account Executive, Majors");
}

TEST(GreenhouseTest, DoublyEscapedEntitiesLeaveNoTraceAndRemoteIsKept)
{
    auto result = read(test::board_answer("greenhouse/jobs_content_true_camus_remote_meta.json"), "camus");
    ASSERT_TRUE(result);
    ASSERT_THAT(
        test::titles(result), ElementsAre("Infrastructure Software Engineer", "Machine Learning Software Engineer"));
    for (const Posting& posting : *result) {
        EXPECT_EQ(posting.location, "Remote");
        // Posting addresses that point off the board site are passed through as given.
        EXPECT_THAT(posting.url, HasSubstr("https://www.camus.energy/careers/job-openings?gh_jid="));
        // Doubly escaped non-breaking spaces must be decoded completely, leaving neither the
        // entity name nor a stray ampersand.
        EXPECT_THAT(posting.description, Not(HasSubstr("nbsp")));
        EXPECT_THAT(posting.description, Not(HasSubstr("&")));
        EXPECT_THAT(posting.description, HasSubstr("$180,000 - $230,000 annually"));
    }
    EXPECT_THAT(result->front().description, HasSubstr("Overview Camus Camus Energy builds software"));
}

TEST(GreenhouseTest, DescriptionForms)
{
    struct Case
    {
        std::string content;
        std::string description;
    };
    // Worked cases: single escaping is decoded and then the tags are stripped; double escaping is
    // decoded until no entity is left, so the chained amp ends as one ampersand; runs of
    // whitespace collapse and the ends are trimmed; a decoded less-than sign that opens no tag is
    // kept; empty input stays empty.
    for (const Case& c : std::vector<Case>{
             {"&lt;p&gt;Build &lt;b&gt;things&lt;/b&gt;&lt;/p&gt;", "Build things"},
             {"&amp;lt;p&amp;gt;Twice &amp;amp;amp; escaped&amp;lt;/p&amp;gt;", "Twice & escaped"},
             {"<p>Plain <em>markup</em></p>", "Plain markup"},
             {"No markup at all,\n  just  text", "No markup at all, just text"},
             {"Pay &lt; 100k", "Pay < 100k"},
             {"", ""},
         }) {
        SCOPED_TRACE(c.content);
        // This is the smallest board body: a jobs array holding one posting.
        nlohmann::json body = {{"jobs", {{{"title", "T"}, {"content", c.content}}}}};
        auto result = read(body.dump());
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().description, c.description);
    }
}

TEST(GreenhouseTest, BoardNameIsTheTrimmedNameOrNothing)
{
    struct Case
    {
        int status;
        std::string body;
        std::optional<std::string> name;
    };
    // Only a string name that is non-empty after trimming counts; a blank name, a non-string name,
    // a non-object body, an unparsable body and every error status give nothing.
    for (const Case& c : std::vector<Case>{
             {200, R"({"name":"  Vercel ","content":"<p>x</p>"})", "Vercel"},
             {200, R"({"name":"   "})", std::nullopt},
             {200, R"({"name":7})", std::nullopt},
             {200, R"(["Vercel"])", std::nullopt},
             {200, "not json", std::nullopt},
             {404, "", std::nullopt},
             {503, "busy", std::nullopt},
             {429, "slow down", std::nullopt},
         }) {
        SCOPED_TRACE(c.body);
        test::FetchRig rig;
        rig.transport->add("https://boards-api.greenhouse.io/v1/boards/vercel", c.status, c.body);
        std::optional<std::string> name;
        // board_name must not throw even for 429 and 503, unlike jobvite's api_jobs, which raises
        // a transient error for those statuses.
        EXPECT_NO_THROW(name = greenhouse().board_name(*rig.session, "vercel"));
        EXPECT_EQ(name, c.name);
    }
}

} // namespace
} // namespace huntloom::ats
