#pragma once

// Routes under /api/companies: the company list and catalog search, adding and importing,
// overrides of the search scope, bulk actions, collections and similar companies.

#include "api/app_context.h"
#include "http/router.h"

#include <functional>

namespace huntloom::api {

// Whether a background source-health job runs now; overrides are refused meanwhile so the job's
// view of the scope stays fixed.
using HealthJobRunning = std::function<bool()>;

void add_companies_routes(http::Router& router, AppContext& app, HealthJobRunning health_job_running = {});

} // namespace huntloom::api
