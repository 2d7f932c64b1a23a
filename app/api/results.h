#pragma once

// Routes under /api/results: the ranked list, digest, summary, retention, decisions and the export.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_results_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
