// Workable board reading on the real widget answers, whose jobs carry their place on the job
// itself (no location object) and mark remote work as telecommuting.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Fetches the account widget with details=true. Each call uses a fresh rig holding one 200 answer.
BoardResult read(std::string_view slug, const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add(
        fmt::format("https://apply.workable.com/api/v1/widget/accounts/{}?details=true", slug), 200, body);
    return workable().api_jobs(*rig.session, slug);
}

TEST(WorkableTest, ReadsTheRealWidgetAnswers)
{
    auto vortexa = read("vortexa", test::board_answer("workable/widget_details_true_vortexa.json"));
    ASSERT_TRUE(vortexa);
    ASSERT_THAT(
        test::titles(vortexa),
        ElementsAre(
            "Associate Data Analyst - Energy and Freight Markets",
            "Head of Demand Generation / AI",
            "Revenue Operations Manager"));
    const Posting& analyst = vortexa->at(0);
    EXPECT_EQ(analyst.url, "https://apply.workable.com/j/FB313AEBAB");
    // Here the city, region and country appear in that order, and a repeated part is kept.
    EXPECT_EQ(analyst.location, "Singapore, Singapore, Singapore");
    EXPECT_EQ(vortexa->at(1).location, "London, England, United Kingdom");
    EXPECT_THAT(analyst.description, HasSubstr("About Vortexa: Vortexa was founded"));
    // The description keeps its text but has its HTML tags stripped.
    EXPECT_THAT(analyst.description, Not(HasSubstr("<")));
    EXPECT_EQ(analyst.source, "workable");

    auto hugging =
        read("huggingface", test::board_answer("workable/widget_details_true_huggingface_one_job_trimmed.json"));
    // This answer holds one job, marked telecommuting while naming a city.
    ASSERT_TRUE(hugging && hugging->size() == 1U);
    EXPECT_EQ(hugging->front().title, "Open-Source Machine Learning Engineer - EMEA Remote");
    EXPECT_EQ(hugging->front().location, "Remote") << "telecommuting, although Paris is named";
    EXPECT_EQ(hugging->front().url, "https://apply.workable.com/j/81B46579FE");
}

TEST(WorkableTest, LocationShapes)
{
    struct Case
    {
        nlohmann::json job;
        std::string location;
    };
    // A location object with workplace "remote" or remote true gives "Remote". A location object
    // with place fields beats the job's top-level city. One with only workplace falls back to the
    // top-level city, state and country. telecommuting true gives "Remote" despite a city. An
    // empty country is dropped, and a lone country stands alone.
    for (const Case& c : std::vector<Case>{
             {{{"location", {{"workplace", "remote"}, {"city", "Athens"}, {"country", "Greece"}}}}, "Remote"},
             {{{"location", {{"remote", true}, {"city", "Athens"}}}}, "Remote"},
             {{{"location", {{"city", "Athens"}, {"region", "Attica"}, {"country", "Greece"}}}, {"city", "Elsewhere"}},
              "Athens, Attica, Greece"},
             {{{"location", {{"workplace", "on_site"}}},
               {"city", "Boston"},
               {"state", "MA"},
               {"country", "United States"}},
              "Boston, MA, United States"},
             {{{"telecommuting", true}, {"city", "Paris"}}, "Remote"},
             {{{"telecommuting", false}, {"city", "Paris"}, {"region", "IDF"}, {"country", ""}}, "Paris, IDF"},
             {{{"country", "Germany"}}, "Germany"},
         }) {
        SCOPED_TRACE(c.job.dump());
        nlohmann::json job = c.job;
        // Every case gets the same title, so only the location differs between cases.
        job["title"] = "T";
        // The job is wrapped in the widget's "jobs" array.
        auto result = read("acme", nlohmann::json{{"jobs", {job}}}.dump());
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().location, c.location);
    }
}

TEST(WorkableTest, TheApplyAddressStandsInForAMissingJobAddress)
{
    // The job has no job address, so its application_url becomes the posting's url.
    auto result = read("acme", R"({"jobs":[{"title":"T","application_url":"https://apply.workable.com/j/X/apply"}]})");
    ASSERT_TRUE(result && result->size() == 1U);
    EXPECT_EQ(result->front().url, "https://apply.workable.com/j/X/apply");
}

} // namespace
} // namespace huntloom::ats
