/*
 * Tests the fetch layer against a scripted fake transport, a fake clock that records sleeps
 * instead of waiting, and randomness pinned to one point of each range. Each test builds its own
 * FetchRig, so host gates, scripted answers and recorded requests never carry over between cases.
 * When an address has used up its scripted answers, its last answer keeps being served, which is
 * how one add() yields seven 429s. The tests pin down retry counts, back-off sleeps and the 429
 * budget. They also check that HTML fetches report failures as results, that JSON fetches raise
 * TransientFetchError or give null, and which headers each attempt sends.
 */
#include "engine/fetch/fetch.h"
#include "engine/fetch/tunables.h"
#include "engine/html/document.h"
#include "fetch_test_support.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <numeric>

namespace huntloom::fetch {
namespace {

using test::FetchRig;
using ::testing::DoubleNear;
using ::testing::ElementsAre;

// The page sits on an ordinary host with the default gate, while the API address's host is one the
// gate registry treats as shared.
const std::string Page = "https://careers.example.com/jobs";
const std::string Api = "https://boards-api.greenhouse.io/v1/boards/acme/jobs?content=true";

// Builds a response with only status, body and headers set; url stays empty unless a test assigns
// it, as the 429 tests do so the delay cools the right host gate.
HttpResponse answer(int status, std::string body = {}, Headers headers = {})
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

// Sums the recorded sleeps so one figure checks a whole back-off schedule.
double total(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

TEST(RetryAfter, OnlyWholeSecondsUpTo300AreUsable)
{
    // Surrounding spaces and leading zeros are accepted, so " 0 " gives 0 and "0120" gives 120;
    // anything else that is not a plain integer in 0..300 gives nullopt, including a date form, an
    // empty value, a missing header and a number too large to fit.
    const std::pair<std::optional<std::string>, std::optional<int>> cases[] = {
        {"120", 120},
        {" 0 ", 0},
        {"300", 300},
        {"0120", 120},
        {"99999999999", std::nullopt},
        {"301", std::nullopt},
        {"3.5", std::nullopt},
        {"-1", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        HttpResponse response = answer(429);
        if (header) {
            response.headers.emplace_back("Retry-After", *header);
        }
        // The header text is streamed on failure so a broken case names itself.
        EXPECT_EQ(retry_after_seconds(&response), expected) << header.value_or("(missing)");
    }
    // A null response is allowed and counts as having no usable header.
    EXPECT_EQ(retry_after_seconds(nullptr), std::nullopt);
}

TEST(Bounded429Delay, WaitsTheAnswerOrARandomTwoToFiveAndCoolsTheHost)
{
    FetchRig rig;
    HttpResponse response = answer(429, {}, {{"Retry-After", "120"}});
    response.url = Page;
    RateLimitBudget budget;
    // The 120 s answer is returned unchanged because it is longer than the first back-off, 2 s at
    // the low end.
    EXPECT_THAT(bounded_429_delay(*rig.session, response, budget), ::testing::Optional(DoubleNear(120, 1e-9)));
    // Each granted delay counts one retry against the budget.
    EXPECT_EQ(budget.retries, 1);
    // The delay also cools the response's host gate: its cap drops to 1 and its next start moves
    // 120 s out, so other requests to that host wait too.
    auto state = rig.gates.host_gate(Page)->state();
    EXPECT_EQ(state.cap, 1);
    EXPECT_NEAR(state.next_start_in, 120, 1e-6);

    // An unusable header waits the random fallback (the low end here), or the back-off when longer.
    test::FetchRig high;
    high.random = test::FixedRandom(1.0);
    response.headers = {{"Retry-After", "3.5"}};
    RateLimitBudget fresh;
    // Fallback 5 s, back-off 1.5 + 1.5 = 3 s: the wait wins.
    EXPECT_THAT(bounded_429_delay(*high.session, response, fresh), ::testing::Optional(DoubleNear(5.0, 1e-9)));
}

TEST(Bounded429Delay, GivesUpPastSixRetriesOrTheBudget)
{
    FetchRig rig;
    HttpResponse response = answer(429, {}, {{"Retry-After", "250"}});
    response.url = Page;

    RateLimitBudget spent{1, 100.0};
    // The budget is 300 s in all, so 100 s already waited leaves 200 s, and a server-requested
    // wait longer than that is refused outright rather than shortened.
    EXPECT_EQ(bounded_429_delay(*rig.session, response, spent), std::nullopt) << "250 s exceeds the 200 s left";

    RateLimitBudget exhausted{6, 10.0};
    response.headers = {{"Retry-After", "1"}};
    // Six retries already taken end it, even with a 1 s answer and budget left.
    EXPECT_EQ(bounded_429_delay(*rig.session, response, exhausted), std::nullopt);

    // The last sleep is cut to what remains of the budget.
    RateLimitBudget almost{2, 299.0};
    // With two retries taken the back-off is 1.5 × 4 + 0.5 = 6.5 s, longer than the 1 s answer, so
    // it is cut to the 1 s left of the 300 s.
    EXPECT_THAT(bounded_429_delay(*rig.session, response, almost), ::testing::Optional(DoubleNear(1.0, 1e-9)));
    // The granted wait is added to waited_seconds, which now equals the whole budget.
    EXPECT_NEAR(almost.waited_seconds, 300.0, 1e-9);
}

TEST(FetchHtml, SevenRateLimitsEndTheFetchWithStatus429)
{
    FetchRig rig;
    rig.transport->add(Page, answer(429, "slow down", {{"Retry-After", "1"}}));
    FetchResult result = fetch_html(*rig.session, Page);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.http_status, 429);
    // One first attempt plus six retries; the seventh 429 comes back as a failed result instead of
    // being retried.
    EXPECT_EQ(rig.transport->count(Page), 7U);
    // Six retries, each the larger of the 1 s answer and the back-off 1.5 × 2^n + 0.5.
    EXPECT_NEAR(total(rig.sleeps()), (2 + 3.5 + 6.5 + 12.5 + 24.5 + 48.5), 1e-6);
}

TEST(FetchJson, SevenRateLimitsRaiseRateLimited)
{
    FetchRig rig;
    rig.transport->add(Api, answer(429));
    try {
        (void)fetch_json(*rig.session, Api);
        FAIL() << "expected a transient failure";
    } catch (const TransientFetchError& error) {
        // The same seven 429s on a JSON fetch raise instead, with kind, status and message all
        // naming the rate limit.
        EXPECT_EQ(error.kind(), "rate_limited");
        EXPECT_EQ(error.status(), 429);
        EXPECT_STREQ(error.what(), "transient fetch failure: rate_limited (429)");
    }
    EXPECT_EQ(rig.transport->count(Api), 7U);
}

TEST(FetchHtml, ServerErrorsRetryTwiceWithBackoff)
{
    FetchRig rig;
    rig.transport->add(Page, 503);
    rig.transport->add(Page, 503);
    rig.transport->add(Page, 200, "<html><body><h1>Jobs</h1></body></html>");
    FetchResult result = fetch_html(*rig.session, Page);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.http_status, 200);
    ASSERT_TRUE(result.soup);
    EXPECT_EQ(result.soup->select_one("h1").text(), "Jobs");
    // Server errors back off 1.5 s and then 3.0 s, doubling each time; unlike the 429 back-off,
    // nothing is added at the low end.
    EXPECT_THAT(rig.sleeps(), ElementsAre(DoubleNear(1.5, 1e-9), DoubleNear(3.0, 1e-9)));

    FetchRig persistent;
    persistent.transport->add(Page, 503, "down");
    // A server error on every attempt stops after three tries, and the result keeps the last
    // status and body.
    FetchResult failed = fetch_html(*persistent.session, Page);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.http_status, 503);
    EXPECT_EQ(failed.text, "down");
    EXPECT_EQ(persistent.transport->count(Page), 3U);
}

TEST(FetchJson, PersistentServerErrorRaisesServerError)
{
    FetchRig rig;
    rig.transport->add(Api, 502);
    try {
        (void)fetch_json(*rig.session, Api);
        FAIL() << "expected a transient failure";
    } catch (const TransientFetchError& error) {
        EXPECT_EQ(error.kind(), "server_error");
        EXPECT_EQ(error.status(), 502);
    }
    // JSON fetches give up after the same three tries, but they raise with kind server_error and
    // the last status.
    EXPECT_EQ(rig.transport->count(Api), 3U);
}

TEST(FetchHtml, ConditionalFetchAnswered304)
{
    FetchRig rig;
    rig.transport->add(
        Page, answer(304, {}, {{"ETag", " \"v2\" "}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}}));
    HtmlRequest request;
    request.headers = {{"If-None-Match", "stale"}};
    request.validators = Validators{"\"v1\"", "Mon, 30 Nov 2026 10:00:00 GMT"};
    FetchResult result = fetch_html(*rig.session, Page, request);
    // A 304 counts as success, with no body and no parsed document, so callers check not_modified
    // rather than text.
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.not_modified);
    EXPECT_EQ(result.http_status, 304);
    EXPECT_EQ(result.text, "");
    EXPECT_FALSE(result.soup);
    EXPECT_EQ(result.etag, "\"v2\"");
    EXPECT_EQ(result.last_modified, "Tue, 01 Dec 2026 10:00:00 GMT");

    const HttpRequest sent = rig.transport->requests().at(0).request;
    EXPECT_EQ(find_header(sent.headers, "If-None-Match"), "\"v1\"") << "validators override extra headers";
    // The stored Last-Modified goes out as If-Modified-Since.
    EXPECT_EQ(find_header(sent.headers, "If-Modified-Since"), "Mon, 30 Nov 2026 10:00:00 GMT");
}

