/*
 * Turns route patterns into typed segments when a route is added, and matches request paths
 * against those segments at dispatch time. add splits the pattern, sorts each segment into a kind
 * and rejects malformed or duplicate patterns. lookup then rates every route with fit and keeps
 * the best one by precedence. try_dispatch binds the path parameters, checks the body size,
 * validates the query and body schemas and calls the handler, turning exceptions into 422 or 500.
 * body_limit reuses lookup so the transport can check a body's size before reading it. Routes live
 * behind unique_ptr, so the Route& that add returns stays valid as routes_ grows.
 */
#include "http/router.h"

#include "util/log.h"
#include "util/number.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace huntloom::http {

namespace {

// Drops one leading slash and keeps empty segments. "/api/x/" gives ["api","x",""], and both ""
// and "/" give [""]. A trailing slash therefore adds an empty last part.
std::vector<std::string_view> split_path(std::string_view path)
{
    std::vector<std::string_view> parts;
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    while (true) {
        std::size_t slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string error_kind(const std::exception& error)
{
    // Demangles the exception's type name through the Itanium ABI and falls back to the mangled
    // name on failure. free releases the buffer that __cxa_demangle allocates.
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string kind = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    return kind;
}

} // namespace

Route& Route::body(Schema schema)
{
    body_ = std::move(schema);
    return *this;
}

Route& Route::query(Schema schema)
{
    query_ = std::move(schema);
    return *this;
}

Route& Route::max_body(std::size_t bytes)
{
    max_body_ = bytes;
    return *this;
}

Route& Router::add(std::string_view method, std::string_view pattern, Handler handler)
{
    if (pattern.empty() || pattern.front() != '/') {
        throw std::invalid_argument("route pattern must start with '/': " + std::string(pattern));
    }
    auto route = std::make_unique<Route>();
    route->method_ = std::string(method);
    route->pattern_ = std::string(pattern);
    route->handler_ = std::move(handler);
    auto parts = split_path(pattern);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        // A segment counts as a parameter only when it is wrapped in braces. "{}" gets through
        // here but is rejected below for having no name.
        if (part.size() >= 2 && part.front() == '{' && part.back() == '}') {
            std::string_view inner = part.substr(1, part.size() - 2);
            std::size_t colon = inner.find(':');
            std::string name(inner.substr(0, colon));
            // "{id}" has no colon, so its type is empty and it becomes a text parameter.
            std::string_view type = colon == std::string_view::npos ? "" : inner.substr(colon + 1);
            Route::SegmentKind kind = Route::SegmentKind::text;
            if (type == "int") {
                kind = Route::SegmentKind::integer;
            } else if (type == "path" && i + 1 == parts.size()) {
                kind = Route::SegmentKind::rest;
            } else if (!type.empty()) {
                throw std::invalid_argument("unknown parameter type in route: " + std::string(pattern));
            }
            if (name.empty()) {
                throw std::invalid_argument("unnamed parameter in route: " + std::string(pattern));
            }
            route->segments_.push_back({kind, std::move(name)});
        } else {
            route->segments_.push_back({Route::SegmentKind::fixed, std::string(part)});
        }
    }
    // Duplicates are found by raw pattern text, so "/a/{x}" and "/a/{y}" are both accepted even
    // though they have the same shape.
    for (const auto& existing : routes_) {
        if (existing->method_ == route->method_ && existing->pattern_ == route->pattern_) {
            throw std::invalid_argument("route added twice: " + route->method_ + " " + route->pattern_);
        }
    }
    routes_.push_back(std::move(route));
    return *routes_.back();
}

namespace {

enum class Fit
{
    none,
    shape_only,
    full
};

// How a route fits the path segments: `shape_only` when everything but an integer parameter
// fits (answered 422 if nothing fits better).
Fit fit(const std::vector<Route::Segment>& segments, const std::vector<std::string_view>& parts, auto kind_of)
{
    // kind_of gives the SegmentKind number: 0 fixed, 1 integer, 2 text, 3 rest. With a rest
    // segment the path only needs at least as many parts. For example, "/files/{p:path}" rejects
    // "/files" but fits "/files/", whose rest part is empty.
    bool rest = !segments.empty() && kind_of(segments.back()) == 3;
    if (rest ? parts.size() < segments.size() : parts.size() != segments.size()) {
        return Fit::none;
    }
    Fit result = Fit::full;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        int kind = kind_of(segments[i]);
        if (kind == 0 && segments[i].text != parts[i]) {
            return Fit::none;
        }
        if ((kind == 1 || kind == 2) && parts[i].empty()) {
            return Fit::none;
        }
        // A non-integer id only lowers the result to shape_only. The scan goes on, so a later
        // fixed mismatch still returns none.
        if (kind == 1 && !util::parse_int(parts[i])) {
            result = Fit::shape_only;
        }
    }
    return result;
}

} // namespace

