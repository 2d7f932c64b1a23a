#pragma once

// The seam between the polite fetcher and the network. The real implementation is libcurl
// (curl_transport.h); tests script answers through a fake. One transport belongs to one session
// and is used by one thread at a time.

#include "engine/fetch/ip_address.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::fetch {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of a header (names compared without regard to case), or nullopt.
[[nodiscard]] std::optional<std::string> find_header(const Headers& headers, std::string_view name);
// Sets a header, replacing every same-named one.
void set_header(Headers& headers, std::string_view name, std::string value);
// Removes every header of that name.
void remove_header(Headers& headers, std::string_view name);

struct HttpRequest
{
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    std::chrono::milliseconds timeout{15000};
    // 0 means the whole time-out may be spent connecting.
    std::chrono::milliseconds connect_timeout{0};
    bool follow_redirects = true;
    // Credentialed calls: a redirect to another host is refused, so their headers never reach it.
    bool same_host_redirects_only = false;
    // 0 means no limit; past it the transfer stops with TransportFailure::too_large.
    std::size_t max_body_bytes = 0;
    // Every address the transport is about to connect to (after name resolution, on every hop)
    // must be public; a refusal stops the request with TransportFailure::address_refused. When set,
    // this narrower check must pass as well, and the request never reuses a pooled connection.
    std::function<bool(std::string_view host, const IpAddress& address)> address_allowed;
};

struct HttpResponse
{
    int status = 0;
    std::string url; // the final address, after any redirects followed
    Headers headers; // of the final response
    std::string body;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

enum class TransportFailure
{
    timeout,
    connection,
    name_resolution, // kind "ConnectionError": the host name did not resolve
    proxy,
    tls,
    too_many_redirects,
    invalid_url,
    redirect_refused,
    address_refused,
    too_large,
    other,
};

struct TransportError
{
    TransportFailure failure = TransportFailure::other;
    // The failure class name callers compare case-folded: "ConnectTimeout", "ReadTimeout",
    // "ConnectionError", "ProxyError", "SSLError", "TooManyRedirects", "InvalidURL", …
    std::string kind;
    std::string message;
};

// Kind names of the two refusals the transport makes on its own: neither is a temporary failure.
inline constexpr std::string_view AddressRefusedKind = "AddressRefused";
inline constexpr std::string_view ContentTooLargeKind = "ContentTooLarge";

using TransportResult = tl::expected<HttpResponse, TransportError>;

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual TransportResult send(const HttpRequest& request) = 0;
};

} // namespace huntloom::fetch
