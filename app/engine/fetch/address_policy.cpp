/*
 * Decides whether an IP address lies outside the public unicast space by testing it against fixed
 * prefix tables. IPv4 is checked directly. IPv6 is first unwrapped from its IPv4-mapped, NAT64 and
 * 6to4 forms to the embedded IPv4 address, and otherwise must fall in the global unicast block and
 * outside its special-purpose ranges.
 */
#include "engine/fetch/address_policy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace huntloom::fetch {

namespace {

bool in_v4(std::uint32_t address, std::uint32_t network, int prefix)
{
    std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == (network & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d)
{
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
           (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

bool blocked_v4(const std::uint8_t* bytes)
{
    // The bytes are in network order, so the first byte becomes the most significant.
    std::uint32_t address = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    static constexpr std::pair<std::uint32_t, int> Blocked[] = {
        {v4(0, 0, 0, 0), 8},       // "this network", unspecified
        {v4(10, 0, 0, 0), 8},      // private
        {v4(100, 64, 0, 0), 10},   // shared address space (CGNAT)
        {v4(127, 0, 0, 0), 8},     // loopback
        {v4(169, 254, 0, 0), 16},  // link-local
        {v4(172, 16, 0, 0), 12},   // private
        {v4(192, 0, 0, 0), 24},    // IETF protocol assignments
        {v4(192, 0, 2, 0), 24},    // documentation
        {v4(192, 88, 99, 0), 24},  // 6to4 relay anycast
        {v4(192, 168, 0, 0), 16},  // private
        {v4(198, 18, 0, 0), 15},   // benchmarking
        {v4(198, 51, 100, 0), 24}, // documentation
        {v4(203, 0, 113, 0), 24},  // documentation
        {v4(224, 0, 0, 0), 4},     // multicast
        {v4(240, 0, 0, 0), 4},     // reserved, broadcast
    };
    return std::any_of(std::begin(Blocked), std::end(Blocked), [&](const auto& range) {
        return in_v4(address, range.first, range.second);
    });
}

bool v6_prefix(const std::array<std::uint8_t, 16>& bytes, std::initializer_list<std::uint8_t> prefix_bytes, int bits)
{
    std::array<std::uint8_t, 16> network{};
    std::copy(prefix_bytes.begin(), prefix_bytes.end(), network.begin());
    // Whole bytes are compared while 8 or more bits remain, and the last partial byte compares
    // only its top bits. So /23 against 20 01 00 checks two full bytes and then the third under
    // mask 0xfe, and /3 against 0x20 checks only the 0xe0 bits of the first byte. Bytes beyond the
    // given prefix list are zero.
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((bytes[static_cast<std::size_t>(i)] & mask) != (network[static_cast<std::size_t>(i)] & mask)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool is_blocked_address(const IpAddress& address)
{
    const auto& b = address.bytes;
    if (!address.v6) {
        return blocked_v4(b.data());
    }
    // Forms that carry an IPv4 address are judged by it.
    if (v6_prefix(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96) ||    // IPv4-mapped
        v6_prefix(b, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}, 96)) { // NAT64
        return blocked_v4(b.data() + 12);
    }
    if (v6_prefix(b, {0x20, 0x02}, 16)) { // 6to4
        // In 6to4 the IPv4 address is bytes 2 to 5, right after the 2002 prefix.
        return blocked_v4(b.data() + 2);
    }
    // Only global unicast is public; within it, the special-purpose blocks are not.
    if (!v6_prefix(b, {0x20}, 3)) {
        // Everything outside 2000::/3 is refused here, which covers loopback, unspecified,
        // unique-local, link-local and multicast without separate entries.
        return true;
    }
    return v6_prefix(b, {0x20, 0x01, 0x00}, 23) ||       // IETF protocol assignments, Teredo
           v6_prefix(b, {0x20, 0x01, 0x0d, 0xb8}, 32) || // documentation
           v6_prefix(b, {0x3f, 0xff}, 20);               // documentation
}

} // namespace huntloom::fetch
