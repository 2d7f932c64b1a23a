/*
 * Tests the address helpers: splitting an address into parts, reading host and port from the
 * authority, building host keys, resolving relative references and encoding query strings.
 */
#include "engine/fetch/url.h"

#include <gmock/gmock.h>

namespace huntloom::fetch {
namespace {

TEST(Url, SplitsLikeBrowsers)
{
    // Surrounding whitespace is trimmed and the scheme is lower-cased, while netloc keeps its user
    // info, letter case and port as written.
    UrlParts parts = split_url("  HTTPS://user:pw@Jobs.Example.com:8443/a/b?x=1&y=2#top\n");
    EXPECT_EQ(parts.scheme, "https");
    EXPECT_EQ(parts.netloc, "user:pw@Jobs.Example.com:8443");
    EXPECT_EQ(parts.path, "/a/b");
    EXPECT_EQ(parts.query, "x=1&y=2");
    EXPECT_EQ(parts.fragment, "top");
    // The hostname drops user info and port and is lower-cased, and a bracketed IPv6 literal loses
    // its brackets.
    EXPECT_EQ(netloc_hostname(parts.netloc), "jobs.example.com");
    EXPECT_EQ(netloc_port(parts.netloc).port, 8443);
    EXPECT_EQ(url_hostname("http://[2001:DB8::1]:80/x"), "2001:db8::1");
    // A port above 65535 or with non-digits is marked invalid, while an empty port after the colon
    // gives no port.
    EXPECT_FALSE(netloc_port("example.com:99999").valid);
    EXPECT_FALSE(netloc_port("example.com:8a").valid);
    EXPECT_EQ(netloc_port("example.com:").port, std::nullopt);
    // Text that is not an address gives an empty authority.
    EXPECT_EQ(split_url("<div>page text</div>").netloc, "");
}

TEST(Url, HostKeys)
{
    EXPECT_EQ(host_key("https://Boards-API.Greenhouse.io/v1"), "boards-api.greenhouse.io");
    // The port stays in the key when one is given, and an address with no host keys to "_".
    EXPECT_EQ(host_key("http://localhost:8080/x"), "localhost:8080");
    EXPECT_EQ(host_key("/relative/path"), "_");
}

TEST(Url, ResolvesReferences)
{
    // Resolution follows the standard reference rules: dot segments are removed, a query-only
    // reference keeps the base path, and a base with no path resolves a relative name against "/".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://a.example/b/c?q=1", "d", "https://a.example/b/d"},
        {"https://a.example/b/c", "../d?x", "https://a.example/d?x"},
        {"https://a.example/b/c", "/jobs/1", "https://a.example/jobs/1"},
        {"https://a.example/b/c", "//cdn.example/x", "https://cdn.example/x"},
        {"https://a.example/b/c?q=1", "?p=2", "https://a.example/b/c?p=2"},
        {"https://a.example/b/c", "#frag", "https://a.example/b/c#frag"},
        {"https://a.example", "jobs", "https://a.example/jobs"},
        {"https://a.example/b", "http://other.example/./x/../y", "http://other.example/y"},
    };
    for (const auto& [base, ref, expected] : cases) {
        EXPECT_EQ(resolve_url(base, ref), expected) << base << " + " << ref;
    }
}

TEST(Url, QueryEncoding)
{
    // A malformed escape such as %zz is kept as written, and plus becomes a space only in form
    // mode.
    EXPECT_EQ(percent_decode("a%2Fb+c%zz"), "a/b+c%zz");
    EXPECT_EQ(percent_decode("a+b", true), "a b");
    EXPECT_EQ(percent_encode("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(query_value("cid=abc&CID=def&x", "CID"), "def");
    EXPECT_EQ(query_value("x=1", "cid"), std::nullopt);
    // Spaces in values become plus, and other reserved characters, here the dollar sign in a key,
    // are percent-encoded; percent_encode writes a space as %20 instead.
    EXPECT_EQ(encode_query({{"cid", "a b"}, {"$top", "50"}}), "cid=a+b&%24top=50");
}

} // namespace
} // namespace huntloom::fetch
