#pragma once

// The wire form of a job match: the results list, the location-unclear lane and the review batch
// preview all answer with it.

#include "engine/results/match_record.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

// Every field always present; `priority_rank` and `reasons` follow when the record was ordered.
[[nodiscard]] nlohmann::ordered_json to_json(const results::MatchRecord& record);

} // namespace huntloom::api
