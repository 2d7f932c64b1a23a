// The fetcher through real sockets and TLS, against the local fake boards under real host names.

#include "engine/fetch/curl_transport.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/tunables.h"
#include "engine/html/document.h"
#include "fake_boards.h"
#include "fetch_test_support.h"
#include "support/loopback_listener.h"
#include "util/json.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace huntloom::fetch {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

// The boards are started under these names below, and scripts and the request log are keyed by
// host, so each name used in a test must be one of them.
constexpr const char* Greenhouse = "boards-api.greenhouse.io";
constexpr const char* Lever = "api.lever.co";
constexpr const char* Jobvite = "jobs.jobvite.com";

// A session over libcurl whose waits go to a fake clock.
struct LiveRig
{
    test::FakeClock clock;
    test::FixedRandom random;
    GateRegistry gates{clock};
    // Waits go to the fake clock and are recorded rather than slept, and the fixed random source
    // keeps back-off jitter the same on every run.
    Session session{std::make_unique<CurlTransport>(), Session::Services{&clock, &random, &gates}};

    [[nodiscard]] std::vector<double> sleeps() const
    {
        std::vector<double> out;
        // Clock durations are converted to seconds as doubles so the tests can compare them with
        // DoubleNear.
        for (auto d : clock.sleeps()) {
            out.push_back(std::chrono::duration<double>(d).count());
        }
        return out;
    }
};

class FakeBoardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef HUNTLOOM_TEST_HOOKS
        GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
        // Each test gets its own FakeBoards, so scripts and request logs do not carry over between
        // tests.
        ASSERT_TRUE(boards.ready()) << "the fake boards did not start";
    }

    test::FakeBoards boards{{Greenhouse, Lever, Jobvite}};
};

TEST_F(FakeBoardsTest, FetchJsonReadsARealBoardAnswerOverTls)
{
    // The route is matched on host and path only: the query string in the fetched URL still
    // reaches this fixture.
    boards.serve(Greenhouse, "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
    LiveRig rig;
    auto document = fetch_json(rig.session, "https://boards-api.greenhouse.io/v1/boards/vercel/jobs?content=true");
    ASSERT_TRUE(document);

    std::ifstream file(test::FakeBoards::fixtures() / "greenhouse/jobs_content_true_vercel.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The document must equal the parsed fixture, so the body arrives unchanged through TLS.
    EXPECT_EQ(*document, util::parse_json(text).value());
    ASSERT_TRUE((*document)["jobs"].is_array());
    EXPECT_FALSE((*document)["jobs"].empty());

    auto requests = boards.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].host, Greenhouse);
    EXPECT_EQ(requests[0].path, "/v1/boards/vercel/jobs");
    EXPECT_EQ(requests[0].query, "content=true");
    EXPECT_EQ(find_header(requests[0].headers, "Accept"), "application/json");
    // A first-try 200 causes no wait at all.
    EXPECT_TRUE(rig.sleeps().empty());
}

TEST_F(FakeBoardsTest, RateLimitWaitsTheRetryAfterOnTheFakeClock)
{
    fakeboards::Answer limited = fakeboards::reply(429, "{}", {{"Retry-After", "1"}});
    fakeboards::Answer limited_longer = fakeboards::reply(429, "{}", {{"Retry-After", "7"}});
    fakeboards::Answer ok = fakeboards::reply(200, R"({"jobs":[]})");
    // Scripted answers are served in order, one per request.
    boards.script(Greenhouse, "/v1/boards/acme/jobs", {limited, limited_longer, ok});
    LiveRig rig;
    auto document = fetch_json(rig.session, "https://boards-api.greenhouse.io/v1/boards/acme/jobs");
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["jobs"], nlohmann::json::array());
    // 1 s is shorter than the back-off (1.5 + 0.5 s); 7 s is longer than the next (3 + 0.5 s).
    EXPECT_THAT(rig.sleeps(), ElementsAre(DoubleNear(2.0, 1e-9), DoubleNear(7.0, 1e-9)));
    EXPECT_EQ(boards.requests().size(), 3U);
    // After the 429s the gate for this host reports one request at a time and one second between
    // requests.
    auto state = rig.gates.host_gate("https://boards-api.greenhouse.io/")->state();
    EXPECT_EQ(state.nominal_cap, 1) << "a shared API host";
    EXPECT_DOUBLE_EQ(state.nominal_spacing, 1.0);
}

