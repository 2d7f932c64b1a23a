/*
 * Checks and fetches public web addresses. normalize_public_url turns an http(s) URL into a
 * standard form or refuses it. safe_get fetches a URL, follows each redirect itself and vets the
 * host of every hop against blocked addresses, both before the request and again when the
 * connection is made. Each refusal is an Error whose kind comes from its code through kind_of, so
 * callers can tell invalid input, forbidden destinations, oversize bodies, refused content and
 * unavailable sources apart. Name lookup goes through a Resolver, and system_resolver() uses
 * getaddrinfo.
 */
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

// This limit is counted in code points, not bytes.
constexpr std::size_t MaxUrlLength = 2048;
// Limits each safe_get call to six requests: the first one plus up to five redirects; a sixth
// redirect response ends in redirect_limit.
constexpr int MaxRequests = 6;

// Any code not listed here, such as timeout, network_error, redirect_loop or redirect_limit,
// counts as unavailable.
ErrorKind kind_of(std::string_view code)
{
    if (code == "bad_url" || code == "bad_scheme" || code == "bad_host") {
        return ErrorKind::invalid;
    }
    if (code == "blocked_address" || code == "dns_rebinding") {
        return ErrorKind::forbidden;
    }
    if (code == "too_large") {
        return ErrorKind::too_large;
    }
    if (code == "bad_content_type") {
        return ErrorKind::refused;
    }
    return ErrorKind::unavailable;
}

Error policy_error(std::string code, std::string message)
{
    const ErrorKind kind = kind_of(code);
    return Error::make(kind, std::move(code), std::move(message));
}

tl::unexpected<Error> refuse(std::string code, std::string message)
{
    return tl::unexpected(policy_error(std::move(code), std::move(message)));
}

std::string ascii_lower(std::string text)
{
    // Each byte is cast to unsigned char before std::tolower, because passing a negative char
    // value to tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The host in its ASCII (IDNA) form, or nullopt when it cannot be encoded.
std::optional<std::string> idna_host(const std::string& host)
{
    // An ASCII host skips libidn2 and only has its label lengths checked.
    bool ascii = std::all_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x80; });
    std::string encoded;
    if (ascii) {
        encoded = host;
    } else {
        char* output = nullptr;
        // The input is normalized to NFC and encoded with non-transitional rules; libidn2
        // allocates the output, which is copied and then freed with idn2_free.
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
    // One trailing dot (the root label) is dropped before the labels are checked.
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

// Keeps only the media type: "Text/HTML; charset=utf-8" gives "text/html", and a missing header
// gives empty text.
std::string media_type(const std::optional<std::string>& header)
{
    std::string value = header.value_or("");
    return ascii_lower(std::string(util::trim(std::string_view(value).substr(0, value.find(';')))));
}

// An address refused at connect time is reported as dns_rebinding, so it counts as forbidden
// rather than unavailable.
Error transport_refusal(const fetch::TransportError& error)
{
    switch (error.failure) {
    case fetch::TransportFailure::timeout:
        return policy_error("timeout", "Request timed out");
    case fetch::TransportFailure::address_refused:
        return policy_error("dns_rebinding", "Host address changed to a disallowed range");
    case fetch::TransportFailure::name_resolution:
        return policy_error("network_error", "Host could not be resolved");
    case fetch::TransportFailure::too_large:
        return policy_error("too_large", "Response exceeded the size limit");
    default:
        return policy_error("network_error", "Request failed");
    }
}

} // namespace

Result<std::string> normalize_public_url(std::string_view value)
{
    std::string address = text::normalize_whitespace(value);
    if (address.empty()) {
        return std::string();
    }
    // Control characters (below 32) anywhere, or more than 2048 code points, make the URL invalid.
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

// The resolver returns nullopt when getaddrinfo fails, and otherwise every address it could
// convert. AF_UNSPEC asks for both IPv4 and IPv6. The unique_ptr frees the list on every return
// path.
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
Result<std::vector<fetch::IpAddress>> vetted_addresses(const std::string& host, const Resolver& resolver)
{
    // Names ending in .local are refused, in any letter case, before any lookup is made.
    if (ascii_lower(host).ends_with(".local")) {
        return refuse("bad_host", "Local hostnames are not allowed");
    }
    std::optional<std::vector<fetch::IpAddress>> addresses;
    // An IP literal is used as given, without the resolver; a lookup that fails or finds nothing
    // is bad_host.
    if (auto literal = fetch::IpAddress::parse(host)) {
        addresses = std::vector<fetch::IpAddress>{*literal};
    } else {
        addresses = resolver(host);
    }
    if (!addresses || addresses->empty()) {
        return refuse("bad_host", "Host could not be resolved");
    }
    // One blocked address among those found refuses the whole host, even when the other addresses
    // are public.
    if (std::any_of(addresses->begin(), addresses->end(), is_blocked_address)) {
        return refuse("blocked_address", "Private or local destinations are not allowed");
    }
    return *addresses;
}

} // namespace

