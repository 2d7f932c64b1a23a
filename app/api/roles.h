#pragma once

// Routes under /api/roles: the user's roles, the template library, the primary role and imports.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_roles_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
