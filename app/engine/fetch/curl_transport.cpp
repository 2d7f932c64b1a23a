/*
 * Sends HTTP requests through one reusable libcurl easy handle and follows redirects itself in a
 * loop, so each hop is validated again. Before each hop the handle is reset and reconfigured. A
 * per-hop context is filled by the body, header and open-socket callbacks, and the socket callback
 * refuses non-public destinations before any socket exists. After the transfer, flags set by the
 * callbacks take precedence over libcurl's result code, and the remaining failures are mapped to
 * failure classes by classify_curl_failure.
 */
#include "engine/fetch/curl_transport.h"

#include "engine/fetch/address_policy.h"
#include "engine/fetch/url.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace huntloom::fetch {

namespace {

// Enough for every real redirect chain; more is a loop.
constexpr int MaxRedirects = 30;

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The returned pointer owns the list. If an append fails, the partial list is freed and a null
// list is returned; an empty input also yields null.
Slist make_slist(const std::vector<std::string>& items)
{
    curl_slist* list = nullptr;
    for (const std::string& item : items) {
        curl_slist* next = curl_slist_append(list, item.c_str());
        if (next == nullptr) {
            curl_slist_free_all(list);
            return Slist(nullptr);
        }
        list = next;
    }
    return Slist(list);
}

// State of one hop, reached from libcurl's callbacks.
struct HopContext
{
    // Points into send's request copy and hooks, so it is valid only during that hop's perform
    // call.
    const HttpRequest* request = nullptr;
    const TestHooks* hooks = nullptr;
    std::string host;
    int port = 0;
    HttpResponse response;
    bool too_large = false;
    // Set by the socket callback so send can report a refused destination instead of the generic
    // connect failure libcurl returns.
    bool address_refused = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* hop = static_cast<HopContext*>(user);
    size_t bytes = size * count;
    std::size_t limit = hop->request->max_body_bytes;
    // A limit of 0 means no limit. Returning a count other than bytes makes libcurl abort with a
    // write error, so too_large records the real reason. With a 2 MiB limit, 2,090,000 bytes held
    // and a 16,384-byte chunk, the sum of 2,106,384 exceeds 2,097,152 and the transfer stops.
    if (limit > 0 && hop->response.body.size() + bytes > limit) {
        hop->too_large = true;
        return 0;
    }
    hop->response.body.append(data, bytes);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* hop = static_cast<HopContext*>(user);
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.rfind("HTTP/", 0) == 0) {
        hop->response.headers.clear(); // a new response (after 100 Continue, or a proxy's answer)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        hop->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return bytes;
}

// Runs right before a connection is opened, with the address actually about to be used: only
// public addresses are dialled, whatever a board, a page or a redirect names. Hosts the test hooks
// map to the local fake boards are the one exception.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* hop = static_cast<HopContext*>(user);
    bool mapped = hop->hooks->maps(hop->host, hop->port);
    if (!mapped) {
        auto ip = IpAddress::from_sockaddr(&address->addr);
        // A sockaddr that cannot be turned into an IpAddress is refused as well. The caller's
        // optional address_allowed check runs only after the general policy passes.
        bool allowed = ip && !is_blocked_address(*ip) &&
                       (!hop->request->address_allowed || hop->request->address_allowed(hop->host, *ip));
        if (!allowed) {
            hop->address_refused = true;
            return CURL_SOCKET_BAD;
        }
    }
    // A real socket is created only when the destination is allowed, with the family, type and
    // protocol libcurl asked for.
    return socket(address->family, address->socktype, address->protocol);
}

} // namespace

TransportError classify_curl_failure(int curl_code, const std::string& detail, bool connected)
{
    auto code = static_cast<CURLcode>(curl_code);
    // The error-buffer text is preferred because it is more specific; an empty buffer falls back
    // to libcurl's generic text for the code.
    std::string text = detail.empty() ? curl_easy_strerror(code) : detail;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        if (connected) {
            return {TransportFailure::timeout, "ReadTimeout", fmt::format("Read timed out ({})", text)};
        }
        return {TransportFailure::timeout, "ConnectTimeout", fmt::format("Connection timed out ({})", text)};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return {TransportFailure::proxy, "ProxyError", text};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {TransportFailure::name_resolution, "ConnectionError", text};
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return {TransportFailure::connection, "ConnectionError", text};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return {TransportFailure::tls, "SSLError", text};
    case CURLE_TOO_MANY_REDIRECTS:
        return {TransportFailure::too_many_redirects, "TooManyRedirects", text};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {TransportFailure::invalid_url, "InvalidURL", text};
    default:
        return {TransportFailure::other, "RequestException", text};
    }
}

