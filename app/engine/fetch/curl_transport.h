#pragma once

// The real transport: one libcurl easy handle per session, so connections to a host are kept
// between requests and cookies live for the session. Only http and https, TLS always verified,
// redirects followed here hop by hop (so every hop can be checked).

#include "engine/fetch/test_hooks.h"
#include "engine/fetch/transport.h"

#include <memory>

namespace huntloom::fetch {

class CurlTransport final : public HttpTransport
{
public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    TransportResult send(const HttpRequest& request) override;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    TestHooks hooks_;
};

// How a libcurl failure code is reported: the failure class and its kind name ("ConnectTimeout",
// "ReadTimeout", "ConnectionError", "ProxyError", "SSLError", …). `connected` tells a read time-out
// from a connect time-out.
[[nodiscard]] TransportError classify_curl_failure(int curl_code, const std::string& detail, bool connected);

} // namespace huntloom::fetch
