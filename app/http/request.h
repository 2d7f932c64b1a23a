#pragma once

// What a route handler receives. The transport (httplib) is hidden in server.cpp; handlers and
// tests see only these types, so routers are tested in-process without sockets.

#include "http/values.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::http {

// Header names compare without regard to letter case.
struct CaseInsensitiveLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

// Query parameters in the order they arrived; a name may repeat (`?id=1&id=2`).
class QueryParams
{
public:
    QueryParams() = default;
    explicit QueryParams(std::vector<std::pair<std::string, std::string>> items)
        : items_(std::move(items))
    {}

    // Whether the parameter appeared at all, even as `?name` or `?name=`.
    [[nodiscard]] bool present(std::string_view name) const;
    // The first value of the parameter, or nullopt when it is absent.
    [[nodiscard]] std::optional<std::string> first(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> all(std::string_view name) const;
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

class Request
{
public:
    std::string method; // upper case: GET, POST, …
    std::string path;   // decoded path without the query string
    QueryParams query;
    Headers headers;
    std::string body;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;

    // Path parameters of the matched route, already converted to their declared type.
    [[nodiscard]] std::int64_t path_int(std::string_view name) const;
    [[nodiscard]] const std::string& path_text(std::string_view name) const;

    // The body and query fields after validation: declared fields with their defaults filled in and
    // values converted to the declared types. Empty when the route declared no schema.
    [[nodiscard]] const Values& fields() const { return body_fields_; }
    [[nodiscard]] const Values& query_fields() const { return query_fields_; }

    // The parsed JSON body for routes that read it without a schema; null when there is no body.
    // Throws BadRequestBody (answered 422 by the router) when the body is not valid JSON.
    [[nodiscard]] nlohmann::json json_body() const;

private:
    friend class Router;
    std::map<std::string, std::string, std::less<>> path_text_;
    std::map<std::string, std::int64_t, std::less<>> path_int_;
    Values body_fields_;
    Values query_fields_;
};

// Splits "/api/x?a=1&b=%20" into a request; for tests and for the transport adapter.
Request make_request(std::string method, std::string_view target, std::string body = {}, Headers headers = {});

// Percent-decoding; '+' becomes a space only in query text. nullopt on a malformed escape.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view query);

} // namespace huntloom::http
