#pragma once

// Building blocks of the connectors' address recognition. All total: any text in, no failure.

#include "util/regex.h"

#include <optional>
#include <string>
#include <string_view>

namespace huntloom::ats::recognize {

// ASCII lower case (host names and the fixed markers compared here are ASCII).
[[nodiscard]] std::string lower(std::string_view text);
// Whether the lower-cased text contains `needle` (given in lower case).
[[nodiscard]] bool contains(std::string_view text, std::string_view needle);

// An http or https address with a host, split into its parts.
struct WebAddress
{
    std::string scheme; // "http" or "https"
    std::string host;   // lower-cased, without user information or port
    std::string netloc; // as written
    std::string path;
    std::string query;
    std::string fragment;
};
[[nodiscard]] std::optional<WebAddress> web_address(std::string_view url);

// Whether `host` is `domain` itself or one of its subdomains.
[[nodiscard]] bool host_within(std::string_view host, std::string_view domain);

// A pattern finding the first host label of an "http://" or "https://" address on `domain`
// (group 1). Build it once per connector.
[[nodiscard]] util::Regex first_label_pattern(std::string_view domain);
// The lower-cased group 1 of the first match, or nullopt.
[[nodiscard]] std::optional<std::string> first_group_lower(const util::Regex& pattern, std::string_view text);

// Strict tenant recognition: an http(s) address whose host is "{label}." + domain with a single
// label other than "www". The label (lower-cased) or nullopt.
[[nodiscard]] std::optional<std::string> strict_tenant(std::string_view url, std::string_view domain);

// The first value of a query parameter under either spelling, trimmed; nullopt when absent or empty.
[[nodiscard]] std::optional<std::string>
query_param(std::string_view query, std::string_view name, std::string_view other_spelling);

} // namespace huntloom::ats::recognize
