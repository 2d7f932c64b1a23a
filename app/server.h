#pragma once

// The local HTTP application and its transport. create_app builds the application (feature routers
// in their fixed order, then the shell routes, then the static files) and App::handle answers one
// request, with the loopback checks first; tests call it in-process. HttpServer puts an App on
// 127.0.0.1 with a pool of 8 worker threads; it is the only code that knows the transport library.

#include "api/app_context.h"
#include "http/request.h"
#include "http/response.h"
#include "http/router.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom {

class App
{
public:
    explicit App(api::AppContext& context)
        : context_(context)
    {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Host/Origin checks, then the routes, then the web folder's files.
    [[nodiscard]] http::Response handle(http::Request request) const;
    // The answer to a request judged on its headers alone, before its body is read: a refusal of
    // its source, or 413 when the declared body is larger than its route takes; nullopt to go on.
    [[nodiscard]] std::optional<http::Response>
    screen(const http::Request& head, std::optional<std::uint64_t> declared_length) const;

    [[nodiscard]] http::Router& router() { return router_; }
    [[nodiscard]] const http::Router& router() const { return router_; }
    [[nodiscard]] api::AppContext& context() { return context_; }

private:
    api::AppContext& context_;
    http::Router router_;
};

// Builds the application for the context. Called once per process, by the server thread.
[[nodiscard]] std::unique_ptr<App> create_app(api::AppContext& context);

// Once per process when the server starts, before it serves: recovery of unfinished discovery runs,
// the contribution flush and the geography backfill. A failing step is logged and start-up goes on.
void run_startup_maintenance(api::AppContext& context);

// Handler threads of the server.
inline constexpr int ServerWorkerThreads = 8;

class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1 at `port` (0: a free port the system picks) and returns the bound port.
    [[nodiscard]] tl::expected<int, std::string> bind(int port);
    // Serves `app` on the bound socket until stop(); blocks. False when serving failed.
    bool serve(const App& app);
    // Ends serve() from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A request to our own server (or another instance of it) on 127.0.0.1: the start-up probe, the
// post-start health check and the focus request of a second instance.
struct LocalAnswer
{
    int status = 0;
    std::string body;
};
// A POST sends `body` as JSON.
[[nodiscard]] tl::expected<LocalAnswer, std::string> local_request(
    std::string_view method,
    int port,
    std::string_view path,
    std::chrono::milliseconds timeout,
    std::string_view body = {});

} // namespace huntloom
