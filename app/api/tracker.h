#pragma once

// Routes under /api/tracker: the pipeline list with its panels, one row, single and bulk updates,
// application progress, weekly momentum, marking a win and the search report with its DOCX export.

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

void add_tracker_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
