/*
 * Turns a raw request target into a decoded path and ordered query pairs, and serves lookups on
 * headers, query, path parameters and the JSON body. Query keys and values are percent-decoded
 * with '+' read as a space, while the path keeps '+'. Headers compare names case-insensitively
 * through CaseInsensitiveLess. Missing path parameters throw `std::out_of_range`, and an
 * unparsable body throws BadRequestBody.
 */
#include "http/request.h"

#include "http/router.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace huntloom::http {

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// Folds only ASCII A–Z, so "Content-Type" and "content-type" are equivalent keys (neither is
// less). When one name is a prefix of the other, the shorter one sorts first.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = lower(a[i]);
        char y = lower(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// Query pairs are kept in arrival order, with duplicates, so each lookup is a linear scan. `first`
// returns the earliest match and `all` returns every match in order.
bool QueryParams::present(std::string_view name) const
{
    for (const auto& [key, value] : items_) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> QueryParams::first(std::string_view name) const
{
    for (const auto& [key, value] : items_) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> QueryParams::all(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : items_) {
        if (key == name) {
            values.push_back(value);
        }
    }
    return values;
}

std::optional<std::string> Request::header(std::string_view name) const
{
    auto it = headers.find(name);
    if (it == headers.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::int64_t Request::path_int(std::string_view name) const
{
    auto it = path_int_.find(name);
    if (it == path_int_.end()) {
        throw std::out_of_range("no integer path parameter: " + std::string(name));
    }
    return it->second;
}

const std::string& Request::path_text(std::string_view name) const
{
    auto it = path_text_.find(name);
    if (it == path_text_.end()) {
        throw std::out_of_range("no path parameter: " + std::string(name));
    }
    return it->second;
}

nlohmann::json Request::json_body() const
{
    // A body that is empty or only whitespace yields JSON null instead of a parse error.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        return nullptr;
    }
    auto parsed = util::parse_json(body);
    if (!parsed) {
        throw BadRequestBody();
    }
    return std::move(*parsed);
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two characters after '%': "%4" at the end of the text fails the
            // whole decode.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            // Two hex digits form one byte, so "%2F" gives 2·16+15 = 47, the '/' character.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> items;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        // Empty segments, as in "a=1&&b=2", are skipped.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.empty()) {
            continue;
        }
        std::size_t eq = part.find('=');
        std::string_view raw_key = part.substr(0, eq);
        // A part without '=' becomes a key with an empty value, so "flag" gives ("flag", "").
        std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        auto key = percent_decode(raw_key, true);
        auto value = percent_decode(raw_value, true);
        // A pair whose key or value has a malformed escape is dropped, and the other pairs are
        // still kept.
        if (key && value) {
            items.emplace_back(std::move(*key), std::move(*value));
        }
    }
    return items;
}

Request make_request(std::string method, std::string_view target, std::string body, Headers headers)
{
    Request request;
    request.method = std::move(method);
    std::size_t question = target.find('?');
    std::string_view raw_path = target.substr(0, question);
    // The path is decoded with '+' kept literally; if decoding fails, the raw undecoded path is
    // used instead of rejecting the request.
    auto decoded = percent_decode(raw_path, false);
    request.path = decoded ? *decoded : std::string(raw_path);
    if (question != std::string_view::npos) {
        request.query = QueryParams(parse_query_string(target.substr(question + 1)));
    }
    request.body = std::move(body);
    request.headers = std::move(headers);
    return request;
}

} // namespace huntloom::http
