#pragma once

// The two polite fetch operations every outgoing request of the engine goes through. Both enter
// the host's gate for each attempt, rotate the user agent, honour Retry-After within a bounded
// budget and retry server errors and transport failures a few times with back-off. Waits happen
// outside the gate and through the session's clock.

#include "engine/fetch/session.h"
#include "engine/fetch/transport.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace huntloom::html {
class Document;
}

namespace huntloom::fetch {

// The result of an HTML fetch, fields in their documented order.
struct FetchResult
{
    bool ok = false;
    std::string url;       // the address asked for
    std::string final_url; // after redirects; empty on transport failure
    int http_status = 0;   // 0 when no response arrived
    std::string text;
    std::shared_ptr<const html::Document> soup; // the parsed body; null when there is no body
    std::string error_type;
    std::string error_message;
    std::string etag;
    std::string last_modified;
    bool not_modified = false;
};

// A temporary failure of a JSON fetch (or of a page fetch re-signalled by a connector): callers
// record "temporarily unreachable" instead of a verdict on the source.
class TransientFetchError : public std::runtime_error
{
public:
    // kind: "rate_limited", "server_error" or "timeout".
    TransientFetchError(std::string kind, std::optional<int> status, const std::string& message = {});

    [[nodiscard]] const std::string& kind() const { return kind_; }
    [[nodiscard]] std::optional<int> status() const { return status_; }

private:
    std::string kind_;
    std::optional<int> status_;
};

struct Validators
{
    std::string etag;
    std::string last_modified;
};

struct HtmlRequest
{
    std::optional<std::chrono::milliseconds> timeout; // default 15 s
    Headers headers;                                  // extra headers over the defaults
    std::optional<Validators> validators;             // conditional fetch
    // Credentialed calls: refuse a redirect to another host.
    bool same_host_redirects_only = false;
};

struct JsonRequest
{
    std::string method = "GET";           // "GET" or "POST"
    const nlohmann::json* body = nullptr; // sent as JSON with POST
    std::optional<std::chrono::milliseconds> timeout;
    Headers headers; // over Accept: application/json (may replace User-Agent, add authorisation)
    bool same_host_redirects_only = false;
};

// Never throws: every failure is reported in the result.
[[nodiscard]] FetchResult fetch_html(Session& session, std::string_view url, const HtmlRequest& request = {});

// The decoded document; nullopt for a permanent or unreadable answer (404, 401, a non-JSON body
// after its retries, a malformed address); throws TransientFetchError for a rate limit, a
// persistent server error or a time-out/connection failure.
[[nodiscard]] std::optional<nlohmann::json>
fetch_json(Session& session, std::string_view url, const JsonRequest& request = {});

// Connectors that read pages with fetch_html re-signal its temporary failures: 429 gives
// "rate_limited", 500/502/503/504 "server_error", no response with an error type "timeout".
// Any other result returns normally.
void raise_if_transient(const FetchResult& result);

// --- Rate-limit handling, exposed for callers that make their own single requests. ---

// The usable whole-seconds Retry-After (0 to 300), or nullopt for a date, fraction, other value,
// missing header or missing response.
[[nodiscard]] std::optional<int> retry_after_seconds(const HttpResponse* response);

// Cools the gate of `url`'s host down by the answer's wait (a random 2 to 5 s when the answer has
// no usable Retry-After), capped by max_seconds, and returns that wait.
double cooldown_from_retry_after(
    Session& session,
    std::string_view url,
    const HttpResponse* response,
    std::optional<double> max_seconds = std::nullopt);

// The 429 retries of one fetch: how many were made and how long they waited.
struct RateLimitBudget
{
    int retries = 0;
    double waited_seconds = 0;
};

// Schedules one 429 retry: cools the host down, then gives the seconds to sleep before the next
// attempt, or nullopt when the fetch must give up (six retries made, or the 300 s budget would be
// exceeded). Counts the retry and its wait in `budget`.
[[nodiscard]] std::optional<double>
bounded_429_delay(Session& session, const HttpResponse& response, RateLimitBudget& budget);

} // namespace huntloom::fetch
