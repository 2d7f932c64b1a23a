/*
 * Exercises the application in two ways. AppFixture builds the app on a migrated database in a
 * temporary folder and calls App::handle in-process. It covers liveness, health, the focus route,
 * the loopback Host and Origin checks, and static files. ServedApp binds a real HttpServer to a
 * free loopback port and serves on its own thread, so raw socket exchanges can show what the
 * transport does with headers, declared lengths and chunked bodies before any route runs. Routes
 * must be added before start(), and results are checked only after stop() has joined the serving
 * thread.
 */
#include "api/shell.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "server.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace huntloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Nothing binds this port; it is set as context_.port and also carried in each Host header, so
// in-process requests look like loopback calls to that port.
constexpr int Port = 45123;

// An application on a migrated database file and a small web folder, answered in-process.
class AppFixture : public testing::Test
{
protected:
    // context_ is built from clock_ and the database path in the initialiser list. This relies on
    // dir_ and clock_ being declared before context_, so they already exist.
    AppFixture()
        : context_(clock_, dir_.path() / "app.db")
    {
        // The schema is applied before create_app, so the app starts on a current database.
        db::init_db(dir_.path() / "app.db", test::schema_script());
        context_.web_root = dir_.path() / "web";
        context_.port = Port;
        fs::create_directories(context_.web_root);
        std::ofstream(context_.web_root / "index.html") << "<html>placeholder</html>";
        // outside.txt lies beside the web folder, not inside it, so the encoded traversal request
        // below would reveal it if paths could escape.
        std::ofstream(dir_.path() / "outside.txt") << "outside";
        app_ = create_app(context_);
    }

    http::Response call(
        const std::string& method,
        const std::string& target,
        const std::string& body = {},
        std::optional<std::string> origin = std::nullopt)
    {
        // Every call carries a loopback Host with the fixture's port, which passes the host check.
        // An Origin header is added only when a test asks for one.
        http::Headers headers{{"Host", "127.0.0.1:" + std::to_string(Port)}};
        if (origin) {
            headers.emplace("Origin", *origin);
        }
        return app_->handle(http::make_request(method, target, body, headers));
    }

    test::TempDir dir_;
    test::FakeClock clock_;
    api::AppContext context_;
    std::unique_ptr<App> app_;
};

TEST_F(AppFixture, LiveAnswersExactlyTheNameAndVersion)
{
    http::Response live = call("GET", "/api/live");
    EXPECT_EQ(live.status, 200);
    EXPECT_EQ(live.content_type, "application/json");
    // The body is compared as exact text, so key order and spacing are part of what is checked.
    EXPECT_EQ(live.body, R"({"ok":true,"app":"Huntloom","version":"0.1.50"})");
}

TEST_F(AppFixture, LiveDoesNotDependOnTheDatabase)
{
    fs::remove(dir_.path() / "app.db");
    // A directory under the database's name makes opening it fail; live still answers, and health
    // falls back to a reduced record.
    fs::create_directory(dir_.path() / "app.db"); // no database can be opened here now
    EXPECT_EQ(call("GET", "/api/live").status, 200);
    http::Response health = call("GET", "/api/health");
    EXPECT_EQ(health.status, 200);
    // This reduced record holds only ok, version and app, in an order that differs from /api/live.
    EXPECT_EQ(health.body, R"({"ok":true,"version":"0.1.50","app":"Huntloom"})") << "the minimal record";
}

TEST_F(AppFixture, HealthOfAnEmptyDatabase)
{
    ordered_json health = call("GET", "/api/health").json();
    // On a freshly migrated database the reported schema version is db::CurrentVersion.
    EXPECT_EQ(health["schema"], (nlohmann::json{{"ok", true}, {"version", db::CurrentVersion}}));
    EXPECT_TRUE(health["last_scan"].is_null());
    EXPECT_EQ(health["scheduler"].dump(), R"({"registered":false,"enabled":true,"last_error":""})");
    EXPECT_EQ(health["usajobs"].dump(), R"({"configured":false,"email":"","has_key":false})");
    // Every count is 0, so no_matches_found and no_resume_uploaded are true, while
    // many_weak_matches stays false.
    EXPECT_EQ(health["counts"].dump(), R"({"matches":0,"weak_matches":0,"needs_review":0,"resumes":0})");
    EXPECT_EQ(
        health["flags"].dump(),
        R"({"no_matches_found":true,"many_weak_matches":false,"no_resume_uploaded":true,"ai_cli_missing":true,)"
        R"("scheduler_not_registered":true,"companies_need_review":false})");
}

