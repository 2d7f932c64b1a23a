#include "engine/discovery/url_policy.h"

#include "engine/fetch/host_gate.h"
#include "engine/fetch/session.h"
#include "engine/fetch/test_hooks.h"
#include "engine/fetch/url.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <idn2.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace huntloom::discovery {

namespace {

constexpr std::size_t MaxUrlLength = 2048;
constexpr int MaxRequests = 6;

tl::unexpected<UrlPolicyError> refuse(std::string code, std::string message)
{
    return tl::unexpected(UrlPolicyError{std::move(code), std::move(message)});
}

std::string ascii_lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The host in its ASCII (IDNA) form, or nullopt when it cannot be encoded.
std::optional<std::string> idna_host(const std::string& host)
{
    bool ascii = std::all_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x80; });
    std::string encoded;
    if (ascii) {
        encoded = host;
    } else {
        char* output = nullptr;
        if (idn2_lookup_u8(
                reinterpret_cast<const uint8_t*>(host.c_str()),
                reinterpret_cast<uint8_t**>(&output),
                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
            return std::nullopt;
        }
        encoded = output;
        idn2_free(output);
    }
    std::string_view labels = encoded;
    if (labels.ends_with('.')) {
        labels.remove_suffix(1);
    }
    // Empty or over-long labels are not host names.
    for (std::size_t start = 0; start <= labels.size();) {
        auto dot = labels.find('.', start);
        std::size_t length = (dot == std::string_view::npos ? labels.size() : dot) - start;
        if ((length == 0 && !labels.empty()) || length > 63) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return encoded;
}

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
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((bytes[static_cast<std::size_t>(i)] & mask) != (network[static_cast<std::size_t>(i)] & mask)) {
            return false;
        }
    }
    return true;
}

std::string media_type(const std::optional<std::string>& header)
{
    std::string value = header.value_or("");
    return ascii_lower(std::string(util::trim(std::string_view(value).substr(0, value.find(';')))));
}

UrlPolicyError transport_refusal(const fetch::TransportError& error)
{
    switch (error.failure) {
    case fetch::TransportFailure::timeout:
        return {"timeout", "Request timed out"};
    case fetch::TransportFailure::address_refused:
        return {"dns_rebinding", "Host address changed to a disallowed range"};
    case fetch::TransportFailure::name_resolution:
        return {"network_error", "Host could not be resolved"};
    case fetch::TransportFailure::too_large:
        return {"too_large", "Response exceeded the size limit"};
    default:
        return {"network_error", "Request failed"};
    }
}

} // namespace

bool is_blocked_address(const fetch::IpAddress& address)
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
        return blocked_v4(b.data() + 2);
    }
    // Only global unicast is public; within it, the special-purpose blocks are not.
    if (!v6_prefix(b, {0x20}, 3)) {
        return true;
    }
    return v6_prefix(b, {0x20, 0x01, 0x00}, 23) ||       // IETF protocol assignments, Teredo
           v6_prefix(b, {0x20, 0x01, 0x0d, 0xb8}, 32) || // documentation
           v6_prefix(b, {0x3f, 0xff}, 20);               // documentation
}

tl::expected<std::string, UrlPolicyError> normalize_public_url(std::string_view value)
{
    std::string address = text::normalize_whitespace(value);
    if (address.empty()) {
        return std::string();
    }
    if (util::code_point_count(address) > MaxUrlLength ||
        std::any_of(address.begin(), address.end(), [](unsigned char c) { return c < 32; })) {
        return refuse("bad_url", "URL is invalid");
    }
    fetch::UrlParts parts = fetch::split_url(address);
    if (parts.scheme != "http" && parts.scheme != "https") {
        return refuse("bad_scheme", "Only HTTP(S) URLs are allowed");
    }
    std::string host = fetch::netloc_hostname(parts.netloc);
    if (host.empty()) {
        return refuse("bad_host", "URL must include a host");
    }
    auto encoded = idna_host(host);
    if (!encoded) {
        return refuse("bad_host", "URL host is invalid");
    }
    host = ascii_lower(*encoded);
    while (host.ends_with('.')) {
        host.pop_back();
    }
    if (host.empty()) {
        return refuse("bad_host", "URL must include a host");
    }
    fetch::PortResult port = fetch::netloc_port(parts.netloc);
    if (!port.valid) {
        return refuse("bad_host", "URL port is invalid");
    }
    std::string netloc = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    int default_port = parts.scheme == "https" ? 443 : 80;
    if (port.port && *port.port != default_port) {
        netloc += ":" + std::to_string(*port.port);
    }
    std::string out = parts.scheme + "://" + netloc + parts.path;
    if (!parts.query.empty()) {
        out += "?" + parts.query;
    }
    return out;
}

