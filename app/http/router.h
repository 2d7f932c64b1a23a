#pragma once

// The route table every feature router adds its routes to.
//
// How to add a router (one file per feature, app/api/<feature>.cpp with app/api/<feature>.h):
//
//   // app/api/keywords.h
//   namespace huntloom::api {
//   void add_keywords_routes(http::Router& router, AppContext& app);
//   }
//
//   // app/api/keywords.cpp
//   void add_keywords_routes(http::Router& router, AppContext& app)
//   {
//       router.get("/api/keywords", [&app](const http::Request&) { return list_keywords(app); });
//       router.post("/api/keywords", [&app](const http::Request& req) { return add_keyword(app, req.fields()); })
//           .body(http::Schema().add(http::Field::string("keyword").required().max_length(200)));
//       router.del("/api/keywords/{keyword_id:int}", [&app](const http::Request& req) {
//           return delete_keyword(app, req.path_int("keyword_id"));
//       });
//   }
//
// then list the source in app/api/CMakeLists.txt and add the call in its place in create_app
// (app/server.cpp), which attaches routers in the fixed order its comment lists. Handlers are blocking
// functions run on the server's worker pool (several at once): open short database connections with
// `db::connect(app.db_path)` / `db::connection(fn, app.db_path)`, keep a router's shared state (a
// job, a progress record) in an object the router's lambdas capture, guarded by its own lock, and
// never in a global. Tests build a Router, call add_<feature>_routes and dispatch requests made
// with http::make_request, without sockets.
//
// Patterns: fixed segments, `{name}` (any one segment, read with path_text), `{name:int}` (an
// integer row id, read with path_int; anything else answers 422) and a final `{name:path}` (the
// rest of the path). A fixed segment wins over a parameter in the same position, whatever the order
// the routes were added in, so `/api/companies/collections` never reaches `/api/companies/{id:int}`.
//
// The router answers by itself: 404 for an unknown path, 405 for a known path with another method,
// 413 for a body over the route's limit, 422 for a path id that is not an integer or a body or query
// that fails its schema, and 500 for an
// exception that escapes a handler (logged with its kind, never with request content).

#include "http/request.h"
#include "http/response.h"
#include "http/validation.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::http {

using Handler = std::function<Response(const Request& request)>;

// The largest request body a route takes unless it declares more: JSON bodies are small.
inline constexpr std::size_t DefaultBodyLimit = std::size_t{4} * 1024 * 1024;

// Thrown by Request::json_body for a body that is not JSON; the router answers 422.
class BadRequestBody : public std::runtime_error
{
public:
    BadRequestBody()
        : std::runtime_error("request body is not valid JSON")
    {}
};

class Route
{
public:
    // Declares the body fields; the handler reads them through Request::fields().
    Route& body(Schema schema);
    // Declares the query parameters; the handler reads them through Request::query_fields().
    Route& query(Schema schema);
    // Raises the largest request body the route takes above DefaultBodyLimit (uploads, imports).
    Route& max_body(std::size_t bytes);

    [[nodiscard]] const std::string& method() const { return method_; }
    [[nodiscard]] const std::string& pattern() const { return pattern_; }

    // A compiled pattern segment; the kind's order is the precedence (fixed first).
    enum class SegmentKind
    {
        fixed = 0,
        integer = 1,
        text = 2,
        rest = 3
    };
    struct Segment
    {
        SegmentKind kind;
        std::string text; // the fixed text, or the parameter's name
    };

private:
    friend class Router;

    std::string method_;
    std::string pattern_;
    std::vector<Segment> segments_;
    Handler handler_;
    std::optional<Schema> body_;
    std::optional<Schema> query_;
    std::optional<std::size_t> max_body_;
};

class Router
{
public:
    Router() = default;
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    Route& get(std::string_view pattern, Handler handler) { return add("GET", pattern, std::move(handler)); }
    Route& post(std::string_view pattern, Handler handler) { return add("POST", pattern, std::move(handler)); }
    Route& put(std::string_view pattern, Handler handler) { return add("PUT", pattern, std::move(handler)); }
    Route& patch(std::string_view pattern, Handler handler) { return add("PATCH", pattern, std::move(handler)); }
    Route& del(std::string_view pattern, Handler handler) { return add("DELETE", pattern, std::move(handler)); }
    // Throws std::invalid_argument for a malformed pattern or a duplicate method and pattern.
    Route& add(std::string_view method, std::string_view pattern, Handler handler);

    // Runs the route for the request, or nullopt when no route has this path (so the caller can
    // fall back to static files). HEAD is served by the GET route.
    [[nodiscard]] std::optional<Response> try_dispatch(Request request) const;
    // The same, answering 404 when no route has this path.
    [[nodiscard]] Response dispatch(Request request) const;

    [[nodiscard]] std::size_t size() const { return routes_.size(); }

    // The largest body the route for this method and path takes (DefaultBodyLimit when no route
    // matches), so the transport can refuse a larger one before reading it.
    [[nodiscard]] std::size_t body_limit(std::string_view method, std::string_view path) const;

private:
    struct Match
    {
        const Route* best = nullptr;
        const Route* shape_match = nullptr; // fits but for an integer parameter
        bool path_known = false;            // some route of any method has this path
    };
    [[nodiscard]] Match lookup(const std::string& method, const std::vector<std::string_view>& parts) const;

    std::vector<std::unique_ptr<Route>> routes_;
};

} // namespace huntloom::http