TEST_F(AppFixture, HealthCountsAndFlagsFollowTheData)
{
    db::Connection conn = db::connect(dir_.path() / "app.db");
    auto acme = test::add_company(conn, "Acme");
    auto beta = test::add_company(conn, "Beta");
    // Acme's blocked URL and Beta's needs_attention flag each make one company needing review,
    // which gives needs_review 2 and sets companies_need_review.
    db::execute("UPDATE companies SET url_status = 'blocked' WHERE id = ?", {acme}, conn);
    db::execute("UPDATE companies SET needs_attention = 1 WHERE id = ?", {beta}, conn);
    for (int i = 0; i < 5; ++i) {
        auto id = test::add_match(conn, acme, "Engineer " + std::to_string(i));
        // Scores of 0.2 for i from 0 to 2 and 5.0 for i of 3 and 4 give three weak matches out of
        // five.
        db::execute("UPDATE job_matches SET score = ? WHERE id = ?", {i < 3 ? 0.2 : 5.0, id}, conn);
    }
    db::execute(
        "INSERT INTO runs (status, started_at, finished_at, companies_checked, jobs_found, new_count) "
        "VALUES ('done', '2026-01-01 10:00:00', '2026-01-01 10:05:00', 2, 5, 5)",
        {},
        conn);
    // With the schedule disabled, scheduler_not_registered stays false even though no registration
    // exists.
    db::set_setting("schedule", nlohmann::json{{"enabled", false}}, conn);
    db::set_setting("usajobs_email", "me@example.com", conn);
    // An email and a key together make usajobs configured; the record reports has_key and leaves
    // out the key text.
    db::set_setting("usajobs_api_key", "k", conn);

    ordered_json health = call("GET", "/api/health").json();
    EXPECT_EQ(health["counts"].dump(), R"({"matches":5,"weak_matches":3,"needs_review":2,"resumes":0})");
    EXPECT_EQ(health["flags"]["many_weak_matches"], true) << "3 of 5 is 60 %";
    EXPECT_EQ(health["flags"]["no_matches_found"], false);
    EXPECT_EQ(health["flags"]["scheduler_not_registered"], false) << "a disabled schedule needs no registration";
    EXPECT_EQ(health["flags"]["companies_need_review"], true);
    EXPECT_EQ(health["usajobs"].dump(), R"({"configured":true,"email":"me@example.com","has_key":true})");
    EXPECT_EQ(
        health["last_scan"].dump(),
        R"({"started_at":"2026-01-01 10:00:00","finished_at":"2026-01-01 10:05:00","status":"done",)"
        R"("companies_checked":2,"jobs_found":5,"new_count":5})");
    EXPECT_EQ(health.dump().find("\"k\""), std::string::npos) << "the key itself is never answered";
}

TEST_F(AppFixture, FocusRunsTheWindowActionOnceSet)
{
    // With no focus action set, the route still answers ok and does nothing.
    EXPECT_EQ(call("POST", "/api/_focus").body, R"({"ok":true})") << "before the window exists";
    int focused = 0;
    // context_.focus holds the window action; once it is set, each POST runs it once.
    context_.focus.set([&focused] { ++focused; });
    EXPECT_EQ(call("POST", "/api/_focus").json()["ok"], true);
    EXPECT_EQ(focused, 1);
    // The focus route answers only POST; a GET gets 405.
    EXPECT_EQ(call("GET", "/api/_focus").status, 405);
}

TEST_F(AppFixture, LoopbackChecksComeBeforeEveryRoute)
{
    // A Host header with another name on the right port is refused with 403 before routing, even
    // for a read.
    http::Response rebinding =
        app_->handle(http::make_request("GET", "/api/live", "", {{"Host", "evil.example:45123"}}));
    EXPECT_EQ(rebinding.status, 403);
    EXPECT_EQ(rebinding.json()["reason"], "forbidden_host");

    int focused = 0;
    context_.focus.set([&focused] { ++focused; });
    http::Response cross_site = call("POST", "/api/_focus", "", "https://evil.example");
    EXPECT_EQ(cross_site.status, 403);
    EXPECT_EQ(cross_site.body, R"({"ok":false,"reason":"forbidden_origin"})");
    EXPECT_EQ(focused, 0) << "the refused request never reached its route";
    // An Origin that names the loopback address and the app's port passes the check.
    EXPECT_EQ(call("POST", "/api/_focus", "", "http://127.0.0.1:45123").status, 200);
    // GET requests skip the Origin check; only the Host check applies to them.
    EXPECT_EQ(call("GET", "/api/live", "", "https://evil.example").status, 200) << "reads carry no Origin check";
}

