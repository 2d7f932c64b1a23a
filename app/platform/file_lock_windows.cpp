/*
 * Takes the FileLock on Windows. try_acquire opens or creates the file with full sharing and then
 * takes a non-blocking exclusive LockFileEx over the whole byte range. The HANDLE is stored cast
 * into the integer handle_, which release later casts back and closes.
 */
#include "platform/file_lock.h"

#include <windows.h>

namespace huntloom::platform {

namespace {

std::string last_error_text()
{
    return "system error " + std::to_string(::GetLastError());
}

} // namespace

tl::expected<std::optional<FileLock>, std::string> FileLock::try_acquire(const std::filesystem::path& file)
{
    // Because every access is shared, a second owner's open succeeds and the conflict shows up at
    // LockFileEx, which gives the nullopt result instead of an open error.
    HANDLE handle = ::CreateFileW(
        file.c_str(),
        GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr,
        OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return tl::unexpected("cannot open " + file.string() + ": " + last_error_text());
    }
    OVERLAPPED whole_file{};
    if (!::LockFileEx(
            handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        // Both codes mean another owner holds the range, so the caller gets nullopt. Any other
        // code is reported with its number.
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return std::optional<FileLock>();
        }
        return tl::unexpected("cannot lock " + file.string() + ": system error " + std::to_string(error));
    }
    return std::optional<FileLock>(FileLock(file, reinterpret_cast<std::intptr_t>(handle)));
}

void FileLock::release() noexcept
{
    if (handle_ != -1) {
        // Closing the handle releases the lock; the file stays for the next owner.
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

} // namespace huntloom::platform
