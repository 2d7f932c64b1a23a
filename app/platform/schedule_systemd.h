#pragma once

// Scheduled runs on Linux as systemd user timers: a one-shot service that starts this program with
// its flag and a timer that starts the service, both in the user's unit folder, enabled through
// `systemctl --user`.

#include "platform/process.h"
#include "platform/schedule_rules.h"

#include <filesystem>
#include <optional>
#include <string>

namespace huntloom::platform {

// $XDG_CONFIG_HOME/systemd/user when that is an absolute path, else ~/.config/systemd/user.
[[nodiscard]] std::filesystem::path
systemd_user_unit_dir(const std::optional<std::string>& xdg_config_home, const std::filesystem::path& home);

class SystemdScheduler
{
public:
    SystemdScheduler(ProcessRunner& runner, std::filesystem::path unit_dir, std::filesystem::path executable);

    // Writes the job's service and timer, reloads the user manager and enables the timer now.
    [[nodiscard]] Status register_job(ScheduledJob job, std::string_view on_calendar);
    // Disables the timer and deletes both units. A job that was never registered is no failure.
    [[nodiscard]] Status unregister_job(ScheduledJob job);

private:
    [[nodiscard]] std::filesystem::path unit_path(ScheduledJob job, std::string_view suffix) const;
    [[nodiscard]] Status systemctl(std::vector<std::string> arguments);

    ProcessRunner& runner_;
    std::filesystem::path unit_dir_;
    std::filesystem::path executable_;
};

} // namespace huntloom::platform