TEST_F(AppFixture, StaticFilesAfterTheRoutes)
{
    EXPECT_EQ(call("GET", "/").body, "<html>placeholder</html>");
    EXPECT_EQ(call("GET", "/index.html").status, 200);
    EXPECT_EQ(call("GET", "/missing.js").status, 404);
    // The encoded ../ does not reach the file beside the web folder, so the request answers 404.
    EXPECT_EQ(call("GET", "/..%2Foutside.txt").status, 404);
    // Unknown /api paths answer 404 rather than falling through to a static file.
    EXPECT_EQ(call("GET", "/api/no-such-route").status, 404);
    // Static files are served only for GET.
    EXPECT_EQ(call("POST", "/index.html").status, 405);
}

// The whole application on a free loopback port, served on its own thread from start() until stop()
// (or the end of the scope). Tests add their own routes before start().
class ServedApp
{
public:
    // Here the web root is the temporary folder itself. bind(0) asks the system for a free port,
    // and value_or(0) leaves port_ at 0 on failure, which each test checks before going on.
    ServedApp()
        : context_(clock_, dir_.path() / "app.db")
    {
        context_.web_root = dir_.path();
        port_ = server_.bind(0).value_or(0);
        context_.port = port_;
        app_ = create_app(context_);
    }
    // stop() runs in the destructor body before any member is destroyed, so the serving thread
    // ends while server_ and app_ still exist, even when an ASSERT returns early. A joinable
    // std::thread that is destroyed would otherwise terminate the process.
    ~ServedApp() { stop(); }
    ServedApp(const ServedApp&) = delete;
    ServedApp& operator=(const ServedApp&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] http::Router& router() { return app_->router(); }

    // Serves, and returns the first answer of /api/live (the listener may need a moment).
    tl::expected<LocalAnswer, std::string> start()
    {
        // serve blocks on this thread until server_.stop() is called.
        serving_ = std::thread([this] { server_.serve(*app_); });
        tl::expected<LocalAnswer, std::string> live = tl::unexpected(std::string("not tried"));
        // At most 200 tries, each with a 500 ms limit. The loop ends on the first answer with
        // status 200; a failed request yields before the next try, and a non-200 answer is retried
        // at once.
        for (int attempt = 0; attempt < 200 && !(live && live->status == 200); ++attempt) {
            live = local_request("GET", port_, "/api/live", std::chrono::milliseconds(500));
            if (!live) {
                std::this_thread::yield();
            }
        }
        return live;
    }

    void stop()
    {
        // joinable makes stop safe to call twice, as the destructor does after an explicit stop,
        // and safe to call when start never ran.
        if (serving_.joinable()) {
            server_.stop();
            serving_.join();
        }
    }

private:
    test::TempDir dir_;
    test::FakeClock clock_;
    api::AppContext context_;
    HttpServer server_;
    int port_ = 0;
    std::unique_ptr<App> app_;
    std::thread serving_;
};

TEST(HttpServer, ServesTheAppOnLoopbackWithWorkerThreads)
{
    ServedApp served;
    ASSERT_NE(served.port(), 0) << "no loopback port";
    const int port = served.port();
    // Test routes are added through router() once the app exists and before start.
    served.router().get("/api/test/stream", [](const http::Request&) {
        // Each event goes out as a data: line followed by a blank line, as the expected stream
        // body below shows.
        return http::sse_response([](http::SseWriter& events) {
            events.send(nlohmann::json{{"n", 1}});
            events.send(nlohmann::json{{"n", 2}});
        });
    });
    // A body sent over the socket reaches the handler (it once arrived empty).
    served.router().post("/api/test/echo", [](const http::Request& req) {
        // The echo returns the raw body text, so the JSON that was sent comes back as a string.
        return http::json_response({{"got", req.body}});
    });
    auto live = served.start();
    auto stream = local_request("GET", port, "/api/test/stream", std::chrono::milliseconds(2000));
    auto focus = local_request("POST", port, "/api/_focus", std::chrono::milliseconds(2000));
    auto echo = local_request("POST", port, "/api/test/echo", std::chrono::milliseconds(2000), R"({"a":1})");
    // All requests are made and the server is stopped before any check, so the last request below
    // runs against a stopped server.
    served.stop();

    ASSERT_TRUE(live.has_value()) << live.error();
    EXPECT_EQ(live->body, R"({"ok":true,"app":"Huntloom","version":"0.1.50"})");
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->body, "data: {\"n\":1}\n\ndata: {\"n\":2}\n\n");
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->status, 200);
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(nlohmann::json::parse(echo->body)["got"], R"({"a":1})");
    // With the listener gone, this request fails within its 300 ms.
    EXPECT_FALSE(local_request("GET", port, "/api/live", std::chrono::milliseconds(300)).has_value())
        << "stopped servers answer nothing";
}