// Redirects are switched off in the transport, so every Location target is normalized,
// loop-checked and vetted exactly like the first URL. The result carries the final URL, the body,
// the media type and the status.
Result<FetchResult>
safe_get(fetch::Session& session, std::string_view url, const SafeGetOptions& options, const Resolver& resolver)
{
    auto normalized = normalize_public_url(url);
    if (!normalized) {
        return tl::unexpected(normalized.error());
    }
    std::string current = *normalized;
    // Blank input normalizes to empty text, which cannot be fetched.
    if (current.empty()) {
        return refuse("bad_host", "URL must include a host");
    }
    const fetch::TestHooks hooks = fetch::read_test_hooks();
    std::set<std::string> visited;
    for (int request_number = 0; request_number < MaxRequests; ++request_number) {
        // A URL already seen in this call ends the chain as a loop before any request is sent to
        // it.
        if (!visited.insert(current).second) {
            return refuse("redirect_loop", "Redirect loop detected");
        }
        fetch::UrlParts parts = fetch::split_url(current);
        std::string host = fetch::netloc_hostname(parts.netloc);
        // hooks.maps is given the effective port, e.g. 443 for an https URL that names no port.
        int port = fetch::netloc_port(parts.netloc).port.value_or(parts.scheme == "https" ? 443 : 80);

        fetch::HttpRequest request;
        request.url = current;
        request.headers = session.default_headers();
        request.follow_redirects = false;
        request.max_body_bytes = options.max_bytes;
        request.connect_timeout = options.connect_timeout;
        // The timeout covers the whole request, so the connect and read allowances are added: 5 s
        // and 10 s give 15 s.
        request.timeout = options.connect_timeout + options.read_timeout;
        // A host and port mapped by the test hooks are sent without address vetting and without
        // the connect-time check.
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
            // The gate ticket exists only inside this lambda, so it is held just while the request
            // is sent.
            fetch::GateTicket ticket(session.gates().host_gate(current));
            return session.transport().send(request);
        }();
        if (!response) {
            return tl::unexpected(transport_refusal(response.error()));
        }
        auto location = response->header("Location");
        // A 3xx response without a Location header is not followed; it goes through the content
        // checks and is returned with its status.
        if (response->status >= 300 && response->status <= 399 && location) {
            // A relative Location is resolved against the current URL and normalized again, so a
            // redirect to another scheme or to a bad host ends the fetch with that refusal.
            auto next = normalize_public_url(fetch::resolve_url(current, *location));
            if (!next) {
                return tl::unexpected(next.error());
            }
            current = *next;
            continue;
        }
        std::string type = media_type(response->header("Content-Type"));
        // An empty allowed list accepts any content type; otherwise the configured types are
        // lowercased before they are compared with the already lowercased response type.
        if (!options.allowed_content_types.empty() &&
            std::none_of(
                options.allowed_content_types.begin(),
                options.allowed_content_types.end(),
                [&](const std::string& allowed) { return ascii_lower(allowed) == type; })) {
            return refuse("bad_content_type", "Expected HTML content");
        }
        // Besides being passed to the transport as max_body_bytes, the limit is checked here
        // against the body that came back.
        if (response->body.size() > options.max_bytes) {
            return refuse("too_large", "Response exceeded the size limit");
        }
        return FetchResult{current, std::move(response->body), type, response->status};
    }
    // This is reached only when all six requests returned redirects.
    return refuse("redirect_limit", "Too many redirects");
}

} // namespace huntloom::discovery
