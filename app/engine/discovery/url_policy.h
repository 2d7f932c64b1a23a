#pragma once

// The public-address policy for addresses that users type or paste, and pages they point to: only
// public http(s) web addresses, no credentials, no private or local destinations, bounded size and
// redirects. The destination check is made on the address actually connected to, on every hop.

#include "engine/fetch/address_policy.h"
#include "engine/fetch/ip_address.h"
#include "util/error.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::fetch {
class Session;
}

namespace huntloom::discovery {

// A refused address or fetch is an Error whose reason names the rule: "bad_url", "bad_scheme",
// "bad_host" (invalid), "blocked_address", "dns_rebinding" (forbidden), "too_large",
// "bad_content_type" (refused), "timeout", "network_error", "redirect_limit", "redirect_loop"
// (unavailable). Its message is shown to the user.

// The canonical public form of an address (scheme and host lower-cased, host in its ASCII form,
// default port, credentials and fragment dropped), or empty text for an empty value.
[[nodiscard]] Result<std::string> normalize_public_url(std::string_view value);
[[nodiscard]] inline Result<std::string> validate_public_url(std::string_view value)
{
    return normalize_public_url(value);
}

// The address classes the policy refuses; the fetch layer applies the same check to every connection.
using fetch::is_blocked_address;

// The result of a policy fetch.
struct FetchResult
{
    std::string url;          // the final address
    std::string content;      // the body bytes
    std::string content_type; // media type without parameters, lower-case
    int status_code = 0;
};

// Name resolution, injected so tests never touch DNS. nullopt when the name does not resolve.
using Resolver = std::function<std::optional<std::vector<fetch::IpAddress>>(const std::string& host)>;
[[nodiscard]] Resolver system_resolver();

struct SafeGetOptions
{
    std::size_t max_bytes = std::size_t{2} * 1024 * 1024;
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds read_timeout{15000};
    std::vector<std::string> allowed_content_types{"text/html"}; // empty: anything
};

// Fetches one page under the policy: at most 6 requests (redirects followed here, each hop
// checked), any status returned to the caller.
[[nodiscard]] Result<FetchResult> safe_get(
    fetch::Session& session,
    std::string_view url,
    const SafeGetOptions& options = {},
    const Resolver& resolver = system_resolver());

} // namespace huntloom::discovery
