#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace huntloom::fetch {

// An IPv4 or IPv6 address as the network sees it (IPv4 in the first four bytes).
struct IpAddress
{
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    // Parses a literal ("203.0.113.5", "2001:db8::1", brackets and a zone not accepted).
    [[nodiscard]] static std::optional<IpAddress> parse(std::string_view text);
    [[nodiscard]] static std::optional<IpAddress> from_sockaddr(const sockaddr* address);
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

} // namespace huntloom::fetch
