#pragma once

// The shell's own routes: liveness, the system health record and the focus request.

#include "api/app_context.h"
#include "http/router.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

// GET /api/live, GET /api/health, POST /api/_focus.
void add_shell_routes(http::Router& router, AppContext& app);

// The system health record (also served by the settings router). Throws on a database failure;
// the health route then answers the minimal record.
[[nodiscard]] nlohmann::ordered_json build_health_record(AppContext& app);
// `ok` true, `version`, `app`: what /api/health answers when the full record cannot be built.
[[nodiscard]] nlohmann::ordered_json minimal_health_record();

} // namespace huntloom::api
