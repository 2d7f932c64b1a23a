/*
 * Builds the answers that route handlers return: plain JSON bodies, the several refusal shapes,
 * the mapping from error kinds to statuses, file downloads and streams of server-sent events.
 * Every JSON answer goes through json_response, so every body is dumped the same compact way, with
 * bad UTF-8 replaced. error_response looks the error's kind up in the KindAnswers table. A failed
 * error is logged and answered with internal_error(); any other kind becomes a refusal body
 * carrying the kind's status. sse_response puts its producer into Response::stream, to be run
 * later, and collect_stream runs such a stream at once and keeps everything it writes.
 */
#include "http/response.h"

#include "util/json.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

namespace huntloom::http {

namespace {

// Folds ASCII letters only; every other byte must match exactly. Response::header needs this
// because Response::headers is a plain vector, not the case-insensitive map that requests use.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// ordered_json keeps insertion order, so `ok` and `reason` always come first and fields added
// later follow them.
nlohmann::ordered_json refusal_body(std::string_view reason, std::optional<std::string_view> message)
{
    nlohmann::ordered_json body = {{"ok", false}, {"reason", reason}};
    if (message) {
        body["message"] = *message;
    }
    return body;
}

struct KindAnswer
{
    ErrorKind kind;
    int status;
    std::string_view reason; // when the error names none
};

// The one place error kinds become statuses.
constexpr KindAnswer KindAnswers[] = {
    {ErrorKind::refused, 200, "refused"},
    {ErrorKind::bad_request, 400, "bad_request"},
    {ErrorKind::forbidden, 403, "forbidden"},
    {ErrorKind::not_found, 404, "not_found"},
    {ErrorKind::conflict, 409, "conflict"},
    {ErrorKind::too_large, 413, "payload_too_large"},
    {ErrorKind::invalid, 422, "invalid"},
    {ErrorKind::unavailable, 503, "unavailable"},
    {ErrorKind::failed, 500, "internal_error"},
};

// Scans the table in order. A kind missing from the table falls back to the last entry, so
// `failed` (500) must stay last.
const KindAnswer& answer_for(ErrorKind kind)
{
    for (const auto& answer : KindAnswers) {
        if (answer.kind == kind) {
            return answer;
        }
    }
    return KindAnswers[std::size(KindAnswers) - 1];
}

} // namespace

Response error_response(const Error& error)
{
    const auto& answer = answer_for(error.kind);
    // The message may hold internal detail, so it goes only to the log. The client gets the fixed
    // 500 body.
    if (error.kind == ErrorKind::failed) {
        log::error(
            "huntloom.server",
            "operation failed: {}: {}",
            error.reason.empty() ? answer.reason : error.reason,
            error.message);
        return internal_error();
    }
    // For example, Error{not_found, reason "", message "No such job"} becomes 404
    // {"ok":false,"reason":"not_found","message":"No such job"}. An empty message is left out
    // rather than sent as "".
    auto body = refusal_body(error.reason.empty() ? answer.reason : error.reason, std::nullopt);
    if (!error.message.empty()) {
        body["message"] = error.message;
    }
    if (error.field) {
        body["field"] = *error.field;
    }
    return json_response(body, answer.status);
}

// Returns the first matching header only; later values under the same name are not reachable here.
std::optional<std::string> Response::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json Response::json() const
{
    auto parsed = util::parse_ordered_json(body);
    // A body that does not parse gives a default-constructed value, which is JSON null.
    return parsed ? std::move(*parsed) : nlohmann::ordered_json();
}

Response json_response(const nlohmann::ordered_json& body, int status)
{
    Response response;
    response.status = status;
    // Invalid UTF-8 from stored data must not turn an answer into a 500.
    response.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return response;
}

Response refusal(std::string_view reason, std::optional<std::string_view> message)
{
    return json_response(refusal_body(reason, message));
}

Response refusal_with(std::string_view reason, const nlohmann::ordered_json& extra)
{
    auto body = refusal_body(reason, std::nullopt);
    // Keys of `extra` are written after `ok` and `reason`, so an `extra` key named `ok` or
    // `reason` overwrites them. An `extra` that is not an object is ignored.
    if (extra.is_object()) {
        for (const auto& [key, value] : extra.items()) {
            body[key] = value;
        }
    }
    return json_response(body);
}

Response status_refusal(int status, std::string_view reason, std::optional<std::string_view> message)
{
    return json_response(refusal_body(reason, message), status);
}

Response detail_refusal(
    int status, std::string_view code, std::string_view message, bool retryable, std::optional<std::string_view> field)
{
    // This shape has no `ok` or `reason`; everything sits under `detail`.
    nlohmann::ordered_json detail = {{"code", code}, {"message", message}, {"retryable", retryable}};
    if (field) {
        detail["field"] = *field;
    }
    return json_response({{"detail", detail}}, status);
}

Response not_started(std::string_view reason, std::optional<std::string_view> message)
{
    // Always status 200: a job that did not start is a normal answer, not an HTTP error.
    nlohmann::ordered_json body = {{"started", false}, {"reason", reason}};
    if (message) {
        body["message"] = *message;
    }
    return json_response(body);
}

std::string content_disposition(std::string_view file_name)
{
    // The plain form keeps printable ASCII only (quotes and backslashes dropped so the header
    // cannot be broken open); the full name travels percent-encoded in filename*.
    std::string plain;
    std::string encoded;
    bool ascii_only = true;
    static constexpr char Hex[] = "0123456789ABCDEF";
    // For example, "résumé.pdf" gives plain "r__sum__.pdf", because each UTF-8 byte of é becomes
    // '_', and encoded "r%C3%A9sum%C3%A9.pdf". Control bytes, quotes and backslashes are dropped
    // from the plain form but still percent-encoded.
    for (unsigned char c : file_name) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            plain += static_cast<char>(c);
        } else if (c >= 0x80) {
            ascii_only = false;
            plain += '_';
        }
        // These are the RFC 3986 unreserved characters. Everything else, including spaces and
        // quotes, is escaped.
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high nibble comes first, then the low one, so 0xC3 becomes "C3".
            encoded += Hex[c >> 4];
            encoded += Hex[c & 0x0f];
        }
    }
    std::string header = "attachment; filename=\"" + plain + "\"";
    // filename* is added only when some byte is 0x80 or above. A name that is ASCII with a quote
    // only loses the quote.
    if (!ascii_only) {
        header += "; filename*=UTF-8''" + encoded;
    }
    return header;
}

