#pragma once

// The wire forms of the user's priorities and of the reasons they give a match.

#include "engine/priorities/ordering.h"
#include "engine/priorities/priorities.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const priorities::Priority& priority);
[[nodiscard]] nlohmann::ordered_json to_json(const priorities::Reason& reason);

} // namespace huntloom::api
