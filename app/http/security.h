#pragma once

// The loopback server's defences against web pages: a `Host` that is not our own address
// (DNS rebinding) and a state-changing request from another site's origin (cross-site requests).

#include "http/request.h"
#include "http/response.h"

#include <optional>
#include <string_view>

namespace huntloom::http {

// True for `127.0.0.1:<port>` and `localhost:<port>` (host name in any letter case).
[[nodiscard]] bool host_allowed(std::string_view host, int port);
// True for `http://127.0.0.1:<port>` and `http://localhost:<port>`.
[[nodiscard]] bool origin_is_own(std::string_view origin, int port);

// The refusal for a request the server must not serve, or nullopt when it may go on: a wrong,
// missing or repeated Host answers 403 `forbidden_host`; a method other than GET and HEAD with an
// Origin that is not the server's own, a repeated Origin or `Sec-Fetch-Site: cross-site` answers
// 403 `forbidden_origin`. Reads headers only, so the transport runs it before reading a body.
[[nodiscard]] std::optional<Response> check_request_source(const Request& request, int port);

} // namespace huntloom::http
