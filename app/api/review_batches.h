#pragma once

// Routes under /api/review-batches: the batch list, the active session, one batch with its preview,
// and starting, resizing, resuming and dismissing sessions. The engine's refusals answer with real
// statuses (not_found 404, invalid_size 422, batch_complete / not_active / not_paused 409).

#include "api/app_context.h"
#include "http/router.h"

namespace huntloom::api {

// A batch's preview cards are the results list's match records.
void add_review_batches_routes(http::Router& router, AppContext& app);

} // namespace huntloom::api