TEST(FetchHtml, TransportFailuresAreReportedNotThrown)
{
    FetchRig rig;
    rig.transport->add_error(Page, TransportFailure::timeout, "ReadTimeout", "Read timed out (after 15000 ms)");
    // Transport failures never throw from fetch_html: the result carries the error type and
    // message, status 0 and no final address, while url keeps the requested one.
    FetchResult result = fetch_html(*rig.session, Page);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.http_status, 0);
    EXPECT_EQ(result.final_url, "");
    EXPECT_EQ(result.url, Page);
    EXPECT_EQ(result.error_type, "ReadTimeout");
    EXPECT_THAT(result.error_message, ::testing::HasSubstr("timed out"));
    // A timeout is retried like a server error, three attempts in all.
    EXPECT_EQ(rig.transport->count(Page), 3U);

    // A refused redirect is not retried.
    FetchRig refused;
    refused.transport->add_error(
        Page, TransportFailure::redirect_refused, "RedirectRefused", "Redirect to another host refused");
    EXPECT_EQ(fetch_html(*refused.session, Page).error_type, "RedirectRefused");
    EXPECT_EQ(refused.transport->count(Page), 1U);
}

TEST(FetchHtml, NotFoundAndRedirectsAreResults)
{
    FetchRig rig;
    HttpResponse moved = answer(200, "<p>x</p>");
    moved.url = "https://jobs.example.org/list";
    rig.transport->add(Page, moved);
    // The response's url differs from the requested one, and final_url reports where the fetch
    // ended.
    FetchResult result = fetch_html(*rig.session, Page);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.final_url, "https://jobs.example.org/list");

    // No answer is scripted for this address, so the fake transport answers 404, which is a plain
    // failed result with no error type because nothing failed in transport.
    FetchResult missing = fetch_html(*rig.session, "https://careers.example.com/none");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.http_status, 404);
    EXPECT_EQ(missing.error_type, "");
}

