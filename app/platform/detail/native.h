#pragma once

// Private to app/platform: each system's source file defines this factory.

#include <memory>

#include "platform/platform.h"

namespace huntloom::platform::detail {

std::unique_ptr<Platform> make_native_platform();

} // namespace huntloom::platform::detail
