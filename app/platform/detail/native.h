#pragma once

// Private to app/platform: each system's source file defines this factory.

#include "platform/platform.h"

#include <memory>

namespace huntloom::platform::detail {

std::unique_ptr<Platform> make_native_platform();

} // namespace huntloom::platform::detail
