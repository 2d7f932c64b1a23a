#pragma once

// The scan doctor's wire form: `headline` (`id`, `title`, `detail`, `action` {`label`, `view`})
// and `checks` (`id`, `status` "warn" or "ok", `note`).

#include "engine/scan/doctor.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const scan::DoctorAdvice& advice);

} // namespace huntloom::api