TEST(FetchJson, PermanentAnswersGiveNull)
{
    FetchRig rig;
    rig.transport->add(Api, 404, "{}");
    EXPECT_EQ(fetch_json(*rig.session, Api), std::nullopt);
    EXPECT_EQ(rig.transport->count(Api), 1U) << "a 404 is not retried";

    FetchRig garbled;
    garbled.transport->add(Api, 200, "<html>not json</html>");
    EXPECT_EQ(fetch_json(*garbled.session, Api), std::nullopt);
    // A 200 whose body is not JSON is retried, but after the third attempt the fetch gives null
    // rather than raising.
    EXPECT_EQ(garbled.transport->count(Api), 3U) << "an unreadable body is retried twice";

    FetchRig other;
    other.transport->add(Api, 204);
    other.transport->add_error("https://x.example/", TransportFailure::too_many_redirects, "TooManyRedirects", "loop");
    // A 204 gives no document, and a redirect loop is permanent: both give null, the loop after a
    // single attempt.
    EXPECT_EQ(fetch_json(*other.session, Api), std::nullopt);
    EXPECT_EQ(fetch_json(*other.session, "https://x.example/"), std::nullopt);
    EXPECT_EQ(other.transport->count("https://x.example/"), 1U);
}

TEST(FetchJson, ConnectionFailuresRetryThenRaiseTimeout)
{
    // Every connection-level failure is reported under the single kind timeout, with no status and
    // the transport's message as what().
    const std::pair<TransportFailure, std::string> failures[] = {
        {TransportFailure::timeout, "ConnectTimeout"},
        {TransportFailure::connection, "ConnectionError"},
        {TransportFailure::tls, "SSLError"},
        {TransportFailure::proxy, "ProxyError"},
    };
    for (const auto& [failure, kind] : failures) {
        FetchRig rig;
        rig.transport->add_error(Api, failure, kind, kind + " detail");
        try {
            (void)fetch_json(*rig.session, Api);
            ADD_FAILURE() << kind << " should raise";
        } catch (const TransientFetchError& error) {
            EXPECT_EQ(error.kind(), "timeout") << kind;
            EXPECT_EQ(error.status(), std::nullopt);
            EXPECT_EQ(std::string(error.what()), kind + " detail");
        }
        EXPECT_EQ(rig.transport->count(Api), 3U) << kind;
    }
}

