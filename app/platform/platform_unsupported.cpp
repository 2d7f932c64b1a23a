// Systems without an implementation: the factory refuses with the system's name.

#include <memory>
#include <stdexcept>

#include "platform/detail/native.h"

namespace huntloom::platform {

std::unique_ptr<Platform> detail::make_native_platform()
{
    throw std::runtime_error("Huntloom does not have a platform implementation for \"" HUNTLOOM_SYSTEM_NAME "\" yet.");
}

} // namespace huntloom::platform
