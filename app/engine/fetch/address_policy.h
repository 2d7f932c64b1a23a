#pragma once

// Which network addresses the program may connect to on behalf of a board, a page or an address a
// user typed: public unicast only. The transport applies it to every address it is about to
// connect to, on every redirect hop, so no caller can forget it.

#include "engine/fetch/ip_address.h"

namespace huntloom::fetch {

// Private, loopback, link-local, shared (CGNAT), multicast, reserved, documentation and
// unspecified addresses of IPv4 and IPv6, including their IPv4-mapped, NAT64 and 6to4 forms.
[[nodiscard]] bool is_blocked_address(const IpAddress& address);

} // namespace huntloom::fetch