Resolver system_resolver()
{
    return [](const std::string& host) -> std::optional<std::vector<fetch::IpAddress>> {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* raw = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0) {
            return std::nullopt;
        }
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, &freeaddrinfo);
        std::vector<fetch::IpAddress> addresses;
        for (const addrinfo* item = raw; item != nullptr; item = item->ai_next) {
            if (auto address = fetch::IpAddress::from_sockaddr(item->ai_addr)) {
                addresses.push_back(*address);
            }
        }
        return addresses;
    };
}

namespace {

// The addresses a host may be reached at, checked before the request.
tl::expected<std::vector<fetch::IpAddress>, UrlPolicyError>
vetted_addresses(const std::string& host, const Resolver& resolver)
{
    if (ascii_lower(host).ends_with(".local")) {
        return refuse("bad_host", "Local hostnames are not allowed");
    }
    std::optional<std::vector<fetch::IpAddress>> addresses;
    if (auto literal = fetch::IpAddress::parse(host)) {
        addresses = std::vector<fetch::IpAddress>{*literal};
    } else {
        addresses = resolver(host);
    }
    if (!addresses || addresses->empty()) {
        return refuse("bad_host", "Host could not be resolved");
    }
    if (std::any_of(addresses->begin(), addresses->end(), is_blocked_address)) {
        return refuse("blocked_address", "Private or local destinations are not allowed");
    }
    return *addresses;
}

} // namespace

tl::expected<FetchResult, UrlPolicyError>
safe_get(fetch::Session& session, std::string_view url, const SafeGetOptions& options, const Resolver& resolver)
{
    auto normalized = normalize_public_url(url);
    if (!normalized) {
        return tl::unexpected(normalized.error());
    }
    std::string current = *normalized;
    if (current.empty()) {
        return refuse("bad_host", "URL must include a host");
    }
    const fetch::TestHooks hooks = fetch::read_test_hooks();
    std::set<std::string> visited;
    for (int request_number = 0; request_number < MaxRequests; ++request_number) {
        if (!visited.insert(current).second) {
            return refuse("redirect_loop", "Redirect loop detected");
        }
        fetch::UrlParts parts = fetch::split_url(current);
        std::string host = fetch::netloc_hostname(parts.netloc);
        int port = fetch::netloc_port(parts.netloc).port.value_or(parts.scheme == "https" ? 443 : 80);

        fetch::HttpRequest request;
        request.url = current;
        request.headers = session.default_headers();
        request.follow_redirects = false;
        request.max_body_bytes = options.max_bytes;
        request.connect_timeout = options.connect_timeout;
        request.timeout = options.connect_timeout + options.read_timeout;
        if (!hooks.maps(host, port)) {
            auto allowed = vetted_addresses(host, resolver);
            if (!allowed) {
                return tl::unexpected(allowed.error());
            }
            // Right before connecting, the address really used must be public and one of those vetted.
            request.address_allowed = [vetted = *allowed](std::string_view, const fetch::IpAddress& address) {
                return !is_blocked_address(address) && std::find(vetted.begin(), vetted.end(), address) != vetted.end();
            };
        }
        fetch::TransportResult response = [&] {
            fetch::GateTicket ticket(session.gates().host_gate(current));
            return session.transport().send(request);
        }();
        if (!response) {
            return tl::unexpected(transport_refusal(response.error()));
        }
        auto location = response->header("Location");
        if (response->status >= 300 && response->status <= 399 && location) {
            auto next = normalize_public_url(fetch::resolve_url(current, *location));
            if (!next) {
                return tl::unexpected(next.error());
            }
            current = *next;
            continue;
        }
        std::string type = media_type(response->header("Content-Type"));
        if (!options.allowed_content_types.empty() &&
            std::none_of(
                options.allowed_content_types.begin(),
                options.allowed_content_types.end(),
                [&](const std::string& allowed) { return ascii_lower(allowed) == type; })) {
            return refuse("bad_content_type", "Expected HTML content");
        }
        if (response->body.size() > options.max_bytes) {
            return refuse("too_large", "Response exceeded the size limit");
        }
        return FetchResult{current, std::move(response->body), type, response->status};
    }
    return refuse("redirect_limit", "Too many redirects");
}

} // namespace huntloom::discovery
