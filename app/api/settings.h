#pragma once

// Routes of the settings screen and the first-run state: preferences, the federal search
// credentials, the location profile, data reset, backups, readiness and the diagnostics bundle,
// and /api/boot with the licence and tour flags.

#include "api/app_context.h"
#include "http/router.h"

#include <filesystem>

namespace huntloom::api {

void add_settings_routes(http::Router& router, AppContext& app);
// The first-run routes: GET /api/boot, POST /api/eula/accept, POST /api/tour/seen.
void add_first_run_routes(http::Router& router, AppContext& app);

// The app-data folder the user's files live in: beside the database file the context names, else
// the platform's folder.
[[nodiscard]] std::filesystem::path appdata_folder(const AppContext& app);

} // namespace huntloom::api
