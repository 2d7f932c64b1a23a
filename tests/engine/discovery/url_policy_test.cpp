/*
 * Checks the discovery URL policy: which resolved addresses count as blocked, how URLs are
 * normalized or refused, and how safe_get fetches through a fetch::Session over a scripted
 * FakeTransport with a scripted resolver. Each test builds a fresh PolicyRig, so its transport's
 * request log starts empty and a test can prove that a refusal came before anything was sent.
 * Answers are scripted per normalized URL to exercise redirects, media-type and size limits, and
 * the mapping of transport failures to policy codes. The last test swaps in libcurl to show the
 * address check made at connect time.
 */
#include "engine/discovery/url_policy.h"
#include "engine/fetch/curl_transport.h"
#include "engine/fetch/session.h"
#include "support/fake_clock.h"
#include "support/fake_transport.h"

#include <gmock/gmock.h>

namespace huntloom::discovery {
namespace {

using fetch::IpAddress;

// Precondition: text must parse as an address, because the optional result is dereferenced without
// a check.
fetch::IpAddress ip(const char* text)
{
    return *IpAddress::parse(text);
}

// example.com resolves to a public address; intranet.example to a private one.
std::optional<std::vector<IpAddress>> fake_dns(const std::string& host)
{
    // localhost is given the same public pair as example.com, so the policy vets it as public; the
    // libcurl rebinding test at the end relies on the real connection then going to loopback.
    if (host == "example.com" || host == "www.example.com" || host == "localhost") {
        return std::vector<IpAddress>{ip("93.184.216.34"), ip("2606:2800:220:1:248:1893:25c8:1946")};
    }
    if (host == "intranet.example") {
        // One public and one private answer: the refusal of intranet.example as blocked_address
        // shows that a single private address among several is enough to refuse the host.
        return std::vector<IpAddress>{ip("93.184.216.35"), ip("10.1.2.3")};
    }
    // An unresolvable name yields nullopt, which safe_get reports as bad_host (printer.local and
    // unknown.invalid below).
    return std::nullopt;
}

// Members are built in declaration order, so clock must come before gates and gates before
// session, since each later one takes the earlier by reference or pointer.
struct PolicyRig
{
    test::FakeClock clock;
    fetch::GateRegistry gates{clock};
    // Non-owning view of the transport that session owns; it is valid only while session lives.
    test::FakeTransport* transport = nullptr;
    std::unique_ptr<fetch::Session> session;

    PolicyRig()
    {
        auto owned = std::make_unique<test::FakeTransport>(&clock);
        // The raw pointer is taken before the unique_ptr is moved into the Session, so tests can
        // still script answers and read the request log.
        transport = owned.get();
        session = std::make_unique<fetch::Session>(std::move(owned), fetch::Session::Services{&clock, nullptr, &gates});
    }

