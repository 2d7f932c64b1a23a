#pragma once

// Site icons for the company list: fetched once per host and kept in a cache folder, a fixed
// small icon whenever none can be had. An empty cache file records a failed fetch, so a host is
// fetched at most once for the life of the cache.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::companies {

struct FetchedResource
{
    int status = 0;
    std::string content_type;
    std::string body;
};

// One GET; nullopt when nothing usable arrived (refused address, time-out, network failure).
using ResourceFetcher = std::function<std::optional<FetchedResource>(const std::string& url)>;

struct Favicon
{
    std::string bytes;
    std::string media_type; // "image/x-icon" for a cached icon, "image/svg+xml" for the fallback
};

[[nodiscard]] std::string_view fallback_icon_svg();

// The cache file of a host: `<cache_dir>/<first 16 hex digits of SHA-1(host)>.ico`.
[[nodiscard]] std::filesystem::path favicon_cache_file(const std::filesystem::path& cache_dir, std::string_view host);

// The icon for the address `u` (a scheme is assumed when missing). Never fails.
[[nodiscard]] Favicon
favicon_for(std::string_view u, const std::filesystem::path& cache_dir, const ResourceFetcher& fetch);

// Fetches under the public-address policy (checked on the connected address at every hop, bounded
// redirects and body), 8 seconds per request, through a polite fetching session.
[[nodiscard]] ResourceFetcher policy_fetcher();

} // namespace huntloom::companies
