#pragma once

// Routes under /api/priorities: the list, adding and removing a priority, and suggestions.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_priorities_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
