// Windows: folders under %APPDATA%. Task Scheduler, balloon notifications and opening addresses
// arrive with the scheduling work; until then they report that they are not available.

#include "platform/detail/native.h"
#include "platform/folders.h"

#include <windows.h>

#include <memory>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    if (auto profile = env_var("USERPROFILE"); profile && !profile->empty()) {
        return fs::path(*profile);
    }
    return fs::current_path();
}

Status not_available(std::string_view what)
{
    return tl::unexpected(std::string(what) + " are not available on Windows in this build yet.");
}

class WindowsPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(windows_appdata_dir(env_var("APPDATA"), home_dir()), /*private_to_user=*/true);
    }

    PathResult logs_dir() const override { return ensure_dir(windows_logs_dir(env_var("APPDATA"), home_dir()), true); }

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
        std::wstring buffer(MAX_PATH, L'\0');
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        buffer.resize(length);
        return fs::path(buffer);
    }
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace huntloom::platform
