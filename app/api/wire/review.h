#pragma once

// The wire forms of review batches and sessions: field names as the record's, optionals as null,
// closed sets by their names. Every answer that carries a batch or a session builds it here.

#include "engine/review/review_sessions.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const review::BatchRecord& batch);
[[nodiscard]] nlohmann::ordered_json to_json(const review::SessionRecord& session);

} // namespace huntloom::api
