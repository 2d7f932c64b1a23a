#pragma once

// Routes under /api/review-batches: the batch list, the active session, one batch with its preview,
// and starting, resizing, resuming and dismissing sessions. The engine's refusals answer with real
// statuses (not_found 404, invalid_size 422, batch_complete / not_active / not_paused 409).

#include "api/app_context.h"
#include "db/database.h"
#include "http/router.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace huntloom::api {

// Renders matches as cards in the order of `ids`; by default the results list's match record, so a
// preview card is exactly a results card.
using MatchRenderer =
    std::function<std::vector<nlohmann::ordered_json>(const std::vector<std::int64_t>& ids, db::Connection& conn)>;

void add_review_batches_routes(http::Router& router, AppContext& app, MatchRenderer render = {});

} // namespace huntloom::api
