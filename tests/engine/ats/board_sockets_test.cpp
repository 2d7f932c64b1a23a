// Every board connector end to end: real board answers served over TLS under the services' real
// host names by the local fake boards, read through the libcurl session.

#include "board_test_support.h"
#include "engine/ats/connectors.h"
#include "engine/fetch/curl_transport.h"

#include <gmock/gmock.h>

#include <memory>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A libcurl session whose waits go to a fake clock.
struct LiveRig
{
    test::FakeClock clock;
    test::FixedRandom random;
    // The members are built in declaration order, so clock and random already exist when gates and
    // session take their addresses; the gate registry reads the same fake clock, so gate waits
    // advance fake time rather than sleeping.
    fetch::GateRegistry gates{clock};
    // The session owns a real libcurl transport, so requests travel over actual sockets to the
    // fake boards; the Services bundle points at this rig's own members and is valid only while
    // the rig lives.
    fetch::Session session{std::make_unique<fetch::CurlTransport>(), fetch::Session::Services{&clock, &random, &gates}};
};

// One set of fake boards is shared by the whole suite, and each test gets a fresh LiveRig, because
// gtest builds a new fixture object per test, so fake time and session state do not carry over
// between tests.
class BoardSocketsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The boards are started once per suite under these host names; the list covers every host
        // that a test below serves or scripts, including the host used as the redirect target in
        // the last test.
        boards_ = new test::FakeBoards({
            "boards-api.greenhouse.io",
            "api.lever.co",
            "api.ashbyhq.com",
            "api.smartrecruiters.com",
            "apply.workable.com",
            "breezy.breezy.hr",
            "api.rippling.com",
            "acme.applytojob.com",
            "jobs.jobvite.com",
        });
    }
    static void TearDownTestSuite()
    {
        // This runs only after every test of the suite; resetting to null leaves no dangling
        // pointer if the suite is set up again, as happens in repeated runs.
        delete boards_;
        boards_ = nullptr;
    }

    void SetUp() override
    {
#ifndef HUNTLOOM_TEST_HOOKS
        // GTEST_SKIP returns from SetUp, so the readiness check below is not reached and the test
        // body does not run.
        GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
        // An ASSERT in SetUp stops the test before its body, so a listener that failed to start
        // shows up as this one message rather than as a string of fetch errors.
        ASSERT_TRUE(boards_->ready()) << "the fake boards did not start";
    }

    // Keeps the entries of the shared request log that went to one host, in the log's own order,
    // and copies each one so the result stays fixed if more requests are logged later.
    [[nodiscard]] std::vector<fakeboards::LoggedRequest> requests_to(const std::string& host) const
    {
        std::vector<fakeboards::LoggedRequest> out;
        for (auto& request : boards_->requests()) {
            if (request.host == host) {
                out.push_back(request);
            }
        }
        return out;
    }

    // This raw pointer is owned by the suite setup and teardown above; it is static so every test
    // talks to the same running boards.
    static test::FakeBoards* boards_;
    LiveRig rig;
};

test::FakeBoards* BoardSocketsTest::boards_ = nullptr;

