#pragma once

// Routes under /api/searches: location profiles, filter searches and their new-match alerts.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_searches_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