Router::Match Router::lookup(const std::string& method, const std::vector<std::string_view>& parts) const
{
    auto kind_of = [](const Route::Segment& s) { return static_cast<int>(s.kind); };
    // Kind lists compare lexicographically. For example, /api/companies/collections gives [0,0,0],
    // which beats [0,0,1] for /api/companies/{id:int}.
    auto precedence = [&](const Route* route) {
        std::vector<int> key;
        for (const auto& segment : route->segments_) {
            key.push_back(kind_of(segment));
        }
        return key;
    };
    Match match;
    for (const auto& route : routes_) {
        Fit f = fit(route->segments_, parts, kind_of);
        if (f == Fit::none) {
            continue;
        }
        // Set before the method check, so a path served only by another method answers 405 rather
        // than 404.
        match.path_known = true;
        if (route->method_ != method) {
            continue;
        }
        if (f == Fit::shape_only) {
            // Keeps the first shape-only route in the order routes were added.
            match.shape_match = match.shape_match ? match.shape_match : route.get();
            continue;
        }
        // Fixed segments sort before parameters; among equals the route added first wins.
        if (match.best == nullptr || precedence(route.get()) < precedence(match.best)) {
            match.best = route.get();
        }
    }
    return match;
}

std::size_t Router::body_limit(std::string_view method, std::string_view path) const
{
    // HEAD maps to GET here too, matching try_dispatch. A path with no full match gets
    // DefaultBodyLimit.
    const std::string name = method == "HEAD" ? std::string("GET") : std::string(method);
    const Route* route = lookup(name, split_path(path)).best;
    return route != nullptr && route->max_body_ ? *route->max_body_ : DefaultBodyLimit;
}

std::optional<Response> Router::try_dispatch(Request request) const
{
    const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;
    auto parts = split_path(request.path);
    const Match match = lookup(method, parts);
    const Route* best = match.best;
    const Route* shape_match = match.shape_match;
    const bool path_known = match.path_known;
    if (best == nullptr) {
        // shape_match is set only for routes of this method. A bad id with the right method
        // answers 422; with another method it answers 405.
        if (shape_match != nullptr) {
            std::vector<Problem> problems;
            for (std::size_t i = 0; i < shape_match->segments_.size(); ++i) {
                const auto& segment = shape_match->segments_[i];
                // parts[i] is in range because fit already checked that the lengths agree.
                if (segment.kind == Route::SegmentKind::integer && !util::parse_int(parts[i])) {
                    problems.push_back(
                        {{std::string("path"), segment.text},
                         "Input should be a valid integer, unable to parse string as an integer",
                         "int_parsing"});
                }
            }
            return validation_error(problems);
        }
        if (path_known) {
            return method_not_allowed();
        }
        return std::nullopt;
    }

    for (std::size_t i = 0; i < best->segments_.size(); ++i) {
        const auto& segment = best->segments_[i];
        if (segment.kind == Route::SegmentKind::integer) {
            // The dereference holds because `best` fit fully, so every integer part parses. The
            // text is stored too, so path_text also works for integer parameters.
            request.path_int_[segment.text] = *util::parse_int(parts[i]);
            request.path_text_[segment.text] = std::string(parts[i]);
        } else if (segment.kind == Route::SegmentKind::text) {
            request.path_text_[segment.text] = std::string(parts[i]);
        } else if (segment.kind == Route::SegmentKind::rest) {
            // Joins the decoded parts again with '/'. For example, "/files/a/b" with {p:path} at
            // index 1 gives "a/b".
            std::string rest;
            for (std::size_t j = i; j < parts.size(); ++j) {
                rest += (j > i ? "/" : "") + std::string(parts[j]);
            }
            request.path_text_[segment.text] = std::move(rest);
        }
    }

    // Checked after matching, so the route's own limit applies even when the transport has already
    // read the body.
    if (request.body.size() > best->max_body_.value_or(DefaultBodyLimit)) {
        return payload_too_large();
    }

    // Query and body problems are gathered into one 422, query problems first.
    std::vector<Problem> problems;
    if (best->query_) {
        auto query = validate_query(*best->query_, request.query);
        if (query) {
            request.query_fields_ = std::move(*query);
        } else {
            problems = std::move(query.error());
        }
    }
    if (best->body_) {
        auto body = validate_body(*best->body_, request.body);
        if (body) {
            request.body_fields_ = std::move(*body);
        } else {
            problems.insert(problems.end(), body.error().begin(), body.error().end());
        }
    }
    if (!problems.empty()) {
        return validation_error(problems);
    }

    // The handler sees the request with its bound fields filled in.
    try {
        return best->handler_(request);
    } catch (const BadRequestBody&) {
        return validation_error({{{std::string("body")}, "JSON decode error", "json_invalid"}});
    } catch (const std::exception& error) {
        // The kind only: a parser's or library's message can quote what the request carried.
        log::error("huntloom.server", "unhandled error in {} {}: {}", best->method_, best->pattern_, error_kind(error));
        return internal_error();
    } catch (...) {
        log::error("huntloom.server", "unhandled error in {} {}: unknown kind", best->method_, best->pattern_);
        return internal_error();
    }
}

Response Router::dispatch(Request request) const
{
    auto response = try_dispatch(std::move(request));
    // A nullopt from try_dispatch means that no route of any method has this path.
    return response ? std::move(*response) : not_found();
}

} // namespace huntloom::http
