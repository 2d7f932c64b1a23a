#pragma once

// Address parsing shared by the fetcher, the connectors and the address policy. The split follows
// the generic URI syntax the way browsers and Python's urlsplit read web addresses: lenient, never
// failing, so that any text (even page HTML) can be handed in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::fetch {

struct UrlParts
{
    std::string scheme; // lower-cased; empty when the text has none
    std::string netloc; // as written (user information and port included)
    std::string path;
    std::string query;    // without the "?"
    std::string fragment; // without the "#"
    bool has_query = false;
    bool has_fragment = false;
};

[[nodiscard]] UrlParts split_url(std::string_view url);
[[nodiscard]] std::string join_url(const UrlParts& parts);

// The host of a network location: user information and port removed, brackets of an IPv6
// literal removed, lower-cased. Empty when there is none.
[[nodiscard]] std::string netloc_hostname(std::string_view netloc);
[[nodiscard]] std::string url_hostname(std::string_view url);

// The port written in a network location: nullopt when none is written; an error when it is not
// a number from 0 to 65535.
struct PortResult
{
    std::optional<int> port;
    bool valid = true;
};
[[nodiscard]] PortResult netloc_port(std::string_view netloc);

// The key of a host's request gate: the lower-cased network location, or "_" when there is none.
[[nodiscard]] std::string host_key(std::string_view url);

// Resolves a reference against a base address (redirect locations, links in pages).
[[nodiscard]] std::string resolve_url(std::string_view base, std::string_view reference);

[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_as_space = false);
// Every byte outside A-Z a-z 0-9 "_.-~" and the `safe` set is percent-encoded.
[[nodiscard]] std::string percent_encode(std::string_view text, std::string_view safe = "");

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
// Form-style query decoding ("+" is a space); pairs without "=" get an empty value.
[[nodiscard]] QueryPairs parse_query(std::string_view query);
// The first value of a query parameter, or nullopt.
[[nodiscard]] std::optional<std::string> query_value(std::string_view query, std::string_view name);
// Form encoding of name=value pairs ("$" goes out as "%24", a space as "+").
[[nodiscard]] std::string encode_query(const QueryPairs& pairs);

} // namespace huntloom::fetch
