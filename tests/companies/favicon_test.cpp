/*
 * Tests icon lookup for a company's host. favicon_for tries /favicon.ico, and when that answer is
 * not an image it follows the home page's icon link. It caches the bytes in a file named from a
 * hash of the host and answers failures with a fixed SVG. FakeWeb stands in for the network,
 * returning scripted answers by exact address and recording each request, so tests can count
 * fetches and see which address was asked last.
 */
#include "companies/favicon.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace huntloom::companies {
namespace {

// Scripted answers by address; every request is recorded.
struct FakeWeb
{
    std::map<std::string, FetchedResource> answers;
    std::vector<std::string> requests;

    ResourceFetcher fetcher()
    {
        // Every request is recorded before lookup, so failed fetches count too. An address without
        // an answer returns nullopt, like a failed fetch.
        return [this](const std::string& url) -> std::optional<FetchedResource> {
            requests.push_back(url);
            auto it = answers.find(url);
            return it == answers.end() ? std::nullopt : std::optional<FetchedResource>(it->second);
        };
    }
};

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Favicon, FallbackIsTheFixedIcon)
{
    auto svg = fallback_icon_svg();
    EXPECT_NE(svg.find("width=\"16\""), std::string_view::npos);
    EXPECT_NE(svg.find("rx=\"3\" fill=\"#3a4a44\""), std::string_view::npos);
    EXPECT_NE(svg.find("r=\"3\" fill=\"#7fd1b9\""), std::string_view::npos);
    // The first 16 hex digits of SHA-1("acme.com").
    EXPECT_EQ(favicon_cache_file("/c", "acme.com"), std::filesystem::path("/c/41260d643900e467.ico"));
}

TEST(Favicon, IcoIsFetchedOnceAndCached)
{
    test::TempDir dir;
    FakeWeb web;
    web.answers["https://acme.com/favicon.ico"] = {200, "image/x-icon", "ICO"};
    // Input without a scheme is accepted and its host lowercased, so the request goes to the https
    // favicon address.
    auto first = favicon_for("Acme.com/careers", dir.path() / "favicons", web.fetcher());
    EXPECT_EQ(first.bytes, "ICO");
    EXPECT_EQ(first.media_type, "image/x-icon");
    EXPECT_EQ(read(favicon_cache_file(dir.path() / "favicons", "acme.com")), "ICO");

    // The differently written address maps to the same host and cache file, so the cached bytes
    // are served and the fake sees one request in all.
    auto second = favicon_for("https://ACME.com", dir.path() / "favicons", web.fetcher());
    EXPECT_EQ(second.bytes, "ICO");
    EXPECT_EQ(web.requests, std::vector<std::string>{"https://acme.com/favicon.ico"});
}

TEST(Favicon, PageLinkIsFollowedWhenTheIcoIsNotAnImage)
{
    struct Case
    {
        const char* page;
        const char* icon_address;
    };
    // The first case uses uppercase tags and attributes with a root-relative link. In the second,
    // the stylesheet and apple-touch-icon links are passed over and the unquoted protocol-relative
    // icon link gets https. The third uses an absolute link.
    const Case cases[] = {
        {R"(<html><head><LINK REL="shortcut icon" HREF="/static/i.png"></head>)", "https://shop.example/static/i.png"},
        {R"(<link rel='stylesheet' href='/s.css'><link href="x" rel="apple-touch-icon" ><link rel=icon href=//cdn.example/i.ico>)",
         "https://cdn.example/i.ico"},
        {R"(<link rel="icon" href="https://img.example/a.svg">)", "https://img.example/a.svg"},
    };
    for (const auto& [page, icon_address] : cases) {
        // A fresh folder per case keeps one case's cached icon out of the next.
        test::TempDir dir;
        FakeWeb web;
        // The .ico address answers with HTML, which is not taken as an image, forcing the page
        // lookup.
        web.answers["https://shop.example/favicon.ico"] = {200, "text/html", "<html>not an icon</html>"};
        web.answers["https://shop.example/"] = {200, "text/html", page};
        web.answers[icon_address] = {200, "image/png", "PNG"};
        auto icon = favicon_for("shop.example", dir.path(), web.fetcher());
        EXPECT_EQ(icon.bytes, "PNG") << page;
        EXPECT_EQ(web.requests.back(), icon_address) << page;
    }
}

TEST(Favicon, FailureIsRememberedAndAnsweredWithTheFallback)
{
    test::TempDir dir;
    FakeWeb web;
    web.answers["https://dead.example/"] = {404, "text/html", "missing"};
    // The .ico address has no answer and the page is a 404, so two requests are made and the
    // fallback SVG is returned. An empty cache file records the failure.
    auto first = favicon_for("dead.example", dir.path(), web.fetcher());
    EXPECT_EQ(first.media_type, "image/svg+xml");
    EXPECT_EQ(first.bytes, fallback_icon_svg());
    EXPECT_EQ(web.requests.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(favicon_cache_file(dir.path(), "dead.example")));
    EXPECT_EQ(std::filesystem::file_size(favicon_cache_file(dir.path(), "dead.example")), 0u);

    // The empty cache file is read as a known failure, so no fetch is made.
    auto second = favicon_for("dead.example", dir.path(), web.fetcher());
    EXPECT_EQ(second.media_type, "image/svg+xml");
    EXPECT_EQ(web.requests.size(), 2u) << "no second fetch";

    // Inputs without a host get the fallback without any request.
    for (const char* no_host : {"", "   ", "https://", "/just/a/path"}) {
        EXPECT_EQ(favicon_for(no_host, dir.path(), web.fetcher()).media_type, "image/svg+xml") << no_host;
    }
    EXPECT_EQ(web.requests.size(), 2u);
}

} // namespace
} // namespace huntloom::companies