TEST_F(BoardSocketsTest, Greenhouse)
{
    // The jobs answer comes from a recorded fixture, while the board's own page is scripted with a
    // single 200 reply, which is what board_name reads below.
    boards_->serve("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
    boards_->script("boards-api.greenhouse.io", "/v1/boards/vercel", {fakeboards::reply(200, R"({"name":"Vercel"})")});
    auto result = greenhouse().api_jobs(rig.session, "vercel");
    ASSERT_TRUE(result);
    EXPECT_THAT(test::titles(result), ElementsAre("Account Executive, Commercial", "Account Executive, Majors"));
    // The recorded descriptions carry entity-escaped markup; none of it may survive the round trip
    // through the real transport.
    EXPECT_THAT(result->front().description, Not(HasSubstr("&lt;")));
    EXPECT_EQ(greenhouse().board_name(rig.session, "vercel"), "Vercel");
    auto seen = requests_to("boards-api.greenhouse.io");
    ASSERT_FALSE(seen.empty());
    // api_jobs runs before board_name, so front() is the jobs request, and its query and Accept
    // header are the ones checked.
    EXPECT_EQ(seen.front().query, "content=true");
    EXPECT_EQ(fetch::find_header(seen.front().headers, "Accept"), "application/json");
}

TEST_F(BoardSocketsTest, Lever)
{
    boards_->serve("api.lever.co", "/v0/postings/spotify", "lever/postings_mode_json_spotify.json");
    auto result = lever().api_jobs(rig.session, "spotify");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    EXPECT_EQ(result->front().url, "https://jobs.lever.co/spotify/2193db3f-77c5-43b8-b030-8f92c9882bf1");
    // The path is served without a query, so checking the latest request to this host shows that
    // the connector itself appends mode=json.
    EXPECT_EQ(requests_to("api.lever.co").back().query, "mode=json");
}

TEST_F(BoardSocketsTest, Ashby)
{
    boards_->serve("api.ashbyhq.com", "/posting-api/job-board/linear", "ashby/job_board_linear.json");
    auto result = ashby().api_jobs(rig.session, "linear");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    EXPECT_EQ(result->front().location, "Remote (Europe)");
}

TEST_F(BoardSocketsTest, SmartRecruitersWalksThePages)
{
    // Served paths include the query, so each page is registered on its own: offset 0 returns the
    // postings and offset 100 returns an empty page.
    const std::string base = "/v1/companies/Ubisoft2/postings?limit=100&offset=";
    boards_->serve("api.smartrecruiters.com", base + "0", "smartrecruiters/postings_ubisoft_limit2.json");
    boards_->serve("api.smartrecruiters.com", base + "100", "smartrecruiters/postings_unknown_company_empty.json");
    auto result = smartrecruiters().api_jobs(rig.session, "Ubisoft2");
    ASSERT_TRUE(result);
    EXPECT_THAT(
        test::titles(result),
        ElementsAre("Spécialiste Fiabilité outils et infrastructures - TGQF", "CRM Webmarketing Assistant"));
    auto seen = requests_to("api.smartrecruiters.com");
    // Exactly two requests are made: the empty second page ends the walk, so no request for offset
    // 200 ever goes out, and the step of 100 matches the limit.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].query, "limit=100&offset=100");
}

TEST_F(BoardSocketsTest, Workable)
{
    boards_->serve(
        "apply.workable.com", "/api/v1/widget/accounts/vortexa", "workable/widget_details_true_vortexa.json");
    auto result = workable().api_jobs(rig.session, "vortexa");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 3U);
    // at(1) checks that postings keep the answer's order, and that the second one carries its
    // three-part location as given.
    EXPECT_EQ(result->at(1).location, "London, England, United Kingdom");
}

TEST_F(BoardSocketsTest, Breezy)
{
    // The board key becomes the subdomain, so the slug breezy is served from its own host at
    // /json.
    boards_->serve("breezy.breezy.hr", "/json", "breezy/json_board_breezy.json");
    auto result = breezy().api_jobs(rig.session, "breezy");
    ASSERT_TRUE(result);
    EXPECT_THAT(test::titles(result), ElementsAre("Employee #12", "Open Position"));
}

TEST_F(BoardSocketsTest, Rippling)
{
    boards_->serve(
        "api.rippling.com", "/platform/api/ats/v1/board/portside/jobs", "rippling/board_jobs_v1_portside.json");
    auto result = rippling().api_jobs(rig.session, "portside");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 4U);
    EXPECT_EQ(result->front().location, "Remote (United States)");
}

TEST_F(BoardSocketsTest, JazzHr)
{
    // No recorded capture exists for this system, so the page comes from the project's own fixture
    // path instead of a name relative to the shared fixtures folder.
    boards_->serve("acme.applytojob.com", "/apply", test::own_fixture_path("jazzhr/apply_list_board.html"));
    auto result = jazzhr().api_jobs(rig.session, "acme");
    ASSERT_TRUE(result);
    EXPECT_THAT(
        test::titles(result), ElementsAre("Senior Robotics Engineer", "Field Service Technician", "Office Manager"));
}

TEST_F(BoardSocketsTest, JobviteFollowsTheBoardAndRefusesARetiredOne)
{
    boards_->serve("jobs.jobvite.com", "/resolver/search", "jobvite/jobs_resolver_anchor_rows.html");
    auto result = jobvite().api_jobs(rig.session, "resolver");
    ASSERT_TRUE(result);
    // Every one of the twelve rows on the recorded page is read over the socket.
    EXPECT_EQ(result->size(), 12U);

    // A retired tenant is redirected off the board host.
    boards_->script(
        "jobs.jobvite.com",
        "/gone/search",
        {fakeboards::reply(302, "", {{"Location", "https://api.lever.co/elsewhere"}})});
    // The redirect target answers 200 with an ordinary page, so the nullopt below comes from
    // leaving the board host and not from a failed fetch.
    boards_->script("api.lever.co", "/elsewhere", {fakeboards::reply(200, "<html><body>Welcome</body></html>")});
    // The transport follows the 302 to the other host, and the connector then reports no board
    // rather than an empty list.
    EXPECT_EQ(jobvite().api_jobs(rig.session, "gone"), std::nullopt);
}

} // namespace
} // namespace huntloom::ats
