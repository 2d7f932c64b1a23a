// Systems without an implementation: the factory refuses with the system's name.

#include "platform/detail/native.h"

#include <memory>
#include <stdexcept>

namespace huntloom::platform {

std::unique_ptr<Platform> detail::make_native_platform()
{
    throw std::runtime_error("Huntloom does not have a platform implementation for \"" HUNTLOOM_SYSTEM_NAME "\" yet.");
}

} // namespace huntloom::platform
