/*
 * Checks how classify_curl_failure maps libcurl result codes to a TransportFailure and to a kind
 * name, and that CurlTransport::send refuses any URL whose scheme is not HTTP(S) with invalid_url.
 * Kind names are compared case-folded on a key word, so their exact spelling and capitalisation
 * may vary as long as that word appears.
 */
#include "engine/fetch/curl_transport.h"

#include <curl/curl.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>

namespace huntloom::fetch {
namespace {

std::string folded(std::string text)
{
    // Each char is cast to unsigned char before tolower, since a negative char value is outside
    // what tolower accepts.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The career-page logic compares kind names case-folded and needs these words in them.
TEST(CurlFailures, KindNamesCarryTheWordsCallersLookFor)
{
    // The second column is whether the connection was made. A timeout stays a timeout either way,
    // and a host that cannot be resolved is reported as name_resolution while its kind still
    // carries the word connectionerror.
    const std::tuple<CURLcode, bool, TransportFailure, std::string> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, false, TransportFailure::timeout, "timeout"},
        {CURLE_OPERATION_TIMEDOUT, true, TransportFailure::timeout, "timeout"},
        {CURLE_COULDNT_CONNECT, false, TransportFailure::connection, "connectionerror"},
        {CURLE_COULDNT_RESOLVE_HOST, false, TransportFailure::name_resolution, "connectionerror"},
        {CURLE_RECV_ERROR, true, TransportFailure::connection, "connectionerror"},
        {CURLE_COULDNT_RESOLVE_PROXY, false, TransportFailure::proxy, "proxyerror"},
        {CURLE_PEER_FAILED_VERIFICATION, true, TransportFailure::tls, "sslerror"},
        {CURLE_SSL_CONNECT_ERROR, true, TransportFailure::tls, "sslerror"},
        {CURLE_TOO_MANY_REDIRECTS, true, TransportFailure::too_many_redirects, "toomanyredirects"},
        {CURLE_URL_MALFORMAT, false, TransportFailure::invalid_url, "invalidurl"},
        {CURLE_ABORTED_BY_CALLBACK, true, TransportFailure::other, "requestexception"},
    };
    for (const auto& [code, connected, failure, word] : cases) {
        TransportError error = classify_curl_failure(code, "detail", connected);
        EXPECT_EQ(error.failure, failure) << code;
        EXPECT_THAT(folded(error.kind), ::testing::HasSubstr(word)) << code;
    }
    // The message says "timed out" whether the detail text is empty or not and whether the
    // connection was made.
    EXPECT_THAT(classify_curl_failure(CURLE_OPERATION_TIMEDOUT, "", true).message, ::testing::HasSubstr("timed out"));
    EXPECT_THAT(classify_curl_failure(CURLE_OPERATION_TIMEDOUT, "x", false).message, ::testing::HasSubstr("timed out"));
}

TEST(CurlTransport, OnlyWebSchemesAreFetched)
{
    CurlTransport transport;
    for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "gopher://example.com/", "no scheme"}) {
        HttpRequest request;
        request.url = url;
        auto result = transport.send(request);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().failure, TransportFailure::invalid_url) << url;
    }
}

} // namespace
} // namespace huntloom::fetch
