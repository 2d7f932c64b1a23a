#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::platform {

// A failed platform operation carries the system's own message, which the caller may show or store.
using Status = tl::expected<void, std::string>;
using PathResult = tl::expected<std::filesystem::path, std::string>;

// Everything that differs between operating systems. One implementation per system, chosen at
// build time; get_platform() hands out the one instance.
class Platform
{
public:
    virtual ~Platform() = default;

    // The user-writable data folder (app.db, settings.json, feature folders), created if missing.
    [[nodiscard]] virtual PathResult appdata_dir() const = 0;
    // The read-only data files shipped with the program (packs, role templates, prompts, …).
    // Never created, never written.
    [[nodiscard]] std::filesystem::path resources_dir() const;
    // The log folder (startup.log, huntloom.log), created if missing.
    [[nodiscard]] virtual PathResult logs_dir() const = 0;

    // Registers the background scan. `weekdays` holds weekday codes ("MON" … "SUN") for the
    // weekly and custom cadences and is empty for the daily one.
    [[nodiscard]] virtual Status register_schedule(
        std::string_view cadence, std::string_view time_of_day, std::optional<std::vector<std::string>> weekdays) = 0;
    [[nodiscard]] virtual Status unregister_schedule() = 0;
    // Registers the monthly source check.
    [[nodiscard]] virtual Status register_healthcheck() = 0;
    [[nodiscard]] virtual Status unregister_healthcheck() = 0;
    // Shows a desktop notification. Callers ignore a failure: a scan never fails for it.
    [[nodiscard]] virtual Status show_toast(std::string_view title, std::string_view message) = 0;
    // Opens an address in the default browser or application.
    [[nodiscard]] virtual Status open_url(std::string_view address) = 0;

    // Root of everything shipped read-only beside the program: schema.sql, data/ and web/.
    // HUNTLOOM_RESOURCES overrides it; otherwise it is `resources` beside the executable.
    [[nodiscard]] std::filesystem::path resource_root() const;

protected:
    [[nodiscard]] virtual std::filesystem::path executable_path() const = 0;
};

// The implementation for the running system, created on first use (thread-safe) and the same
// instance for the rest of the process. Throws std::runtime_error on a system we do not support.
Platform& get_platform();

} // namespace huntloom::platform
