/*
 * Splits, joins and resolves addresses as plain strings, takes host, port and gate key from the
 * authority, and percent-codes text and query pairs. split_url underlies most of it: it cleans the
 * input, then peels off the scheme, authority, fragment and query in that order; join_url puts
 * such parts back together.
 */
#include "engine/fetch/url.h"

#include "util/number.h"

#include <algorithm>
#include <cctype>

namespace huntloom::fetch {

namespace {

bool is_scheme_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Strips what browsers strip before parsing: surrounding control characters and spaces, and every
// tab or line break inside.
std::string clean_input(std::string_view url)
{
    std::size_t begin = 0;
    std::size_t end = url.size();
    // Bytes 0x20 and below are trimmed at both ends, while inside only tab, CR and LF are dropped:
    // " a\tb c\n" becomes "ab c".
    while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (url[i] != '\t' && url[i] != '\r' && url[i] != '\n') {
            out.push_back(url[i]);
        }
    }
    return out;
}

// Moves segments from input to output while resolving "." and "..". Example: "/a/b/../c/./d"
// outputs "/a", then "/a/b", drops "/b" at "/../", then appends "/c" and "/d", giving "/a/c/d".
std::string remove_dot_segments(std::string_view path)
{
    std::string input(path);
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0 || input.rfind("/./", 0) == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // At the root the output simply stays empty, so "/../x" gives "/x".
            input = input == "/.." ? "/" : input.substr(3);
            auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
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

UrlParts split_url(std::string_view raw)
{
    std::string url = clean_input(raw);
    UrlParts parts;
    std::string_view rest = url;
    auto colon = rest.find(':');
    // A scheme needs a leading letter and only letters, digits, '+', '-' or '.' before the first
    // colon; "/a:b" therefore has no scheme and stays a path.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0])) != 0 &&
        std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        parts.scheme = lower_ascii(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        auto end = rest.find_first_of("/?#", 2);
        parts.netloc = std::string(rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // The fragment is cut before the query, so in "p#f?x" the '?' stays in the fragment. The has_
    // flags keep a bare "?" or "#" distinct from none.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        parts.has_fragment = true;
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        parts.query = std::string(rest.substr(q + 1));
        parts.has_query = true;
        rest = rest.substr(0, q);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string join_url(const UrlParts& parts)
{
    std::string out;
    if (!parts.scheme.empty()) {
        out += parts.scheme + ":";
    }
    // http and https always get "//", even with an empty authority, and a path not starting with
    // '/' gets one after the authority.
    if (!parts.netloc.empty() || parts.scheme == "http" || parts.scheme == "https") {
        out += "//" + parts.netloc;
        if (!parts.path.empty() && parts.path[0] != '/') {
            out += "/";
        }
    }
    out += parts.path;
    if (parts.has_query || !parts.query.empty()) {
        out += "?" + parts.query;
    }
    if (parts.has_fragment || !parts.fragment.empty()) {
        out += "#" + parts.fragment;
    }
    return out;
}

std::string netloc_hostname(std::string_view netloc)
{
    auto at = netloc.rfind('@');
    std::string_view hostinfo = at == std::string_view::npos ? netloc : netloc.substr(at + 1);
    // User info up to the last '@' is dropped; a bracketed host is returned without brackets,
    // otherwise the name ends at the first colon: "u@[2001:DB8::1]:8443" gives "2001:db8::1".
    if (!hostinfo.empty() && hostinfo[0] == '[') {
        auto close = hostinfo.find(']');
        return lower_ascii(hostinfo.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return lower_ascii(hostinfo.substr(0, hostinfo.find(':')));
}

std::string url_hostname(std::string_view url)
{
    return netloc_hostname(split_url(url).netloc);
}

// {} means no port was written ("h" or "h:"); {nullopt, false} means a port was written but is not
// a number from 0 to 65535, such as "h:65536" or "h:8a".
PortResult netloc_port(std::string_view netloc)
{
    auto at = netloc.rfind('@');
    std::string_view hostinfo = at == std::string_view::npos ? netloc : netloc.substr(at + 1);
    std::string_view port_text;
    if (!hostinfo.empty() && hostinfo[0] == '[') {
        auto close = hostinfo.find(']');
        if (close == std::string_view::npos) {
            return {};
        }
        std::string_view after = hostinfo.substr(close + 1);
        if (after.empty() || after[0] != ':') {
            return {};
        }
        port_text = after.substr(1);
    } else {
        auto colon = hostinfo.find(':');
        if (colon == std::string_view::npos) {
            return {};
        }
        port_text = hostinfo.substr(colon + 1);
    }
    if (port_text.empty()) {
        return {};
    }
    if (port_text.size() > 5 ||
        !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {std::nullopt, false};
    }
    auto port = util::parse_int(port_text);
    if (!port || *port > 65535) {
        return {std::nullopt, false};
    }
    return {static_cast<int>(*port), true};
}

std::string host_key(std::string_view url)
{
    // User info and port are part of the key; addresses without an authority all share the key
    // "_".
    std::string netloc = lower_ascii(split_url(url).netloc);
    return netloc.empty() ? "_" : netloc;
}

std::string resolve_url(std::string_view base_text, std::string_view reference)
{
    const std::string cleaned = clean_input(reference);
    UrlParts ref = split_url(cleaned);
    UrlParts base = split_url(base_text);
    std::string_view after_scheme = cleaned;
    if (!ref.scheme.empty()) {
        after_scheme.remove_prefix(ref.scheme.size() + 1);
    }
    const bool ref_has_authority = after_scheme.substr(0, 2) == "//";
    UrlParts out;
    // A reference with its own scheme is absolute only when that scheme differs from the base's or
    // an authority follows; "https:x" against an https base is resolved as relative.
    if (!ref.scheme.empty() && (ref.scheme != base.scheme || ref_has_authority)) {
        out = ref;
        out.path = remove_dot_segments(ref.path);
        return join_url(out);
    }
    out.scheme = base.scheme;
    if (ref_has_authority) {
        out.netloc = ref.netloc;
        out.path = remove_dot_segments(ref.path);
        out.query = ref.query;
        out.has_query = ref.has_query;
    } else {
        out.netloc = base.netloc;
        if (ref.path.empty()) {
            out.path = base.path;
            out.query = ref.has_query ? ref.query : base.query;
            out.has_query = ref.has_query || base.has_query;
        } else {
            std::string merged;
            if (ref.path[0] == '/') {
                merged = ref.path;
            } else if (!base.netloc.empty() && base.path.empty()) {
                merged = "/" + ref.path;
            } else {
                auto slash = base.path.rfind('/');
                merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
            }
            out.path = remove_dot_segments(merged);
            out.query = ref.query;
            out.has_query = ref.has_query;
        }
    }
    // The fragment always comes from the reference; the base's is never kept.
    out.fragment = ref.fragment;
    out.has_fragment = ref.has_fragment;
    return join_url(out);
}

std::string percent_decode(std::string_view text, bool plus_as_space)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; "%zz" or a trailing "%4" is copied as
        // is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else if (plus_as_space && text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percent_encode(std::string_view text, std::string_view safe)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Every byte not kept here, each byte of a multi-byte character included, becomes %XX in
        // upper-case hex.
        if (std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-' || c == '~' ||
            safe.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(Hex[c >> 4]);
            out.push_back(Hex[c & 15]);
        }
    }
    return out;
}

QueryPairs parse_query(std::string_view query)
{
    QueryPairs pairs;
    std::size_t start = 0;
    // Empty items are skipped, an item without '=' gets an empty value, and both parts decode '+'
    // as space: "a=1&&b&c=x+y" gives (a,1), (b,""), (c,"x y"). Duplicates keep their order.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        std::string_view item =
            query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            std::string name = percent_decode(item.substr(0, eq), true);
            std::string value =
                eq == std::string_view::npos ? std::string() : percent_decode(item.substr(eq + 1), true);
            pairs.emplace_back(std::move(name), std::move(value));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pairs;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name)
{
    for (auto& [key, value] : parse_query(query)) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string encode_query(const QueryPairs& pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) {
            out += "&";
        }
        // Spaces in values survive encoding and then become '+', while names encode a space as
        // %20: name "a b" with value "c d&" gives "a%20b=c+d%26".
        std::string encoded_value = percent_encode(value, " ");
        std::replace(encoded_value.begin(), encoded_value.end(), ' ', '+');
        out += percent_encode(name) + "=" + encoded_value;
    }
    return out;
}

} // namespace huntloom::fetch
