#pragma once

// GET /api/favicon?u=<address>: a site icon, always an image.

#include "api/app_context.h"
#include "companies/favicon.h"
#include "http/router.h"

#include <filesystem>
#include <optional>

namespace huntloom::api {

struct FaviconSource
{
    // The cache folder; nullopt means `favicons` in the app-data folder.
    std::optional<std::filesystem::path> cache_dir;
    // How icons are fetched; empty means under the public-address policy over the network.
    companies::ResourceFetcher fetch;
};

void add_favicon_routes(http::Router& router, AppContext& app, FaviconSource source = {});

} // namespace huntloom::api