    // Default options refuse non-HTML media types and apply the default size cap, as the PDF case
    // in MediaTypeAndSizeLimits shows.
    Result<FetchResult> get(const std::string& url, SafeGetOptions options = {})
    {
        return safe_get(*session, url, options, fake_dns);
    }
};

fetch::HttpResponse html_answer(int status, std::string body, std::string type = "text/html; charset=utf-8")
{
    fetch::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = {{"Content-Type", std::move(type)}};
    return response;
}

fetch::HttpResponse redirect(const std::string& location)
{
    fetch::HttpResponse response;
    response.status = 302;
    response.headers = {{"Location", location}};
    return response;
}

TEST(BlockedAddress, SpecialPurposeRangesOfBothFamilies)
{
    const std::pair<const char*, bool> cases[] = {
        {"93.184.216.34", false},
        {"8.8.8.8", false},
        {"127.0.0.1", true},
        {"10.0.0.1", true},
        {"172.16.5.4", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"0.0.0.0", true},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"192.0.2.10", true},
        {"198.18.0.1", true},
        {"2606:4700::1111", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"ff02::1", true},
        {"2001:db8::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:93.184.216.34", false},
        {"64:ff9b::a00:1", true},      // NAT64 of 10.0.0.1
        {"64:ff9b::5db8:d822", false}, // NAT64 of 93.184.216.34
        {"2002:c0a8:101::1", true},    // 6to4 of 192.168.1.1
        {"::127.0.0.1", true},         // IPv4-compatible (deprecated)
    };
    for (const auto& [text, blocked] : cases) {
        EXPECT_EQ(is_blocked_address(ip(text)), blocked) << text;
    }
}

TEST(NormalizePublicUrl, CanonicalFormOrRefusal)
{
    // Accepted inputs show the canonical form: scheme and host lowercased, userinfo, fragment,
    // default port and a trailing host dot dropped, surrounding spaces trimmed, and a non-ASCII
    // host turned into its punycode form. Empty input is accepted and stays empty.
    const std::pair<const char*, const char*> accepted[] = {
        {"https://user:pw@Example.COM:443/a/b?x=1#frag", "https://example.com/a/b?x=1"},
        {"HTTP://example.com:80", "http://example.com"},
        {"http://example.com:8080/jobs", "http://example.com:8080/jobs"},
        {"https://[2001:DB8::1]:8443/x", "https://[2001:db8::1]:8443/x"},
        {"https://bücher.example/karriere", "https://xn--bcher-kva.example/karriere"},
        {"https://example.com./jobs", "https://example.com/jobs"},
        {"  https://example.com/jobs  ", "https://example.com/jobs"},
        {"", ""},
    };
    for (const auto& [input, expected] : accepted) {
        auto result = normalize_public_url(input);
        ASSERT_TRUE(result) << input << ": " << result.error().message;
        EXPECT_EQ(*result, expected) << input;
    }
    // Reason codes group the refusals: bad_scheme for anything other than HTTP(S), bad_host for a
    // missing or malformed host or a port that is out of range or not numeric, bad_url for control
    // characters or excess length.
    const std::pair<std::string, std::pair<std::string, std::string>> refused[] = {
        {"ftp://example.com/file", {"bad_scheme", "Only HTTP(S) URLs are allowed"}},
        {"javascript:alert(1)", {"bad_scheme", "Only HTTP(S) URLs are allowed"}},
        {"https:///path", {"bad_host", "URL must include a host"}},
        {"https://exa..mple.com/", {"bad_host", "URL host is invalid"}},
        {"https://example.com:99999/", {"bad_host", "URL port is invalid"}},
        {"https://example.com:http/", {"bad_host", "URL port is invalid"}},
        {"https://example.com/\x01", {"bad_url", "URL is invalid"}},
        {"https://example.com/" + std::string(2030, 'a'), {"bad_url", "URL is invalid"}},
    };
    for (const auto& [input, error] : refused) {
        auto result = normalize_public_url(input);
        ASSERT_FALSE(result) << input;
        EXPECT_EQ(result.error().reason, error.first) << input;
        EXPECT_EQ(result.error().message, error.second) << input;
    }
    EXPECT_TRUE(normalize_public_url("https://example.com/" + std::string(2028, 'a')))
        << "2,048 characters are allowed";
    // validate_public_url yields the normalized string directly rather than a Result.
    EXPECT_EQ(validate_public_url("HTTPS://EXAMPLE.COM"), "https://example.com");
}

TEST(SafeGet, RefusesLocalDestinationsBeforeAnyRequest)
{
    // Loopback, IPv4-mapped private, link-local and a host resolving to a private address all
    // count as blocked_address; the test then requires kind forbidden for those and invalid for
    // the other codes.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1/admin", "blocked_address"},
        {"http://[::1]:8080/", "blocked_address"},
        {"http://[::ffff:192.168.0.1]/", "blocked_address"},
        {"http://169.254.169.254/latest/meta-data/", "blocked_address"},
        {"https://intranet.example/", "blocked_address"},
        {"https://printer.local/", "bad_host"},
        {"https://unknown.invalid/", "bad_host"},
        {"file:///etc/passwd", "bad_scheme"},
    };
    for (const auto& [url, code] : cases) {
        PolicyRig rig;
        auto result = rig.get(url);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().reason, code) << url;
        const bool blocked = std::string_view(code) == "blocked_address";
        EXPECT_EQ(result.error().kind, blocked ? ErrorKind::forbidden : ErrorKind::invalid) << url;
        // An empty request log proves the scheme, host and address checks all run before the
        // transport is called.
        EXPECT_TRUE(rig.transport->requests().empty()) << url;
    }
}

TEST(SafeGet, ChecksTheConnectedAddressAgainstTheVettedOnes)
{
    PolicyRig rig;
    // The answer is keyed by the normalized URL, so the mixed-case host and the fragment in the
    // call below must be normalized away before sending, or the fake would find no answer.
    rig.transport->add("https://example.com/careers", html_answer(200, "<h1>Jobs</h1>"));
    auto result = rig.get("https://EXAMPLE.com/careers#top");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->url, "https://example.com/careers");
    EXPECT_EQ(result->content, "<h1>Jobs</h1>");
    // The charset parameter is stripped from the reported content type.
    EXPECT_EQ(result->content_type, "text/html");
    EXPECT_EQ(result->status_code, 200);

    const fetch::HttpRequest sent = rig.transport->requests().at(0).request;
    // safe_get turns off the transport's own redirect following and follows hops itself, so every
    // hop goes back through the policy.
    EXPECT_FALSE(sent.follow_redirects);
    ASSERT_TRUE(sent.address_allowed);
    EXPECT_TRUE(sent.address_allowed("example.com", ip("93.184.216.34")));
    EXPECT_TRUE(sent.address_allowed("example.com", ip("2606:2800:220:1:248:1893:25c8:1946")));
    // The callback allows only the addresses fake_dns returned, so an unlisted public address is
    // refused too, not just blocked ranges.
    EXPECT_FALSE(sent.address_allowed("example.com", ip("93.184.216.99"))) << "an address that was not vetted";
    EXPECT_FALSE(sent.address_allowed("example.com", ip("127.0.0.1")));
}

