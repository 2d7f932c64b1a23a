/*
 * Keeps a single copy of the app running. A listening socket bound to a fixed loopback port serves
 * as a lock, and a file in the app data folder records the running server's URL. A second copy
 * that fails to acquire the guard can read that file, take the port from it and ask the first copy
 * over HTTP to bring itself forward.
 */
#include "instance.h"

#include "platform/folders.h"
#include "platform/platform.h"
#include "server.h"
#include "util/number.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace huntloom::app {

namespace fs = std::filesystem;

int guard_port()
{
#ifdef HUNTLOOM_TEST_HOOKS
    // Only builds with test hooks let an environment variable move the guard port; an empty or
    // unparsable value falls back to GuardPort.
    if (auto value = platform::env_var("HUNTLOOM_TEST_GUARD_PORT"); value && !value->empty()) {
        if (auto port = util::parse_port(*value)) {
            return *port;
        }
    }
#endif
    return GuardPort;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{}

SingleInstanceGuard& SingleInstanceGuard::operator=(SingleInstanceGuard&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::optional<SingleInstanceGuard> SingleInstanceGuard::acquire(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // SO_REUSEADDR stays off, so bind fails whenever another socket still holds the port, and that
    // failure is how a second copy learns one is already running.
    int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof(off));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Both bind and listen must succeed; if either fails, the socket is closed before returning.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SingleInstanceGuard(fd);
}

void SingleInstanceGuard::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

fs::path instance_url_path()
{
    auto dir = platform::get_platform().appdata_dir();
    // Without an app data folder, the file goes in the current directory.
    return (dir ? *dir : fs::current_path()) / "instance.url";
}

bool write_instance_url(const fs::path& file, int port)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "http://127.0.0.1:" << port;
    // The file is truncated first, so it holds exactly one URL; success means the flush left the
    // stream good.
    return static_cast<bool>(out.flush());
}

void remove_instance_url(const fs::path& file)
{
    std::error_code ec;
    fs::remove(file, ec);
}

std::optional<int> loopback_port_of(std::string_view base_url)
{
    auto begin = base_url.find_first_not_of(" \t\r\n");
    auto end = base_url.find_last_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view url = base_url.substr(begin, end - begin + 1);
    for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
        if (url.substr(0, prefix.size()) == prefix) {
            std::string_view digits = url.substr(prefix.size());
            if (!digits.empty() && digits.back() == '/') {
                digits.remove_suffix(1);
            }
            if (auto port = util::parse_port(digits)) {
                return *port;
            }
        }
    }
    return std::nullopt;
}

bool focus_existing_instance(const fs::path& instance_url_file)
{
    std::ifstream in(instance_url_file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto port = loopback_port_of(text.str());
    if (!port) {
        return false;
    }
    // The two-second limit keeps an unresponsive first copy from stalling this one; any answer
    // below 400 counts as success.
    auto answer = local_request("POST", *port, "/api/_focus", std::chrono::seconds(2));
    return answer.has_value() && answer->status < 400;
}

} // namespace huntloom::app
