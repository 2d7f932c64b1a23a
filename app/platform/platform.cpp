#include "platform/platform.h"

#include "platform/detail/native.h"
#include "platform/folders.h"

#include <memory>

namespace huntloom::platform {

std::filesystem::path Platform::resource_root() const
{
    return resource_root_for(env_var("HUNTLOOM_RESOURCES"), executable_path());
}

std::filesystem::path Platform::resources_dir() const
{
    return resource_root() / "data";
}

Platform& get_platform()
{
    // A function-local static is initialised exactly once, even when several threads race here.
    static const std::unique_ptr<Platform> instance = detail::make_native_platform();
    return *instance;
}

} // namespace huntloom::platform