TEST(FetchJson, RetriesShareOneCounter)
{
    FetchRig rig;
    rig.transport->add(Api, 503);
    rig.transport->add(Api, 200, "not json");
    rig.transport->add(Api, 503);
    // A 503, an unreadable 200 and another 503 use up one shared allowance of three attempts; the
    // last failure is a server error, so the fetch raises.
    EXPECT_THROW((void)fetch_json(*rig.session, Api), TransientFetchError);
    EXPECT_EQ(rig.transport->count(Api), 3U);
}

TEST(FetchJson, SendsJsonHeadersAndBody)
{
    FetchRig rig;
    rig.transport->add(Api, 200, R"({"jobs":[{"title":"Engineer"}]})");
    nlohmann::json body = {{"limit", 20}};
    JsonRequest request;
    request.method = "POST";
    // The body is passed by pointer and serialised into the request, and the check below parses it
    // back to compare as JSON rather than as text.
    request.body = &body;
    request.headers = {{"User-Agent", "custom-agent"}, {"Authorization-Key", "k"}};
    auto document = fetch_json(*rig.session, Api, request);
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["jobs"][0]["title"], "Engineer");

    const HttpRequest sent = rig.transport->requests().at(0).request;
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(nlohmann::json::parse(sent.body), body);
    EXPECT_EQ(find_header(sent.headers, "Accept"), "application/json");
    EXPECT_EQ(find_header(sent.headers, "Content-Type"), "application/json");
    // A caller's User-Agent replaces the picked one, while defaults the caller did not give, such
    // as Accept-Language, are still added.
    EXPECT_EQ(find_header(sent.headers, "User-Agent"), "custom-agent");
    EXPECT_EQ(find_header(sent.headers, "Authorization-Key"), "k");
    EXPECT_EQ(find_header(sent.headers, "Accept-Language"), "en-US,en;q=0.9");
}

TEST(FetchHtml, EveryAttemptPicksAUserAgentAndSendsBrowserHeaders)
{
    FetchRig rig;
    // At 0.9 the user-agent pick falls on the fourth entry of UserAgents.
    rig.random = test::FixedRandom(0.9);
    rig.transport->add(Page, 200, "<p>ok</p>");
    (void)fetch_html(*rig.session, Page);
    const HttpRequest sent = rig.transport->requests().at(0).request;
    EXPECT_EQ(find_header(sent.headers, "User-Agent"), std::string(UserAgents[3]));
    // HTML attempts send a browser-style Accept header and a 15 s timeout.
    EXPECT_EQ(find_header(sent.headers, "Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(sent.timeout, std::chrono::milliseconds(15000));
}

TEST(RaiseIfTransient, ResignalsOnlyTemporaryPageFailures)
{
    // Builds a bare result holding only the fields raise_if_transient reads here.
    auto result = [](int status, std::string type = {}, std::string message = {}) {
        FetchResult r;
        r.http_status = status;
        r.error_type = std::move(type);
        r.error_message = std::move(message);
        return r;
    };
    // A 429, the 5xx statuses shown other than 501, and a status-0 result carrying a transport
    // error type are all raised again, the last one under kind timeout.
    const std::tuple<FetchResult, std::string> transient[] = {
        {result(429), "rate_limited"},
        {result(500), "server_error"},
        {result(504), "server_error"},
        {result(0, "ConnectionError", "refused"), "timeout"},
    };
    for (const auto& [fetched, kind] : transient) {
        try {
            raise_if_transient(fetched);
            ADD_FAILURE() << kind;
        } catch (const TransientFetchError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
    // These pass through without raising: 404, 501, which is kept out of the server-error kinds,
    // and success.
    EXPECT_NO_THROW(raise_if_transient(result(404)));
    EXPECT_NO_THROW(raise_if_transient(result(501)));
    EXPECT_NO_THROW(raise_if_transient(result(200)));
}

TEST(PoliteDelay, SleepsBetweenPointThreeAndPointEight)
{
    FetchRig low;
    polite_delay(*low.session, true);
    test::FetchRig high;
    high.random = test::FixedRandom(1.0);
    polite_delay(*high.session, false);
    // Fraction 0 gives a 0.3 s sleep and fraction 1 gives 0.8 s, one sleep per call.
    EXPECT_THAT(low.sleeps(), ElementsAre(DoubleNear(0.3, 1e-9)));
    EXPECT_THAT(high.sleeps(), ElementsAre(DoubleNear(0.8, 1e-9)));
}

} // namespace
} // namespace huntloom::fetch