TEST_F(FakeBoardsTest, PersistentServerErrorsRaiseAfterTwoRetries)
{
    // A single scripted answer keeps being served: all three requests get 503.
    boards.script(Lever, "/v0/postings/acme", {fakeboards::reply(503, "busy")});
    LiveRig rig;
    // After its retries run out, fetch_json throws TransientFetchError carrying the kind and
    // status instead of returning nullopt.
    try {
        (void)fetch_json(rig.session, "https://api.lever.co/v0/postings/acme?mode=json");
        FAIL() << "expected a transient failure";
    } catch (const TransientFetchError& error) {
        EXPECT_EQ(error.kind(), "server_error");
        EXPECT_EQ(error.status(), 503);
    }
    EXPECT_EQ(boards.requests().size(), 3U);
    // Three requests means the first try and two retries; the wait doubles from 1.5 s to 3 s.
    EXPECT_THAT(rig.sleeps(), ElementsAre(DoubleNear(1.5, 1e-9), DoubleNear(3.0, 1e-9)));
}

TEST_F(FakeBoardsTest, HtmlPagesRedirectsAndValidators)
{
    fakeboards::Answer moved = fakeboards::reply(302, "", {{"Location", "/agscareer/search"}});
    boards.script(Jobvite, "/agscareer", {moved});
    fakeboards::Answer page;
    page.file = "jobvite/jobs_resolver_anchor_rows.html";
    page.headers = {{"ETag", "\"abc\""}};
    boards.script(Jobvite, "/agscareer/search", {page});
    LiveRig rig;
    // The relative Location is resolved against the board host; final_url, the ETag and the parsed
    // document all come from the page after the redirect.
    FetchResult result = fetch_html(rig.session, "https://jobs.jobvite.com/agscareer");
    EXPECT_TRUE(result.ok) << result.error_type << ": " << result.error_message;
    EXPECT_EQ(result.final_url, "https://jobs.jobvite.com/agscareer/search");
    EXPECT_EQ(result.etag, "\"abc\"");
    ASSERT_TRUE(result.soup);
    EXPECT_FALSE(result.soup->select("td.jv-job-list-name a").empty());
}

TEST_F(FakeBoardsTest, CredentialedCallsRefuseARedirectToAnotherHost)
{
    fakeboards::Answer away = fakeboards::reply(302, "", {{"Location", "https://api.lever.co/steal"}});
    boards.script(Greenhouse, "/v1/private", {away});
    boards.script(Lever, "/steal", {fakeboards::reply(200, "{}")});
    LiveRig rig;
    JsonRequest request;
    request.headers = {{"Authorization-Key", "secret"}};
    request.same_host_redirects_only = true;
    // With same_host_redirects_only a redirect to another host yields nullopt.
    EXPECT_EQ(fetch_json(rig.session, "https://boards-api.greenhouse.io/v1/private", request), std::nullopt);
    for (const auto& seen : boards.requests()) {
        EXPECT_NE(seen.host, Lever) << "the credential header must never reach another host";
    }

    // Without the option the redirect is followed, but an Authorization header is dropped.
    JsonRequest plain;
    plain.headers = {{"Authorization", "Bearer t"}};
    EXPECT_TRUE(fetch_json(rig.session, "https://boards-api.greenhouse.io/v1/private", plain));
    // The last logged request is the redirected one, made without the Authorization header.
    auto last = boards.requests().back();
    EXPECT_EQ(last.host, Lever);
    EXPECT_EQ(find_header(last.headers, "Authorization"), std::nullopt);
}

TEST_F(FakeBoardsTest, CookiesLiveForTheSession)
{
    boards.script(Jobvite, "/login", {fakeboards::reply(200, "<p>hi</p>", {{"Set-Cookie", "sid=abc; Path=/"}})});
    boards.script(Jobvite, "/next", {fakeboards::reply(200, "<p>again</p>")});
    LiveRig rig;
    EXPECT_TRUE(fetch_html(rig.session, "https://jobs.jobvite.com/login").ok);
    EXPECT_TRUE(fetch_html(rig.session, "https://jobs.jobvite.com/next").ok);
    LiveRig other;
    EXPECT_TRUE(fetch_html(other.session, "https://jobs.jobvite.com/next").ok);
    auto requests = boards.requests();
    ASSERT_EQ(requests.size(), 3U);
    // The cookie set by the first answer is sent on the second request of the same session.
    EXPECT_EQ(find_header(requests[1].headers, "Cookie"), "sid=abc");
    EXPECT_EQ(find_header(requests[2].headers, "Cookie"), std::nullopt) << "another session has its own jar";
}

TEST_F(FakeBoardsTest, RoutesFromAFileAndTheRequestLog)
{
    // The process id keeps parallel test processes from sharing one directory. The directory is
    // removed right after load_routes, so routes are read at load time.
    auto dir = std::filesystem::temp_directory_path() / ("hl_routes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "routes.json") << R"([{"host": "api.lever.co", "target": "/v0/postings/spotify",
        "answers": [{"status": 503, "headers": {"Retry-After": "9"}},
                    {"file": "lever/postings_mode_json_spotify.json"}]}])";
    boards.server().load_routes(dir / "routes.json");
    std::filesystem::remove_all(dir);

    LiveRig rig;
    auto document = fetch_json(rig.session, "https://api.lever.co/v0/postings/spotify?mode=json");
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->is_array());
    EXPECT_FALSE(document->empty());
    // Retry-After 9 is ignored here: a 503 waits only the 1.5 s back-off before the second
    // request.
    EXPECT_THAT(rig.sleeps(), ElementsAre(DoubleNear(1.5, 1e-9))) << "a 503 retries on the back-off, not Retry-After";
    EXPECT_EQ(boards.requests().size(), 2U);
}

