#pragma once

// Routes under /api/packs: the company packs with their coverage, activation singly or by preset,
// previews, recommendations and suggestions, version updates, personal packs and extras.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_packs_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
