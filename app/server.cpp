#include "server.h"

#include "api/shell.h"
#include "http/security.h"
#include "http/static_files.h"
#include "util/log.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <strings.h>

#include <atomic>
#include <cstdint>

// Feature routers: include each router's header here as it lands.
#include "api/apply_kit.h"
#include "api/companies.h"
#include "api/favicon.h"
#include "api/keywords.h"
#include "api/packs.h"
#include "api/priorities.h"
#include "api/results.h"
#include "api/review_batches.h"
#include "api/roles.h"
#include "api/scan.h"
#include "api/schedule.h"
#include "api/searches.h"
#include "api/settings.h"
#include "api/tracker.h"
#include "db/database.h"
#include "engine/location/scope.h"
#include "engine/review/review_sessions.h"
#include "util/number.h"

namespace huntloom {

std::optional<http::Response> App::screen(const http::Request& head, std::optional<std::uint64_t> declared_length) const
{
    if (auto refused = http::check_request_source(head, context_.port)) {
        return refused;
    }
    if (declared_length && *declared_length > router_.body_limit(head.method, head.path)) {
        return http::payload_too_large();
    }
    return std::nullopt;
}

http::Response App::handle(http::Request request) const
{
    if (auto refused = http::check_request_source(request, context_.port)) {
        return std::move(*refused);
    }
    const std::string method = request.method;
    const std::string path = request.path;
    if (auto answered = router_.try_dispatch(std::move(request))) {
        return std::move(*answered);
    }
    if (method != "GET" && method != "HEAD") {
        return http::method_not_allowed();
    }
    return http::serve_static(context_.web_root, path);
}

std::unique_ptr<App> create_app(api::AppContext& context)
{
    auto app = std::make_unique<App>(context);
    http::Router& router = app->router();
    api::AppContext& ctx = context;

    // Feature routers attach in one fixed order: ai, companies, keywords, scan, results, priorities,
    // onboarding, review, review_batches, roles, custom_roles, discover, evidence, role_finder,
    // tracker, schedule, packs, first run and updates, settings, today, apply_kit, health, searches,
    // favicon, autoapply. A router that arrives takes its place in that order.
    api::add_companies_routes(router, ctx);
    api::add_keywords_routes(router, ctx);
    api::add_scan_routes(router, ctx);
    api::add_results_routes(router, ctx);
    api::add_priorities_routes(router, ctx);
    api::add_review_batches_routes(router, ctx);
    api::add_roles_routes(router, ctx);
    api::add_tracker_routes(router, ctx);
    api::add_schedule_routes(router, ctx);
    api::add_packs_routes(router, ctx);
    api::add_first_run_routes(router, ctx);
    api::add_settings_routes(router, ctx);
    api::add_apply_kit_routes(router, ctx);
    api::add_searches_routes(router, ctx);
    api::add_favicon_routes(router, ctx);

    // The shell's own routes come after every feature; the static files come last (App::handle).
    api::add_shell_routes(router, context);
    return app;
}

namespace {

// The maintenance steps arrive with their subsystems; each is called here in its place.
void recover_discovery_runs(api::AppContext&) {}
void start_contribution_flush(api::AppContext&) {}
// Classifies the stored matches that have no geography yet, on its own thread, once per process.
void schedule_geo_backfill(api::AppContext& context)
{
    auto db_path = context.db_path;
    context.geo_backfill = std::make_shared<location::BackfillRunner>(
        [db_path] { return db::connect(db_path); }, review::heal_emptied_active_session, context.resources.metros());
    context.geo_backfill->schedule();
}

} // namespace

void run_startup_maintenance(api::AppContext& context)
{
    try {
        recover_discovery_runs(context);
        start_contribution_flush(context);
    } catch (const std::exception& error) {
        log::error("huntloom.main", "discover startup maintenance failed: {}", error.what());
    }
    try {
        schedule_geo_backfill(context);
    } catch (const std::exception& error) {
        log::error("huntloom.main", "geo backfill scheduling failed: {}", error.what());
    }
}

namespace {

http::Request from_transport(const httplib::Request& in)
{
    http::Headers headers;
    for (const auto& [name, value] : in.headers) {
        // httplib adds these for its own bookkeeping; they are not the client's.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;
        }
        headers.emplace(name, value);
    }
    std::string_view target = in.target.empty() ? std::string_view(in.path) : std::string_view(in.target);
    return http::make_request(in.method, target, in.body, std::move(headers));
}

// The declared body length; nullopt when the request declares none (or an unreadable one, which
// the transport refuses by itself).
std::optional<std::uint64_t> declared_length(const httplib::Request& in)
{
    if (!in.has_header("Content-Length")) {
        return std::nullopt;
    }
    return util::parse_unsigned(in.get_header_value("Content-Length"));
}

bool is_chunked(const httplib::Request& in)
{
    return strcasecmp(in.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

void to_transport(http::Response response, httplib::Response& out)
{
    out.status = response.status;
    for (const auto& [name, value] : response.headers) {
        out.set_header(name, value);
    }
    if (!response.stream) {
        // What set_content does, without copying a large answer.
        out.body = std::move(response.body);
        auto [first, last] = out.headers.equal_range("Content-Type");
        out.headers.erase(first, last);
        out.set_header("Content-Type", response.content_type);
        return;
    }
    auto stream = std::move(response.stream);
    out.set_chunked_content_provider(response.content_type, [stream](std::size_t, httplib::DataSink& sink) {
        stream([&sink](std::string_view chunk) { return sink.write(chunk.data(), chunk.size()); });
        sink.done();
        return true;
    });
}

} // namespace

struct HttpServer::Impl
{
    httplib::Server server;
    std::atomic<const App*> app{nullptr};
};

HttpServer::HttpServer()
    : impl_(std::make_unique<Impl>())
{
    httplib::Server& server = impl_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(ServerWorkerThreads); };
    // One request per connection. The transport serves the next request of a kept connection from
    // whatever bytes follow, so a request answered without reading its body would have that body
    // read as further requests (and a body without line ends buffered whole). Connections on
    // loopback are cheap, and no idle connection holds a worker.
    server.set_keep_alive_max_count(1);
    // A connection that sends nothing is let go after a second rather than holding a worker for five.
    server.set_keep_alive_timeout(1);
    // Every request goes through App. The transport calls the pre-routing handler with the headers
    // only, before it reads any body: a request refused there, or declaring a body too large for its
    // route, is answered without reading the body. A request that declares no body (neither a
    // length nor chunks) has none, and is answered there too rather than left waiting for one.
    server.set_pre_routing_handler([impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        const App* app = impl->app.load();
        if (app == nullptr) {
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        http::Request head = from_transport(req);
        if (auto refused = app->screen(head, declared_length(req))) {
            to_transport(std::move(*refused), res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!req.has_header("Content-Length") && !is_chunked(req)) {
            to_transport(app->handle(std::move(head)), res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Bodies are read here, piece by piece, and no further than the route takes: a chunked body
    // declares no length, and the transport sets no bound of its own on one.
    auto handle_with_body =
        [impl = impl_.get()](
            const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read_body) {
            const App* app = impl->app.load();
            if (app == nullptr) {
                res.status = 503;
                return;
            }
            http::Request request = from_transport(req);
            const std::size_t limit = app->router().body_limit(request.method, request.path);
            bool too_large = false;
            read_body([&](const char* data, std::size_t size) {
                too_large = request.body.size() + size > limit;
                if (!too_large) {
                    request.body.append(data, size);
                }
                return !too_large;
            });
            to_transport(too_large ? http::payload_too_large() : app->handle(std::move(request)), res);
        };
    server.Post(".*", handle_with_body);
    server.Put(".*", handle_with_body);
    server.Patch(".*", handle_with_body);
    server.Delete(".*", handle_with_body);
    // A GET or OPTIONS that declares a body: the body is never used.
    auto handle = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        const App* app = impl->app.load();
        if (app == nullptr) {
            res.status = 503;
            return;
        }
        to_transport(app->handle(from_transport(req)), res);
    };
    server.Get(".*", handle);
    server.Options(".*", handle);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
        log::error("huntloom.server", "transport error while answering a request");
        to_transport(http::internal_error(), res);
    });
}

HttpServer::~HttpServer()
{
    stop();
}

tl::expected<int, std::string> HttpServer::bind(int port)
{
    if (port == 0) {
        int bound = impl_->server.bind_to_any_port("127.0.0.1");
        if (bound <= 0) {
            return tl::unexpected(std::string("could not bind a loopback port"));
        }
        return bound;
    }
    if (!impl_->server.bind_to_port("127.0.0.1", port)) {
        return tl::unexpected("could not bind 127.0.0.1:" + std::to_string(port));
    }
    return port;
}

bool HttpServer::serve(const App& app)
{
    impl_->app.store(&app);
    return impl_->server.listen_after_bind();
}

void HttpServer::stop()
{
    impl_->server.stop();
}

tl::expected<LocalAnswer, std::string> local_request(
    std::string_view method, int port, std::string_view path, std::chrono::milliseconds timeout, std::string_view body)
{
    httplib::Client client("127.0.0.1", port);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    client.set_connection_timeout(seconds.count(), micros.count());
    client.set_read_timeout(seconds.count(), micros.count());
    client.set_write_timeout(seconds.count(), micros.count());
    client.set_keep_alive(false);
    const std::string target(path);
    httplib::Result result =
        method == "POST" ? client.Post(target, std::string(body), "application/json") : client.Get(target);
    if (!result) {
        return tl::unexpected(httplib::to_string(result.error()));
    }
    return LocalAnswer{result->status, result->body};
}

} // namespace huntloom
