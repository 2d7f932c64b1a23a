// Linux: XDG folders. Scheduled runs (systemd user timers), notifications and opening addresses
// arrive with the scheduling work; until then they report that they are not available.

#include "platform/detail/native.h"
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <system_error>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    if (auto home = env_var("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return fs::current_path();
}

Status not_available(std::string_view what)
{
    return tl::unexpected(std::string(what) + " are not available on Linux in this build yet.");
}

class LinuxPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(xdg_appdata_dir(env_var("XDG_DATA_HOME"), home_dir()), /*private_to_user=*/true);
    }

    PathResult logs_dir() const override
    {
        return appdata_dir().and_then([](const fs::path& appdata) { return ensure_dir(appdata / "logs", true); });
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
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::current_path() / "huntloom" : exe;
    }
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<LinuxPlatform>();
}

} // namespace huntloom::platform
