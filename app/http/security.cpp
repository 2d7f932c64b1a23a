#include "http/security.h"

#include <string>

namespace huntloom::http {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    return out;
}

} // namespace

bool host_allowed(std::string_view host, int port)
{
    const std::string value = lower(host);
    const std::string suffix = ":" + std::to_string(port);
    return value == "127.0.0.1" + suffix || value == "localhost" + suffix;
}

bool origin_is_own(std::string_view origin, int port)
{
    const std::string value = lower(origin);
    const std::string suffix = ":" + std::to_string(port);
    return value == "http://127.0.0.1" + suffix || value == "http://localhost" + suffix;
}

std::optional<Response> check_request_source(const Request& request, int port)
{
    // A second Host or Origin header is no browser's; which of the two a proxy or a library would
    // believe is unknowable, so neither is.
    auto host = request.header("Host");
    if (!host || request.headers.count("Host") != 1 || !host_allowed(*host, port)) {
        return status_refusal(403, "forbidden_host");
    }
    if (request.method != "GET" && request.method != "HEAD") {
        auto origin = request.header("Origin");
        if (request.headers.count("Origin") > 1 || (origin && !origin_is_own(*origin, port))) {
            return status_refusal(403, "forbidden_origin");
        }
        // Browsers that send no Origin still say where a request comes from.
        if (auto site = request.header("Sec-Fetch-Site"); site && lower(*site) == "cross-site") {
            return status_refusal(403, "forbidden_origin");
        }
    }
    return std::nullopt;
}

} // namespace huntloom::http
