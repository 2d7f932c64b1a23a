/*
 * Wraps the session's transport with retries and per-host pacing for page and JSON fetches. Each
 * attempt holds the host gate while it sends. A 429 answer sets a gate cool-down and, within a
 * RateLimitBudget, a delay before the retry. Transport failures and 500, 502, 503 or 504 answers
 * are retried with doubling back-off up to RetryCount. fetch_html reports every outcome inside its
 * FetchResult; fetch_json returns nothing for lasting failures and throws TransientFetchError for
 * temporary ones; raise_if_transient turns a page result into that same exception.
 */
#include "engine/fetch/fetch.h"

#include "engine/fetch/tunables.h"
#include "engine/html/document.h"
#include "util/json.h"
#include "util/log.h"
#include "util/number.h"
#include "util/unicode.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace huntloom::fetch {

namespace {

constexpr std::string_view Logger = "huntloom.fetch";

std::string transient_message(const std::string& kind, std::optional<int> status)
{
    // Kind "server_error" with status 503 yields "transient fetch failure: server_error (503)";
    // without a status it prints "none".
    return fmt::format("transient fetch failure: {} ({})", kind, status ? std::to_string(*status) : "none");
}

bool is_server_error(int status)
{
    return status == 500 || status == 502 || status == 503 || status == 504;
}

void sleep_seconds(Session& session, double seconds)
{
    // The wait goes through the session's clock, and fractional seconds are truncated to
    // steady-clock ticks.
    session.clock().sleep_for(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

// The back-off before the n-th retry (0-based): 1.5 s, then 3 s.
double backoff(int retries_made)
{
    return BackoffSeconds * std::pow(2.0, retries_made);
}

std::chrono::milliseconds timeout_or_default(const std::optional<std::chrono::milliseconds>& timeout)
{
    // Without a caller timeout, the tunable TimeoutSeconds applies, converted to whole
    // milliseconds.
    return timeout.value_or(std::chrono::milliseconds(static_cast<long long>(TimeoutSeconds * 1000)));
}

void merge_headers(Headers& into, const Headers& over)
{
    for (const auto& [name, value] : over) {
        set_header(into, name, value);
    }
}

// One attempt inside the gate of `gate_url`; a 429 schedules its retry while still inside.
struct Attempt
{
    TransportResult result;
    std::optional<double> sleep_429;
};

Attempt attempt(Session& session, HttpRequest& request, std::string& gate_url, RateLimitBudget& budget)
{
    // Starts as an empty error so the result has a value before send replaces it.
    Attempt out{tl::unexpected(TransportError{}), std::nullopt};
    // The ticket lives until the function returns, so it covers both the send and the 429
    // bookkeeping.
    GateTicket ticket(session.gates().host_gate(gate_url));
    out.result = session.transport().send(request);
    if (out.result) {
        if (!out.result->url.empty()) {
            // Later gate calls in this fetch use the address that actually answered after
            // redirects.
            gate_url = out.result->url;
        }
        if (out.result->status == 429) {
            out.sleep_429 = bounded_429_delay(session, *out.result, budget);
        }
    }
    return out;
}

bool html_retries_transport(TransportFailure failure)
{
    // For pages, too many redirects and invalid URLs are also retried; refused addresses,
    // oversized answers, refused redirects and other failures are not.
    switch (failure) {
    case TransportFailure::timeout:
    case TransportFailure::connection:
    case TransportFailure::name_resolution:
    case TransportFailure::proxy:
    case TransportFailure::tls:
    case TransportFailure::too_many_redirects:
    case TransportFailure::invalid_url:
        return true;
    default:
        return false;
    }
}

bool json_transient_transport(TransportFailure failure)
{
    // Narrower than the page rule: redirect and URL failures end a JSON fetch at once.
    return failure == TransportFailure::timeout || failure == TransportFailure::connection ||
           failure == TransportFailure::name_resolution || failure == TransportFailure::proxy ||
           failure == TransportFailure::tls;
}

std::string trimmed_header(const HttpResponse& response, std::string_view name)
{
    return std::string(util::trim(response.header(name).value_or("")));
}

} // namespace

TransientFetchError::TransientFetchError(std::string kind, std::optional<int> status, const std::string& message)
    : std::runtime_error(message.empty() ? transient_message(kind, status) : message)
    , kind_(std::move(kind))
    , status_(status)
{}

std::optional<int> retry_after_seconds(const HttpResponse* response)
{
    if (response == nullptr) {
        return std::nullopt;
    }
    auto header = response->header("Retry-After");
    if (!header) {
        return std::nullopt;
    }
    std::string_view text = util::trim(*header);
    // Only the delay-seconds form is accepted. An HTTP date, a sign, or more than 9 digits gives
    // nothing, and 9 digits always fit in an int.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto seconds = util::parse_int(text);
    // Values above 300 are dropped, not capped: "120" gives 120, and "301" gives nothing.
    return seconds && *seconds <= 300 ? std::optional<int>(static_cast<int>(*seconds)) : std::nullopt;
}

double cooldown_from_retry_after(
    Session& session, std::string_view url, const HttpResponse* response, std::optional<double> max_seconds)
{
    auto header_wait = retry_after_seconds(response);
    // A missing or unusable header gives a random wait between 2 and 5 seconds.
    double wait = header_wait ? static_cast<double>(*header_wait) : session.random().uniform(2.0, 5.0);
    if (max_seconds) {
        wait = std::min(wait, *max_seconds);
    }
    // The gate of url is cooled down for the chosen wait, whatever the caller does next.
    session.gates().host_gate(url)->cooldown(wait);
    return wait;
}

std::optional<double> bounded_429_delay(Session& session, const HttpResponse& response, RateLimitBudget& budget)
{
    // The cool-down happens even when this function then gives up on retrying.
    double wait = cooldown_from_retry_after(session, response.url, &response);
    // With Max429Attempts allowed attempts, one fewer retries are possible; once those are used,
    // nothing is returned and the 429 reaches the caller.
    if (budget.retries >= Max429Attempts - 1) {
        return std::nullopt;
    }
    double remaining = std::max(0.0, Max429WaitSeconds - budget.waited_seconds);
    if (remaining <= 0 || wait > remaining) {
        return std::nullopt;
    }
    double back = BackoffSeconds * std::pow(2.0, budget.retries) + session.random().uniform(0.5, 1.5);
    // The sleep is at least the server's wait and the jittered back-off, but never more than the
    // remaining budget. Example: with 10 s left, Retry-After 2, no retries yet, a jitter of 1.0
    // and a BackoffSeconds of 1.5, back is 2.5, the sleep is 2.5 and 7.5 s of budget remain.
    double sleep = std::min(std::max(wait, back), remaining);
    budget.retries += 1;
    budget.waited_seconds += sleep;
    return sleep;
}

FetchResult fetch_html(Session& session, std::string_view url, const HtmlRequest& options)
{
    FetchResult out;
    out.url = std::string(url);
    HttpRequest request;
    request.url = std::string(url);
    request.timeout = timeout_or_default(options.timeout);
    request.same_host_redirects_only = options.same_host_redirects_only;
    request.max_body_bytes = MaxAnswerBytes;
    Headers extra = options.headers;
    if (options.validators) {
        if (!options.validators->etag.empty()) {
            set_header(extra, "If-None-Match", options.validators->etag);
        }
        if (!options.validators->last_modified.empty()) {
            set_header(extra, "If-Modified-Since", options.validators->last_modified);
        }
    }
    std::string gate_url(url);
    RateLimitBudget budget;
    int retries = 0;
    std::optional<TransportError> failure;
    for (;;) {
        // The user agent and default headers are rebuilt for every attempt, and the extra headers,
        // validators included, are merged on top.
        session.rotate_user_agent();
        request.headers = session.default_headers();
        merge_headers(request.headers, extra);
        Attempt tried = attempt(session, request, gate_url, budget);
        if (!tried.result) {
            failure = tried.result.error();
            // Transport failures and server errors share retries, so RetryCount bounds them
            // together; 429 retries draw on the separate budget.
            if (html_retries_transport(failure->failure) && retries < RetryCount) {
                sleep_seconds(session, backoff(retries++));
                continue;
            }
            break;
        }
        // A 429 with a delay is retried without counting against retries. A 429 whose budget has
        // run out falls through and is returned with ok false.
        if (tried.sleep_429) {
            sleep_seconds(session, *tried.sleep_429);
            continue;
        }
        const HttpResponse& response = *tried.result;
        out.final_url = response.url.empty() ? std::string(url) : response.url;
        out.http_status = response.status;
        out.etag = trimmed_header(response, "ETag");
        out.last_modified = trimmed_header(response, "Last-Modified");
        // A conditional request answered with 304 counts as success, with no body to parse.
        if (response.status == 304) {
            session.gates().host_gate(gate_url)->on_success();
            out.ok = true;
            out.not_modified = true;
            return out;
        }
        // Once the retries are spent, a 5xx answer is returned with its body and ok false.
        if (is_server_error(response.status) && retries < RetryCount) {
            sleep_seconds(session, backoff(retries++));
            continue;
        }
        out.text = response.body;
        out.soup = html::parse_document(out.text);
        // Redirect statuses count as ok; they reach here only when the transport did not follow
        // them.
        out.ok = response.status >= 200 && response.status <= 399;
        if (out.ok) {
            session.gates().host_gate(gate_url)->on_success();
        }
        return out;
    }
    // Status 0 with an error_type set is what raise_if_transient treats as a failed request.
    out.final_url.clear();
    out.http_status = 0;
    out.error_type = failure && !failure->kind.empty() ? failure->kind : "RequestException";
    out.error_message = failure && !failure->message.empty() ? failure->message : "Unknown request error";
    log::info(Logger, "page fetch failed: {}", out.error_type);
    return out;
}

std::optional<nlohmann::json> fetch_json(Session& session, std::string_view url, const JsonRequest& options)
{
    HttpRequest request;
    request.url = std::string(url);
    request.method = options.method == "POST" ? "POST" : "GET";
    request.timeout = timeout_or_default(options.timeout);
    request.same_host_redirects_only = options.same_host_redirects_only;
    request.max_body_bytes = MaxAnswerBytes;
    Headers extra{{"Accept", "application/json"}};
    // A body is sent only for POST with a body given. Caller headers are merged last, so they can
    // replace Accept or Content-Type.
    if (request.method == "POST" && options.body != nullptr) {
        request.body = options.body->dump();
        extra.emplace_back("Content-Type", "application/json");
    }
    merge_headers(extra, options.headers);
    std::string gate_url(url);
    RateLimitBudget budget;
    int retries = 0;
    for (;;) {
        session.rotate_user_agent();
        request.headers = session.default_headers();
        merge_headers(request.headers, extra);
        Attempt tried = attempt(session, request, gate_url, budget);
        if (!tried.result) {
            const TransportError& error = tried.result.error();
            if (!json_transient_transport(error.failure)) {
                log::info(Logger, "JSON fetch failed: {}", error.kind);
                return std::nullopt;
            }
            if (retries < RetryCount) {
                sleep_seconds(session, backoff(retries++));
                continue;
            }
            // Any transient transport failure left after the retries is thrown with kind
            // "timeout", whatever its class.
            throw TransientFetchError("timeout", std::nullopt, error.message.empty() ? error.kind : error.message);
        }
        if (tried.sleep_429) {
            sleep_seconds(session, *tried.sleep_429);
            continue;
        }
        const HttpResponse& response = *tried.result;
        // Reached only after the 429 budget is spent.
        if (response.status == 429) {
            throw TransientFetchError("rate_limited", 429);
        }
        if (is_server_error(response.status)) {
            if (retries < RetryCount) {
                sleep_seconds(session, backoff(retries++));
                continue;
            }
            throw TransientFetchError("server_error", response.status);
        }
        // Any other status, including 304 and unfollowed redirects, gives nothing and is not
        // retried.
        if (response.status != 200) {
            return std::nullopt;
        }
        // Success is recorded before parsing, so a body that is not JSON still counts as a good
        // answer from the host.
        session.gates().host_gate(gate_url)->on_success();
        auto document = util::parse_json(response.body);
        if (document) {
            return document;
        }
        // A body that does not parse causes the whole request to be sent again while retries
        // remain.
        if (retries < RetryCount) {
            sleep_seconds(session, backoff(retries++));
            continue;
        }
        return std::nullopt;
    }
}

void raise_if_transient(const FetchResult& result)
{
    if (result.http_status == 429) {
        throw TransientFetchError("rate_limited", 429);
    }
    if (is_server_error(result.http_status)) {
        throw TransientFetchError("server_error", result.http_status);
    }
    // A refused destination or an oversized answer will be the same next time: not temporary.
    bool refused = result.error_type == AddressRefusedKind || result.error_type == ContentTooLargeKind;
    // Only a failed request, with status 0 and an error_type set, is thrown here; other statuses
    // such as 404 pass without an exception.
    if (result.http_status == 0 && !result.error_type.empty() && !refused) {
        throw TransientFetchError("timeout", std::nullopt, result.error_message);
    }
}

} // namespace huntloom::fetch
