#pragma once

// The check on a careers address the user types or pastes, made before it is stored: only public
// http(s) addresses, in the canonical form of the public-address policy. Host names are not
// resolved here; the fetcher checks the address it actually connects to. A literal address is
// judged here, in every spelling the system's resolver would accept (127.1, 2130706433, 0x7f.0.0.1),
// because those never reach a name lookup that could refuse them.

#include "util/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::companies {

// The longest careers address, in characters (the address policy's limit).
inline constexpr std::size_t MaxCareersAddressLength = 2048;

// The address to store: empty text for an empty value (a company known only by name), otherwise the
// canonical public form. A refusal is `invalid`, its reason the policy's code ("bad_url",
// "bad_scheme", "bad_host" or "blocked_address") and its message for the user.
[[nodiscard]] Result<std::string> careers_address(std::string_view value);

// An IPv4 address written as inet_aton reads it: one to four parts separated by dots, each decimal,
// octal (leading 0) or hexadecimal (leading 0x), the last part filling the remaining bytes.
// Returns the address in host order, or nullopt when the text is not such a literal.
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4_literal(std::string_view text);

} // namespace huntloom::companies
