#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace huntloom::platform {

tl::expected<std::optional<FileLock>, std::string> FileLock::try_acquire(const std::filesystem::path& file)
{
    // O_CLOEXEC: a child process (a browser, a notifier) must not inherit and outlive the lock.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return tl::unexpected("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::optional<FileLock>();
        }
        return tl::unexpected("cannot lock " + file.string() + ": " + std::strerror(error));
    }
    return std::optional<FileLock>(FileLock(file, fd));
}

void FileLock::release() noexcept
{
    if (handle_ >= 0) {
        // Closing the descriptor releases the lock; the file stays for the next owner.
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

} // namespace huntloom::platform
