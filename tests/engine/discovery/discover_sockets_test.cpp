// Discovery end to end over TLS: real board answers and a careers page served by the local fake
// boards under the real host names, read through the libcurl session.

#include "discovery_test_support.h"
#include "engine/discovery/confirmed_cache.h"
#include "engine/fetch/curl_transport.h"
#include "support/scoped_env.h"
#include "support/test_db.h"

#include <gmock/gmock.h>

namespace huntloom::discovery {
namespace {

// Runs discover through the real libcurl transport against a local fake board server that answers
// under the real host names, so requests cross TLS end to end. LiveRig wires the curl transport to
// a fake clock, a fixed random source and a gate registry built on that clock. The fixture starts
// one FakeBoards server for the whole suite, and each test serves a fixture file or scripts
// replies for the paths it needs before calling discover. Every test is skipped unless the build
// defines HUNTLOOM_TEST_HOOKS.
struct LiveRig
{
    test::FakeClock clock;
    test::FixedRandom random;
    fetch::GateRegistry gates{clock};
    fetch::Session session{std::make_unique<fetch::CurlTransport>(), fetch::Session::Services{&clock, &random, &gates}};
};

class DiscoverSocketsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One server covers every host the tests reach; a test that contacts another host needs it
        // added to this list.
        boards_ = new test::FakeBoards({"boards-api.greenhouse.io", "api.lever.co", "jobs.lever.co", "www.acme.com"});
    }
    static void TearDownTestSuite()
    {
        delete boards_;
        boards_ = nullptr;
    }

    void SetUp() override
    {
#ifndef HUNTLOOM_TEST_HOOKS
        // GTEST_SKIP returns from SetUp, so in builds without the hooks the readiness check below
        // never runs.
        GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
        ASSERT_TRUE(boards_->ready()) << "the fake boards did not start";
    }

    static test::FakeBoards* boards_;
    LiveRig rig;
    // Clears the browser switch for each test.
    test::ScopedEnv browser{"HUNTLOOM_HARVEST_NO_BROWSER", std::nullopt};
};

test::FakeBoards* DiscoverSocketsTest::boards_ = nullptr;

TEST_F(DiscoverSocketsTest, NameOnlyCompanyIsFoundOnItsGreenhouseBoard)
{
    boards_->serve("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
    boards_->script("boards-api.greenhouse.io", "/v1/boards/vercel", {fakeboards::reply(200, R"({"name":"Vercel"})")});
    DiscoveryResult result = discover(rig.session, "Vercel", {.capture_name = true});
    EXPECT_EQ(result.url_status, "confident");
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.career_url, "https://boards.greenhouse.io/vercel");
    EXPECT_EQ(result.display_name, "Vercel");
    EXPECT_THAT(
        test::titles(result.postings),
        ::testing::ElementsAre("Account Executive, Commercial", "Account Executive, Majors"));
}

TEST_F(DiscoverSocketsTest, CareersPageEmbeddingALeverBoardResolvesToTheBoard)
{
    boards_->script(
        "www.acme.com",
        "/careers",
        {fakeboards::reply(
            200,
            R"(<html><body><h1>Join us</h1><iframe src="https://jobs.lever.co/spotify?embed=1"></iframe></body></html>)",
            {{"Content-Type", "text/html; charset=utf-8"}})});
    boards_->serve("api.lever.co", "/v0/postings/spotify", "lever/postings_mode_json_spotify.json");
    DiscoveryResult result = discover(rig.session, "Acme", {.career_url = "https://www.acme.com/careers"});
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.ats_source, "lever");
    EXPECT_EQ(result.career_url, "https://jobs.lever.co/spotify");
    EXPECT_EQ(result.postings.size(), 2U);
}

TEST_F(DiscoverSocketsTest, BoardVerdictsOverTheWire)
{
    const std::string board = "https://boards.greenhouse.io/";
    boards_->script("boards-api.greenhouse.io", "/v1/boards/missing/jobs", {fakeboards::reply(404, "{}")});
    // A 404 from a known board's API gives needs_review with ats_unreadable, not not_found.
    DiscoveryResult result = discover(rig.session, "Missing", {.career_url = board + "missing"});
    EXPECT_EQ(result.url_status, "needs_review");
    EXPECT_EQ(result.verification_code, "ats_unreadable");

    // A rate-limited board of a user-pinned company stays temporary and leaves its row alone.
    db::Connection conn = test::migrated_db();
    // A user-origin row pins the company; the 429 must still come back transient, and the row must
    // stay exactly as it was stored.
    ASSERT_TRUE(cache_confirmed("limited", board + "limited", "greenhouse", "user", conn));
    boards_->script(
        "boards-api.greenhouse.io", "/v1/boards/limited/jobs", {fakeboards::reply(429, "", {{"Retry-After", "1"}})});
    result = discover(rig.session, "Limited", {.normalized_name = "limited", .cache_connection = &conn});
    EXPECT_EQ(result.url_status, "unreadable");
    EXPECT_EQ(result.verification_code, "transient_rate_limited");
    EXPECT_EQ(cached_confirmed("limited", conn), (ConfirmedUrl{board + "limited", "greenhouse", "user"}));
}

} // namespace
} // namespace huntloom::discovery
