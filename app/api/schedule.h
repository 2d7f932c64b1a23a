#pragma once

// Routes under /api/schedule: the automatic-scan schedule (stored, registered with the system's
// scheduler, its next run), re-registering it, running the scan at once and a test notification.

#include "api/app_context.h"
#include "http/router.h"
#include "platform/platform.h"

namespace huntloom::api {

void add_schedule_routes(http::Router& router, AppContext& app);
// The same with the platform given (tests pass one that records the calls).
void add_schedule_routes(http::Router& router, AppContext& app, platform::Platform& system);

} // namespace huntloom::api