namespace {

bool is_redirect(int status)
{
    // 300 and 304 are not followed, so those responses are returned as they are.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int default_port(std::string_view scheme)
{
    // Any scheme other than https gets 80; callers check first that the scheme is http or https.
    return scheme == "https" ? 443 : 80;
}

// Makes curl_global_init run once per process, however many transports are built.
std::once_flag global_init;

} // namespace

struct CurlTransport::Handle
{
    EasyHandle easy;
};

CurlTransport::CurlTransport()
    : handle_(std::make_unique<Handle>())
    , hooks_(read_test_hooks())
{
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // If curl_easy_init fails, the handle stays null and every send returns the "HTTP client
    // unavailable" error.
    handle_->easy.reset(curl_easy_init());
}

CurlTransport::~CurlTransport() = default;

TransportResult CurlTransport::send(const HttpRequest& original)
{
    CURL* easy = handle_->easy.get();
    if (easy == nullptr) {
        return tl::unexpected(TransportError{TransportFailure::other, "RequestException", "HTTP client unavailable"});
    }
    // Copied because following a redirect rewrites the URL, method, body and headers.
    HttpRequest request = original;
    // Built once per call and kept alive across all hops, because libcurl reads the list during
    // each perform.
    Slist connect_to = make_slist(hooks_.connect_to);
    for (int hop = 0;; ++hop) {
        UrlParts parts = split_url(request.url);
        if (parts.scheme != "http" && parts.scheme != "https") {
            return tl::unexpected(TransportError{
                TransportFailure::invalid_url, "InvalidSchema", "Only http and https addresses are fetched"});
        }
        HopContext context;
        context.request = &request;
        context.hooks = &hooks_;
        context.host = netloc_hostname(parts.netloc);
        // Without an explicit port, https gives 443 and http gives 80. The host and port are what
        // the test hooks match against.
        context.port = netloc_port(parts.netloc).port.value_or(default_port(parts.scheme));
        if (context.host.empty()) {
            return tl::unexpected(
                TransportError{TransportFailure::invalid_url, "InvalidURL", "The address has no host"});
        }

        std::vector<std::string> header_lines;
        for (const auto& [name, value] : request.headers) {
            std::string line = name;
            // libcurl sends "Name;" as a header with an empty value, whereas "Name:" with nothing
            // after it would remove the header.
            line += value.empty() ? ";" : ": ";
            line += value;
            header_lines.push_back(std::move(line));
        }
        Slist headers = make_slist(header_lines);
        // Must outlive the perform call, because libcurl writes into it until the transfer ends.
        char error_buffer[CURL_ERROR_SIZE] = {};

        curl_easy_reset(easy); // keeps live connections and cookies
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Limits libcurl to http and https, even if a URL names another scheme.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // An empty file name turns on the cookie engine without reading any file, so cookies set
        // by responses are sent on later requests.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        // An empty list asks for every encoding libcurl supports and decodes the body before
        // on_body sees it, so the body limit applies to decoded bytes.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 20L);
        // Left off so each redirect returns to this loop, where the next hop goes through the
        // scheme, host and address checks.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        if (request.connect_timeout.count() > 0) {
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
        }
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &context);
        if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // libcurl does not copy POSTFIELDS, so request.body must stay unchanged until perform
            // returns. The explicit size lets the body contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (connect_to) {
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get());
        }
        if (!hooks_.ca_file.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, hooks_.ca_file.c_str());
        }
        // Every connection this handle opens passes the address check, so a kept connection may
        // serve a later request to the same host. A proxy would hide the destination from the
        // check, so none is used.
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &context);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        if (request.address_allowed) {
            // A narrower check of the caller's must see the destination on a connection of its own.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        if (request.max_body_bytes > 0) {
            // Refuses at once an answer that announces its size; the body callback stops the rest.
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
        }

        CURLcode code = curl_easy_perform(easy);
        // Checked before the libcurl code because a refused socket surfaces as an ordinary connect
        // failure and an aborted body as a write error; the callback flags give the real reason.
        if (context.address_refused) {
            return tl::unexpected(TransportError{
                TransportFailure::address_refused,
                std::string(AddressRefusedKind),
                "Destination address is not allowed"});
        }
        if (context.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            return tl::unexpected(TransportError{
                TransportFailure::too_large, std::string(ContentTooLargeKind), "Response exceeded the size limit"});
        }
        if (code != CURLE_OK) {
            curl_off_t connect_time = 0;
            // A connect time above zero means a connection was made, which separates read
            // time-outs from connect time-outs.
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
            return tl::unexpected(classify_curl_failure(code, error_buffer, connect_time > 0));
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        context.response.status = static_cast<int>(status);
        // Holds this hop's address, so after redirects it is the final address.
        context.response.url = request.url;

        auto location = context.response.header("Location");
        // A redirect without a Location header, or any response when following is off, goes back
        // to the caller unchanged.
        if (!request.follow_redirects || !is_redirect(context.response.status) || !location) {
            return std::move(context.response);
        }
        // hop + 1 is the number of redirects made once this one is followed. So 30 redirects are
        // followed, the 31st fails, and at most 31 requests are sent.
        if (hop + 1 > MaxRedirects) {
            return tl::unexpected(
                TransportError{TransportFailure::too_many_redirects, "TooManyRedirects", "Exceeded 30 redirects"});
        }
        // Location may be relative, so it is resolved against this hop's address.
        std::string next = resolve_url(request.url, *location);
        UrlParts next_parts = split_url(next);
        if (next_parts.scheme != "http" && next_parts.scheme != "https") {
            return tl::unexpected(TransportError{
                TransportFailure::invalid_url, "InvalidSchema", "Redirect to a scheme other than http or https"});
        }
        // Only host names are compared, so a move to another port or scheme on the same host
        // counts as the same host.
        bool other_host = netloc_hostname(next_parts.netloc) != context.host;
        if (other_host && request.same_host_redirects_only) {
            return tl::unexpected(TransportError{
                TransportFailure::redirect_refused, "RedirectRefused", "Redirect to another host refused"});
        }
        if (other_host) {
            // Credentials meant for the first host are not passed on to another.
            remove_header(request.headers, "Authorization");
        }
        int code_status = context.response.status;
        // 303 always, and 301 or 302 after a POST, turn the next request into a body-less GET.
        // HEAD stays HEAD, and 307 or 308 keep the method and body.
        if (code_status == 303 || ((code_status == 301 || code_status == 302) && request.method == "POST")) {
            if (request.method != "HEAD") {
                request.method = "GET";
            }
            request.body.clear();
            remove_header(request.headers, "Content-Type");
            remove_header(request.headers, "Content-Length");
        }
        request.url = next;
    }
}

} // namespace huntloom::fetch
