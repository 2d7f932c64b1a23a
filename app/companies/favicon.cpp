/*
 * Resolves an icon for a company address: the host is taken from the address, its cache file is
 * read, and only on a cache miss are `/favicon.ico` and then the home page's icon link fetched
 * through the injected fetcher. The cache file is written on every miss, empty when nothing usable
 * came back, so later calls for that host are answered from disk. `policy_fetcher` builds the
 * fetcher that does real network requests, bounded in size and time.
 */
#include "companies/favicon.h"

#include "engine/discovery/url_policy.h"
#include "engine/fetch/session.h"
#include "engine/fetch/url.h"
#include "util/log.h"
#include "util/regex.h"
#include "util/unicode.h"

#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace huntloom::companies {

namespace {

// Returned whenever no icon bytes are available: for an empty host, an empty cache file, or a
// failed fetch.
constexpr std::string_view FallbackSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<rect width=\"16\" height=\"16\" rx=\"3\" fill=\"#3a4a44\"/>"
    "<circle cx=\"8\" cy=\"8\" r=\"3\" fill=\"#7fd1b9\"/></svg>";

// Body cap handed to `safe_get`: 512 × 1024 = 524288 bytes per request.
constexpr std::size_t MaxIconBytes = std::size_t{512} * 1024;
constexpr std::chrono::milliseconds FetchTimeout{8000};

Favicon fallback()
{
    return {std::string(FallbackSvg), "image/svg+xml"};
}

// An answer counts as an icon only with status 200, a non-empty body, and a content type
// containing "image" in any case, so "Image/PNG" passes and "text/html" does not.
bool is_image(const FetchedResource& resource)
{
    return resource.status == 200 && !resource.body.empty() &&
           util::to_lower(resource.content_type).find("image") != std::string::npos;
}

// The address of the first <link> whose rel names an icon, as the page wrote it.
std::optional<std::string> icon_link(std::string_view page)
{
    // Built once and reused. It matches only links whose `rel` comes before `href`, and it
    // captures the unquoted run of `href` up to a quote, space or `>`.
    static const util::Regex link(
        R"(<link\b[^>]*?\brel\s*=\s*["']?[^"'>]*icon[^>]*?\bhref\s*=\s*["']?([^"'\s>]+))", util::Regex::caseless);
    auto match = link.find(page);
    if (!match || match->group(1).empty()) {
        return std::nullopt;
    }
    return std::string(match->group(1));
}

// Tries the conventional `/favicon.ico` first and reads the home page only when that fails, so a
// site that serves the conventional file costs one request.
std::optional<std::string> fetch_icon(const std::string& host, const ResourceFetcher& fetch)
{
    if (auto ico = fetch("https://" + host + "/favicon.ico"); ico && is_image(*ico)) {
        return ico->body;
    }
    auto page = fetch("https://" + host + "/");
    if (!page || page->status != 200 || page->body.empty()) {
        return std::nullopt;
    }
    auto href = icon_link(page->body);
    if (!href) {
        return std::nullopt;
    }
    std::string address = *href;
    if (address.rfind("//", 0) == 0) {
        address = "https:" + address;
    } else if (address.rfind('/', 0) == 0) {
        address = "https://" + host + address;
    }
    if (auto icon = fetch(address); icon && is_image(*icon)) {
        return icon->body;
    }
    return std::nullopt;
}

// An unopenable file, which includes a missing one, gives nullopt and so counts as a cache miss;
// an existing empty file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

std::string_view fallback_icon_svg()
{
    return FallbackSvg;
}

std::filesystem::path favicon_cache_file(const std::filesystem::path& cache_dir, std::string_view host)
{
    // The name is the first 8 of SHA-1's 20 digest bytes as lowercase hex: 8 × 2 = 16 characters.
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(host.data()), host.size(), digest);
    char hex[17];
    for (int i = 0; i < 8; ++i) {
        // Each call writes two hex digits and a terminator at offset 2i; for i = 7 the terminator
        // lands in hex[16], the buffer's last slot.
        std::snprintf(hex + std::ptrdiff_t{2} * i, 3, "%02x", digest[i]);
    }
    return cache_dir / (std::string(hex, 16) + ".ico");
}

Favicon favicon_for(std::string_view u, const std::filesystem::path& cache_dir, const ResourceFetcher& fetch)
{
    std::string address(util::trim(u));
    if (address.find("://") == std::string::npos) {
        address = "https://" + address;
    }
    std::string host = util::to_lower(fetch::url_hostname(address));
    if (host.empty()) {
        return fallback();
    }
    std::error_code error;
    // The error is ignored: if the folder cannot be made, the read below misses and the write
    // fails, which only logs a warning.
    std::filesystem::create_directories(cache_dir, error);
    std::filesystem::path file = favicon_cache_file(cache_dir, host);
    // A readable empty file is the record of an earlier failed fetch, so the fallback is returned
    // without fetching again.
    if (auto cached = read_file(file)) {
        return cached->empty() ? fallback() : Favicon{std::move(*cached), "image/x-icon"};
    }
    auto icon = fetch_icon(host, fetch);
    // Opened even when the fetch failed, so truncation alone leaves the empty file that marks the
    // host as tried.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (icon) {
        out.write(icon->data(), static_cast<std::streamsize>(icon->size()));
    }
    if (!out) {
        log::warning("huntloom.favicon", "favicon cache not writable");
    }
    return icon ? Favicon{std::move(*icon), "image/x-icon"} : fallback();
}

ResourceFetcher policy_fetcher()
{
    return [](const std::string& url) -> std::optional<FetchedResource> {
        // Each call makes its own session and hands connect and read both the 8-second limit; a
        // refused or failed `safe_get` becomes nullopt.
        auto session = fetch::create_session();
        discovery::SafeGetOptions options;
        options.max_bytes = MaxIconBytes;
        options.connect_timeout = FetchTimeout;
        options.read_timeout = FetchTimeout;
        options.allowed_content_types = {};
        auto result = discovery::safe_get(*session, url, options);
        if (!result) {
            return std::nullopt;
        }
        return FetchedResource{result->status_code, result->content_type, std::move(result->content)};
    };
}

} // namespace huntloom::companies
