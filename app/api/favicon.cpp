/*
 * Serves the site icon for the address in query u. Icons are cached in a given folder or in
 * favicons under the app-data folder and fetched through the source's fetcher. When no folder is
 * available, the built-in fallback SVG is returned without any fetch.
 */
#include "api/favicon.h"

#include "platform/platform.h"

namespace huntloom::api {

namespace {

std::optional<std::filesystem::path> cache_folder(const FaviconSource& source)
{
    if (source.cache_dir) {
        return source.cache_dir;
    }
    auto appdata = platform::get_platform().appdata_dir();
    return appdata ? std::optional<std::filesystem::path>(*appdata / "favicons") : std::nullopt;
}

} // namespace

void add_favicon_routes(http::Router& router, AppContext& /*app*/, FaviconSource source)
{
    if (!source.fetch) {
        source.fetch = companies::policy_fetcher();
    }
    router.get("/api/favicon", [source](const http::Request& req) {
        // A missing u becomes the empty string and is still handed to favicon_for.
        std::string u = req.query.first("u").value_or("");
        auto folder = cache_folder(source);
        companies::Favicon icon =
            folder ? companies::favicon_for(u, *folder, source.fetch)
                   : companies::Favicon{std::string(companies::fallback_icon_svg()), "image/svg+xml"};
        http::Response response = http::file_response(std::move(icon.bytes), icon.media_type);
        // nosniff keeps browsers to the stated media type for whatever bytes come back.
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        return response;
    });
}

} // namespace huntloom::api
