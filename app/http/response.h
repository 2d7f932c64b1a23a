#pragma once

// What a route handler returns, and the helpers for the answer shapes every router uses: the
// common refusal (200, `ok` false, `reason`), the refusal with a real status, the discovery
// router's `detail` form, the `started` false of job start routes, file downloads and streams of
// server-sent events.

#include "util/error.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::http {

// Writes one chunk of a streamed answer; false once the client has gone away.
using ChunkWriter = std::function<bool(std::string_view chunk)>;

struct Response
{
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set for streamed answers: called on the request's worker thread after the handler returned,
    // and may run as long as the stream lasts. `body` is ignored then.
    std::function<void(const ChunkWriter& write)> stream;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    // The body parsed as JSON (for tests and the server's own probes); null when it is not JSON.
    [[nodiscard]] nlohmann::ordered_json json() const;
};

// 200 (or `status`) with the object as the body. API answers are objects, never bare lists.
Response json_response(const nlohmann::ordered_json& body, int status = 200);

// The common refusal: status 200, `ok` false, `reason`, and `message` when given.
Response refusal(std::string_view reason, std::optional<std::string_view> message = std::nullopt);
// The same record with extra fields that help the user interface (merged after `ok` and `reason`).
Response refusal_with(std::string_view reason, const nlohmann::ordered_json& extra);

// A refusal with a real status (400, 403, 404, 409, 422, 503): body `ok` false and `reason`.
Response status_refusal(int status, std::string_view reason, std::optional<std::string_view> message = std::nullopt);

// The discovery router's refusal: the status and `detail` holding `code`, `message`, `retryable`
// and, when one field is at fault, `field`.
Response detail_refusal(
    int status,
    std::string_view code,
    std::string_view message,
    bool retryable,
    std::optional<std::string_view> field = std::nullopt);

// A job start route that did not start: `started` false and `reason`.
Response not_started(std::string_view reason, std::optional<std::string_view> message = std::nullopt);

// A file answer with its media type; with a download name, a `Content-Disposition: attachment`
// header naming it (non-ASCII names also get the RFC 5987 `filename*` form).
Response file_response(
    std::string bytes, std::string_view media_type, std::optional<std::string_view> download_name = std::nullopt);
[[nodiscard]] std::string content_disposition(std::string_view file_name);

// Sends server-sent events: each event is one `data: <json>` line and a blank line.
class SseWriter
{
public:
    explicit SseWriter(ChunkWriter write)
        : write_(std::move(write))
    {}
    // False once the client has gone away; the producer should stop then.
    bool send(const nlohmann::ordered_json& event);
    bool send(const nlohmann::json& event);

private:
    ChunkWriter write_;
};

// A streamed answer of server-sent events with the headers proxies and web views need
// (`text/event-stream`, `Cache-Control: no-cache`, `X-Accel-Buffering: no`).
Response sse_response(std::function<void(SseWriter& events)> producer);

// Runs a streamed answer to the end and returns everything it wrote (tests, small answers).
[[nodiscard]] std::string collect_stream(const Response& response);

// The answer for an error value, by the one table of kinds: the kind's status, `ok` false, the
// error's reason (or the kind's own), `message` when it has one and `field` when one is at fault.
// A `failed` error answers as internal_error() and its message goes to the log, not the client.
Response error_response(const Error& error);

// The body of an unexpected failure (status 500). The error itself goes to the log only.
Response internal_error();
// The router's answers for an unknown path and a known path with another method.
Response not_found();
Response method_not_allowed();
// A request body over the route's limit (status 413).
Response payload_too_large();

} // namespace huntloom::http
