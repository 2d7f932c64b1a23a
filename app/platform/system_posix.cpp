/*
 * Provides the POSIX versions of the system services with pthreads, signal masks, mkstemp and
 * uname. SIGINT, SIGTERM and SIGUSR1 make up the stop set. block_stop_signals masks them before
 * threads start, wait_for_stop takes them synchronously with sigwait, and request_stop raises
 * SIGUSR1 in its own process so the pending signal reaches that wait.
 */
#include "platform/system.h"

#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace huntloom::platform {

namespace {

// block_stop_signals and wait_for_stop both build their set here, so the signals masked and the
// signals awaited stay the same.
sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

} // namespace

void name_this_thread(std::string_view name)
{
    // Linux takes at most 15 characters and refuses longer names outright.
    std::string cut(name.substr(0, 15));
#if defined(__APPLE__)
    // On Apple systems the call names only the calling thread, so it takes no thread argument.
    pthread_setname_np(cut.c_str());
#else
    pthread_setname_np(pthread_self(), cut.c_str());
#endif
}

bool on_main_thread()
{
#if defined(__linux__)
    // On Linux the first thread's thread id equals the process id.
    return ::getpid() == static_cast<pid_t>(::gettid());
#else
    return pthread_main_np() != 0;
#endif
}

std::string this_thread_name()
{
    if (on_main_thread()) {
        return "main";
    }
    // Zero-initialised so a failed lookup returns an empty name.
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

bool stdout_is_terminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

long long process_id()
{
    return static_cast<long long>(::getpid());
}

void block_stop_signals()
{
    sigset_t set = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop()
{
    sigset_t set = stop_signal_set();
    int received = 0;
    // sigwait returns nonzero only on error, and the loop retries until one of the stop signals is
    // taken; which signal arrived does not matter.
    while (sigwait(&set, &received) != 0) {
    }
}

void request_stop()
{
    ::kill(::getpid(), SIGUSR1);
}

tl::expected<std::filesystem::path, std::string> make_private_temp_file(std::string_view prefix)
{
    std::error_code ec;
    auto folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return tl::unexpected("no temporary folder: " + ec.message());
    }
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkstemp creates the file with mode 0600.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return tl::unexpected("could not create a temporary file: " + std::string(std::strerror(errno)));
    }
    ::close(fd);
    return std::filesystem::path(pattern);
}

SystemDescription describe_system()
{
    utsname name{};
    if (::uname(&name) != 0) {
        return {};
    }
    return {name.sysname, name.release, name.version, name.machine};
}

} // namespace huntloom::platform
