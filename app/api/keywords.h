#pragma once

// Routes under /api/keywords: the keyword pool, the experience level and the reset.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_keywords_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