// Sends raw bytes to the server and reads until it closes the connection or `wait` passes.
std::string exchange(int port, const std::string& bytes, std::chrono::milliseconds wait)
{
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return "(no connection)";
    }
    // The wait is split into seconds and microseconds for SO_RCVTIMEO; 3000 ms gives 3 s and 0 µs.
    timeval timeout{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection. A negative result, such as the receive
        // timeout running out, adds "(still open)", which the tests read as the server not having
        // closed.
        if (got <= 0) {
            if (got < 0) {
                answer += "(still open)";
            }
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(sock);
    return answer;
}

std::size_t count_of(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    // Each search restarts one character past the last hit, so overlapping hits count: "aa"
    // appears twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// What the transport does before any route runs: refuse on the headers alone without reading the
// body, refuse a declared body over the cap, and answer a request that declares no body at once.
TEST(HttpServer, JudgesRequestsOnTheirHeadersBeforeReadingABody)
{
    ServedApp served;
    ASSERT_NE(served.port(), 0) << "no loopback port";
    const int port = served.port();
    served.router().post("/api/test/echo", [](const http::Request& req) {
        return http::json_response({{"size", req.body.size()}});
    });
    served.router()
        .post(
            "/api/test/small",
            [](const http::Request& req) {
                return http::json_response({{"size", req.body.size()}});
            })
        .max_body(100);
    ASSERT_TRUE(served.start().has_value());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const auto wait = std::chrono::milliseconds(3000);

    // A cross-site POST that announces a gigabyte: answered without waiting for it, and the
    // connection closed, so a request hidden in its body is never served.
    const std::string smuggled = "POST /api/_focus HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n";
    const std::string cross_site = "POST /api/test/echo HTTP/1.1\r\n" + host +
                                   "Origin: https://evil.example\r\nContent-Length: 1073741824\r\n\r\n" + smuggled;
    // The gigabyte is never sent, so this exchange ends before its 3 s wait only if the server
    // refuses on the headers and closes the connection.
    const std::string refused = exchange(port, cross_site, wait);
    // A declared length one byte over the default limit is refused with 413 on the headers alone.
    const std::string too_large = exchange(
        port,
        "POST /api/test/echo HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(http::DefaultBodyLimit + 1) +
            "\r\n\r\n" + smuggled,
        wait);
    // With no Content-Length and no chunking the body is empty and is handled at once; Connection:
    // close makes the server close afterwards, which ends the read.
    const std::string bodiless =
        exchange(port, "POST /api/test/echo HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", wait);
    const std::string chunk(60, 'a');
    // 0x3c is 60, so two chunks carry 120 bytes, over the route's 100-byte limit even though no
    // length was declared; the single chunk below fits.
    const std::string chunks = "3c\r\n" + chunk + "\r\n3c\r\n" + chunk + "\r\n0\r\n\r\n";
    const std::string chunked_over = exchange(
        port, "POST /api/test/small HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + chunks, wait);
    const std::string chunked_within = exchange(
        port,
        "POST /api/test/small HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3c\r\n" + chunk +
            "\r\n0\r\n\r\n",
        wait);
    // Host appears twice, loopback first and another name second; the request is refused with 403
    // rather than trusting the first value.
    const std::string twice_host =
        exchange(port, "GET /api/live HTTP/1.1\r\n" + host + "Host: evil.example\r\nConnection: close\r\n\r\n", wait);
    served.stop();

    EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0U) << refused;
    EXPECT_EQ(count_of(refused, "HTTP/1.1 "), 1U) << refused;
    EXPECT_EQ(refused.find("(still open)"), std::string::npos) << refused;
    EXPECT_EQ(too_large.rfind("HTTP/1.1 413", 0), 0U) << too_large;
    EXPECT_EQ(count_of(too_large, "HTTP/1.1 "), 1U) << too_large;
    EXPECT_NE(too_large.find("payload_too_large"), std::string::npos) << too_large;
    EXPECT_EQ(too_large.find("(still open)"), std::string::npos) << too_large;
    EXPECT_EQ(bodiless.rfind("HTTP/1.1 200", 0), 0U) << bodiless;
    EXPECT_NE(bodiless.find(R"({"size":0})"), std::string::npos) << bodiless;
    EXPECT_EQ(bodiless.find("(still open)"), std::string::npos) << bodiless;
    EXPECT_EQ(chunked_over.rfind("HTTP/1.1 413", 0), 0U) << chunked_over;
    EXPECT_EQ(chunked_within.rfind("HTTP/1.1 200", 0), 0U) << chunked_within;
    EXPECT_NE(chunked_within.find(R"({"size":60})"), std::string::npos) << chunked_within;
    EXPECT_EQ(twice_host.rfind("HTTP/1.1 403", 0), 0U) << twice_host;
    EXPECT_EQ(twice_host.find("(still open)"), std::string::npos) << twice_host;
}

} // namespace
} // namespace huntloom