Response file_response(std::string bytes, std::string_view media_type, std::optional<std::string_view> download_name)
{
    Response response;
    response.content_type = std::string(media_type);
    response.body = std::move(bytes);
    if (download_name) {
        response.headers.emplace_back("Content-Disposition", content_disposition(*download_name));
    }
    return response;
}

bool SseWriter::send(const nlohmann::ordered_json& event)
{
    // The compact dump escapes any newline inside strings, so each event stays on one `data:` line
    // and the blank line ends it. The writer's false passes through so the producer can stop.
    return write_("data: " + event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n\n");
}

bool SseWriter::send(const nlohmann::json& event)
{
    return write_("data: " + event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n");
}

Response sse_response(std::function<void(SseWriter& events)> producer)
{
    Response response;
    response.content_type = "text/event-stream";
    response.headers = {{"Cache-Control", "no-cache"}, {"X-Accel-Buffering", "no"}};
    // The lambda owns the producer and runs later on the worker thread. Each run wraps that run's
    // chunk writer in its own SseWriter, and `body` stays empty.
    response.stream = [producer = std::move(producer)](const ChunkWriter& write) {
        SseWriter events(write);
        producer(events);
    };
    return response;
}

std::string collect_stream(const Response& response)
{
    if (!response.stream) {
        return response.body;
    }
    std::string out;
    // This writer always returns true, so the producer never sees a departed client and runs to
    // its end on the caller's thread.
    response.stream([&out](std::string_view chunk) {
        out.append(chunk);
        return true;
    });
    return out;
}

Response internal_error()
{
    // The body is fixed and carries no detail of the failure.
    return json_response({{"ok", false}, {"reason", "internal_error"}, {"detail", "Internal Server Error"}}, 500);
}

Response not_found()
{
    return json_response({{"detail", "Not Found"}}, 404);
}

Response method_not_allowed()
{
    return json_response({{"detail", "Method Not Allowed"}}, 405);
}

Response payload_too_large()
{
    return json_response({{"ok", false}, {"reason", "payload_too_large"}, {"detail", "Request body too large"}}, 413);
}

} // namespace huntloom::http