TEST(SafeGet, FollowsRedirectsUnderThePolicy)
{
    PolicyRig rig;
    rig.transport->add("https://example.com/a", redirect("/b"));
    rig.transport->add("https://example.com/b", redirect("https://www.example.com/c?x=1"));
    // The relative "/b" resolves against the current URL, the query survives, and a 404 ends the
    // chain successfully.
    rig.transport->add("https://www.example.com/c?x=1", html_answer(404, "gone"));
    auto result = rig.get("https://example.com/a");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->url, "https://www.example.com/c?x=1");
    EXPECT_EQ(result->status_code, 404) << "the caller decides what a 404 page means";

    const std::tuple<std::vector<std::pair<std::string, std::string>>, std::string> refusals[] = {
        {{{"https://example.com/a", "http://127.0.0.1:8080/"}}, "blocked_address"},
        {{{"https://example.com/a", "https://intranet.example/"}}, "blocked_address"},
        {{{"https://example.com/a", "ftp://example.com/"}}, "bad_scheme"},
        {{{"https://example.com/a", "/b"}, {"https://example.com/b", "/a"}}, "redirect_loop"},
        {{{"https://example.com/a", "/1"},
          {"https://example.com/1", "/2"},
          {"https://example.com/2", "/3"},
          {"https://example.com/3", "/4"},
          {"https://example.com/4", "/5"},
          {"https://example.com/5", "/6"}},
         "redirect_limit"},
    };
    for (const auto& [hops, code] : refusals) {
        PolicyRig chain;
        for (const auto& [from, to] : hops) {
            chain.transport->add(from, redirect(to));
        }
        auto refused = chain.get("https://example.com/a");
        ASSERT_FALSE(refused) << code;
        EXPECT_EQ(refused.error().reason, code);
        // The bound applies to every chain, so none of them, including the six-redirect one,
        // reaches a seventh request.
        EXPECT_LE(chain.transport->requests().size(), 6U);
    }
}

TEST(SafeGet, MediaTypeAndSizeLimits)
{
    PolicyRig rig;
    // The media-type check ignores case ("TEXT/HTML" passes), and an empty allowed_content_types
    // list accepts any type.
    rig.transport->add("https://example.com/cv.pdf", html_answer(200, "%PDF", "application/pdf"));
    rig.transport->add("https://example.com/page", html_answer(200, std::string(101, 'x'), "TEXT/HTML"));
    auto pdf = rig.get("https://example.com/cv.pdf");
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error().reason, "bad_content_type");
    EXPECT_EQ(pdf.error().message, "Expected HTML content");
    SafeGetOptions any;
    any.allowed_content_types = {};
    EXPECT_TRUE(rig.get("https://example.com/cv.pdf", any));

    SafeGetOptions small;
    small.max_bytes = 100;
    // max_bytes is inclusive: a 101-byte body is refused at 100 and accepted at 101.
    EXPECT_EQ(rig.get("https://example.com/page", small).error().reason, "too_large");
    small.max_bytes = 101;
    EXPECT_TRUE(rig.get("https://example.com/page", small));
}

TEST(SafeGet, TransportFailuresMapToPolicyCodes)
{
    // name_resolution and connection share the network_error code but keep separate messages;
    // address_refused is reported as dns_rebinding.
    const std::tuple<fetch::TransportFailure, std::string, std::string> cases[] = {
        {fetch::TransportFailure::timeout, "timeout", "Request timed out"},
        {fetch::TransportFailure::address_refused, "dns_rebinding", "Host address changed to a disallowed range"},
        {fetch::TransportFailure::name_resolution, "network_error", "Host could not be resolved"},
        {fetch::TransportFailure::connection, "network_error", "Request failed"},
        {fetch::TransportFailure::too_large, "too_large", "Response exceeded the size limit"},
    };
    for (const auto& [failure, code, message] : cases) {
        PolicyRig rig;
        rig.transport->add_error("https://example.com/", failure, "X", "detail");
        auto failed = rig.get("https://example.com/");
        ASSERT_FALSE(failed) << code;
        EXPECT_EQ(failed.error().reason, code);
        // The message is fixed per failure, so the scripted kind "X" and the "detail" text never
        // reach the caller.
        EXPECT_EQ(failed.error().message, message);
    }
}

// Through libcurl: the name resolves to a vetted public address for the policy, but the connection
// would go to loopback. The socket is refused before it opens.
TEST(SafeGet, RefusesARebindingAtConnectTime)
{
    test::FakeClock clock;
    fetch::GateRegistry gates(clock);
    // A real CurlTransport resolves localhost itself, so the connection aims at loopback even
    // though fake_dns vetted public addresses; the address_allowed callback refuses that socket,
    // and the refusal surfaces as dns_rebinding.
    fetch::Session session(std::make_unique<fetch::CurlTransport>(), fetch::Session::Services{&clock, nullptr, &gates});
    auto result = safe_get(session, "http://localhost:9/", {}, fake_dns);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().reason, "dns_rebinding");
}

} // namespace
} // namespace huntloom::discovery
