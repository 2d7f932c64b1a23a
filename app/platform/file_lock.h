#pragma once

// An advisory lock on a file, held by one owner across processes: flock on Linux and macOS,
// LockFileEx on Windows. Taking it never waits; the lock goes when the owner is destroyed (or the
// process ends, also when it is killed). Two owners in one process conflict as well, because each
// owner opens the file on its own.

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace huntloom::platform {

class FileLock
{
public:
    // The lock on `file` (created if missing), nullopt when another owner holds it, or the
    // system's message when the file cannot be opened or locked.
    [[nodiscard]] static tl::expected<std::optional<FileLock>, std::string>
    try_acquire(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    FileLock(std::filesystem::path path, std::intptr_t handle)
        : path_(std::move(path))
        , handle_(handle)
    {}
    void release() noexcept;

    std::filesystem::path path_;
    std::intptr_t handle_ = -1; // a file descriptor, or a HANDLE on Windows; -1 when moved from
};

} // namespace huntloom::platform