TEST_F(FakeBoardsTest, TlsVerificationStaysOn)
{
    const char* ca = std::getenv("HUNTLOOM_TEST_CA_FILE");
    std::string saved = ca != nullptr ? ca : "";
    // The variable is unset only while LiveRig is built, so its CurlTransport is created without
    // the test CA and cannot verify the fake boards' certificate. The saved value is put back
    // straight after.
    unsetenv("HUNTLOOM_TEST_CA_FILE");
    LiveRig rig; // its transport trusts only the system's CAs
    setenv("HUNTLOOM_TEST_CA_FILE", saved.c_str(), 1);
    boards.serve(Greenhouse, "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
    FetchResult result = fetch_html(rig.session, "https://boards-api.greenhouse.io/v1/boards/vercel/jobs");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error_type, "SSLError");
    // The handshake fails before any HTTP request, so the boards log nothing.
    EXPECT_TRUE(boards.requests().empty());
}

// A board or page that sends the fetcher to this machine, directly or by redirect, in any spelling
// of a loopback address, reaches nothing: the check is made on the address about to be dialled.
TEST_F(FakeBoardsTest, NoAnswerOrAddressLeadsToALocalListener)
{
    // The listener records whether anything connects to it, so the test can check that no attempt
    // got through.
    test::LoopbackListener listener;
    const std::string port = std::to_string(listener.port());
    boards.script(
        Greenhouse,
        "/v1/boards/a/jobs",
        {fakeboards::reply(302, "", {{"Location", "http://127.0.0.1:" + port + "/"}})});
    boards.script(
        Lever, "/v0/postings/b", {fakeboards::reply(307, "", {{"Location", "http://localhost:" + port + "/"}})});
    boards.script(
        Jobvite, "/c", {fakeboards::reply(301, "", {{"Location", "http://[::ffff:127.0.0.1]:" + port + "/"}})});
    // Board answers redirect to loopback, and the direct addresses spell loopback as dotted IPv4,
    // a single integer, IPv4-mapped IPv6 and localhost.
    const std::string addresses[] = {
        "https://boards-api.greenhouse.io/v1/boards/a/jobs",
        "https://api.lever.co/v0/postings/b",
        "https://jobs.jobvite.com/c",
        "http://127.0.0.1:" + port + "/",
        "http://2130706433:" + port + "/",
        "http://[::ffff:127.0.0.1]:" + port + "/",
        "http://localhost:" + port + "/",
    };
    LiveRig rig;
    for (const std::string& address : addresses) {
        FetchResult page = fetch_html(rig.session, address);
        EXPECT_FALSE(page.ok) << address;
        // Each refusal reports AddressRefusedKind, is not treated as transient by
        // raise_if_transient, and makes fetch_json return nullopt.
        EXPECT_EQ(page.error_type, AddressRefusedKind) << address;
        EXPECT_NO_THROW(raise_if_transient(page)) << "a refusal is no temporary failure: " << address;
        EXPECT_EQ(fetch_json(rig.session, address), std::nullopt) << address;
    }
    EXPECT_FALSE(listener.reached());
}

TEST_F(FakeBoardsTest, AnAnswerOverTheSizeCapIsNotRead)
{
    // One byte over MaxAnswerBytes plus the brackets is refused, while MaxAnswerBytes - 2 spaces
    // plus the two brackets is exactly MaxAnswerBytes and is accepted, so the cap is inclusive.
    const std::string huge(MaxAnswerBytes + 1, ' ');
    boards.script(Greenhouse, "/v1/boards/huge/jobs", {fakeboards::reply(200, "[" + huge + "]")});
    boards.script(
        Lever, "/v0/postings/fits", {fakeboards::reply(200, "[" + std::string(MaxAnswerBytes - 2, ' ') + "]")});
    LiveRig rig;
    EXPECT_EQ(fetch_json(rig.session, "https://boards-api.greenhouse.io/v1/boards/huge/jobs"), std::nullopt);
    FetchResult page = fetch_html(rig.session, "https://boards-api.greenhouse.io/v1/boards/huge/jobs");
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.error_type, ContentTooLargeKind);
    // The oversized body is not kept in the result.
    EXPECT_TRUE(page.text.empty());
    EXPECT_EQ(fetch_json(rig.session, "https://api.lever.co/v0/postings/fits"), nlohmann::json::array());
}

} // namespace
} // namespace huntloom::fetch
