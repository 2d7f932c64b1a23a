#pragma once

// Only one window-mode instance runs: the first holds TCP 127.0.0.1:49219 (never accepting) for
// its lifetime and publishes its address in instance.url once the user interface is up; a second
// launch asks that address to bring the window to the front and exits.

#include <filesystem>
#include <optional>
#include <string>

namespace huntloom::app {

inline constexpr int GuardPort = 49219;

// The guard port; builds with test hooks honour HUNTLOOM_TEST_GUARD_PORT so tests never depend on
// the fixed port being free.
[[nodiscard]] int guard_port();

class SingleInstanceGuard
{
public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(SingleInstanceGuard&& other) noexcept;
    SingleInstanceGuard& operator=(SingleInstanceGuard&& other) noexcept;

    // Binds and listens on 127.0.0.1:port with address reuse off; nullopt when the port is taken.
    [[nodiscard]] static std::optional<SingleInstanceGuard> acquire(int port);
    void release();

private:
    explicit SingleInstanceGuard(int fd)
        : fd_(fd)
    {}
    int fd_ = -1;
};

// instance.url in the app-data folder.
[[nodiscard]] std::filesystem::path instance_url_path();
// Writes "http://127.0.0.1:<port>" without a line break; false on failure.
bool write_instance_url(const std::filesystem::path& file, int port);
// Deletes the file; a missing file and other failures are ignored.
void remove_instance_url(const std::filesystem::path& file);

// The port of a loopback base address ("http://127.0.0.1:8123" or "http://localhost:8123", with
// white space around it); nullopt for anything else, so a tampered file never sends us elsewhere.
[[nodiscard]] std::optional<int> loopback_port_of(std::string_view base_url);

// Reads instance.url and sends POST <base>/api/_focus with a 2-second time-out. Every failure is
// ignored; true when the running instance answered.
bool focus_existing_instance(const std::filesystem::path& instance_url_file);

} // namespace huntloom::app
