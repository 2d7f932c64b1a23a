// macOS: folders under ~/Library. launchd agents, notifications and opening addresses arrive with
// the scheduling work; until then they report that they are not available.

#include <mach-o/dyld.h>

#include <memory>
#include <string>

#include "platform/detail/native.h"
#include "platform/folders.h"

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    if (auto home = env_var("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    return fs::current_path();
}

Status not_available(std::string_view what)
{
    return tl::unexpected(std::string(what) + " are not available on macOS in this build yet.");
}

class DarwinPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(macos_appdata_dir(home_dir()), /*private_to_user=*/true);
    }

    PathResult logs_dir() const override
    {
        return ensure_dir(macos_logs_dir(home_dir()), true);
    }

    Status register_schedule(std::string_view, std::string_view, std::optional<std::vector<std::string>>) override
    {
        return not_available("Scheduled scans");
    }
    Status unregister_schedule() override { return not_available("Scheduled scans"); }
    Status register_healthcheck() override { return not_available("Scheduled source checks"); }
    Status unregister_healthcheck() override { return not_available("Scheduled source checks"); }
    Status show_toast(std::string_view, std::string_view) override { return not_available("Notifications"); }
    Status open_url(std::string_view) override { return not_available("Opening addresses"); }

protected:
    fs::path executable_path() const override
    {
        uint32_t size = 0;
        _NSGetExecutablePath(nullptr, &size);
        std::string buffer(size, '\0');
        if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
            return fs::current_path() / "huntloom";
        }
        return fs::weakly_canonical(fs::path(buffer.c_str()));
    }
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<DarwinPlatform>();
}

} // namespace huntloom::platform
