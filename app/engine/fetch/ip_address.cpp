/*
 * Converts IP addresses between text, socket addresses and a fixed 16-byte form through inet_pton
 * and inet_ntop; an IPv4 address fills only the first four bytes, and the rest stay zero.
 */
#include "engine/fetch/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace huntloom::fetch {

std::optional<IpAddress> IpAddress::parse(std::string_view text)
{
    std::string literal(text);
    IpAddress address;
    // IPv4 is tried first; only when that fails is the same text parsed as IPv6.
    if (inet_pton(AF_INET, literal.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    if (inet_pton(AF_INET6, literal.c_str(), address.bytes.data()) == 1) {
        address.v6 = true;
        return address;
    }
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::from_sockaddr(const sockaddr* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    IpAddress address;
    // The socket address is copied into a typed structure rather than cast; any family other than
    // IPv4 or IPv6 gives nullopt.
    if (raw->sa_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, raw, sizeof v4);
        std::memcpy(address.bytes.data(), &v4.sin_addr, 4);
        return address;
    }
    if (raw->sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, raw, sizeof v6);
        std::memcpy(address.bytes.data(), &v6.sin6_addr, 16);
        address.v6 = true;
        return address;
    }
    return std::nullopt;
}

std::string IpAddress::to_string() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

} // namespace huntloom::fetch
