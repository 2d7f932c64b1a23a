/*
 * Implements the fake board server on cpp-httplib's SSLServer behind a private Impl. Every GET,
 * POST, PUT and DELETE goes to one handler. It logs the request, looks up the route by host and
 * path, waits the answer's delay plus the global latency, and fills the response from a literal
 * body or a fixture file. Routes and the log share one mutex because handlers run on pool threads
 * while the caller adds routes or reads requests. start binds first and runs the accept loop on
 * its own thread, and stop waits for that loop to begin before stopping and joining it.
 */
#include "server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace huntloom::fakeboards {

namespace {

// Any other extension, or none, is served as JSON.
std::string content_type_for(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    if (ext == ".html" || ext == ".htm") {
        return "text/html; charset=utf-8";
    }
    if (ext == ".xml" || ext == ".atom") {
        return "application/atom+xml";
    }
    return "application/json";
}

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The brackets of an IPv6 literal are kept: "[::1]:8443" gives "[::1]" and "example.com:443" gives
// "example.com". A value without ':' is returned whole.
std::string host_without_port(const std::string& host)
{
    if (!host.empty() && host[0] == '[') {
        return host.substr(0, host.find(']') + 1);
    }
    return host.substr(0, host.find(':'));
}

} // namespace

struct Server::Impl
{
    // config is declared before server, so it is built first and its path strings exist when the
    // SSL server reads them.
    explicit Impl(Config c)
        : config(std::move(c))
        , server(config.cert_file.c_str(), config.key_file.c_str())
    {}

    struct Route
    {
        std::vector<Answer> answers;
        // Keeps counting past the end of the answer list; next_answer clamps the index.
        std::size_t served = 0;
    };

    Config config;
    httplib::SSLServer server;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<long long> latency_ms{0};
    std::atomic<bool> logging{true};
    mutable std::mutex mutex;            // guards routes, log
    std::map<std::string, Route> routes; // "host path[?query]"
    std::vector<LoggedRequest> log;

    std::optional<Answer> next_answer(const std::string& host, const std::string& path, const std::string& query)
    {
        std::lock_guard lock(mutex);
        // An exact match including the query wins. For "/jobs?page=2", a route "h /jobs?page=2" is
        // used if present, else "h /jobs", which then serves any query.
        auto found = routes.find(host + " " + path + (query.empty() ? "" : "?" + query));
        if (found == routes.end()) {
            found = routes.find(host + " " + path);
        }
        if (found == routes.end() || found->second.answers.empty()) {
            return std::nullopt;
        }
        Route& route = found->second;
        // With 3 answers, requests 1 to 3 get answers 0 to 2 and every later request gets answer 2
        // again.
        Answer answer = route.answers[std::min(route.served, route.answers.size() - 1)];
        ++route.served;
        return answer;
    }

    void record(const LoggedRequest& entry)
    {
        // When logging is off, the request is skipped in memory and in the file alike.
        if (!logging) {
            return;
        }
        std::lock_guard lock(mutex);
        log.push_back(entry);
        if (!config.log_file.empty()) {
            nlohmann::json line = {
                {"method", entry.method},
                {"host", entry.host},
                {"path", entry.path},
                {"query", entry.query},
                {"body", entry.body},
            };
            // The file is reopened in append mode for each line while the mutex is held, so lines
            // from concurrent handlers do not interleave.
            std::ofstream(config.log_file, std::ios::app) << line.dump() << "\n";
        }
    }

    void handle(const httplib::Request& request, httplib::Response& response)
    {
        std::string host = host_without_port(request.get_header_value("Host"));
        std::string query;
        if (auto mark = request.target.find('?'); mark != std::string::npos) {
            query = request.target.substr(mark + 1);
        }
        Headers headers(request.headers.begin(), request.headers.end());
        // Recording comes before the route lookup, so requests that end in 404 are logged too.
        record({request.method, host, request.path, query, request.body, std::move(headers)});
        auto answer = next_answer(host, request.path, query);
        if (!answer) {
            response.status = 404;
            response.set_content(R"({"error":"no route"})", "application/json");
            return;
        }
        // The sleep holds this pool thread for the whole wait.
        const auto wait = answer->delay + std::chrono::milliseconds(latency_ms.load());
        if (wait.count() > 0) {
            std::this_thread::sleep_for(wait);
        }
        response.status = answer->status;
        for (const auto& [name, value] : answer->headers) {
            response.set_header(name, value);
        }
        std::string body = answer->body;
        std::string type = answer->content_type;
        if (!answer->file.empty()) {
            // A file replaces the literal body. An explicit content_type still overrides the type
            // guessed from the file's extension.
            std::filesystem::path file = answer->file.is_absolute() ? answer->file : config.fixtures / answer->file;
            body = read_file(file);
            if (type.empty()) {
                type = content_type_for(file);
            }
        }
        response.set_content(body, type.empty() ? "application/json" : type);
    }
};

Server::Server(Config config)
    : impl_(std::make_unique<Impl>(std::move(config)))
{
    // The handler captures this. Server can be neither copied nor moved, so the pointer stays
    // valid for the server's life.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Delete(".*", handler);
    // A kept-alive connection holds a pool thread while idle, and a scan keeps many open at once.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(128); };
}

Server::~Server()
{
    stop();
}

void Server::route(const std::string& host, const std::string& target, std::vector<Answer> answers)
{
    std::lock_guard lock(impl_->mutex);
    // Re-routing the same host and target replaces the answers and restarts them from the first.
    impl_->routes[host + " " + target] = {std::move(answers), 0};
}

void Server::load_routes(const std::filesystem::path& file)
{
    // Malformed JSON, or an item without host, target or answers, throws. Missing answer fields
    // keep their defaults.
    nlohmann::json routes = nlohmann::json::parse(read_file(file));
    for (const nlohmann::json& item : routes) {
        std::vector<Answer> answers;
        for (const nlohmann::json& spec : item.at("answers")) {
            Answer answer;
            answer.status = spec.value("status", 200);
            answer.body = spec.value("body", "");
            answer.file = spec.value("file", "");
            answer.content_type = spec.value("content_type", "");
            answer.delay = std::chrono::milliseconds(spec.value("delay_ms", 0));
            const nlohmann::json headers = spec.value("headers", nlohmann::json::object());
            for (const auto& [name, value] : headers.items()) {
                answer.headers.emplace_back(name, value.get<std::string>());
            }
            answers.push_back(std::move(answer));
        }
        route(item.at("host").get<std::string>(), item.at("target").get<std::string>(), std::move(answers));
    }
}

int Server::start(int port)
{
    if (!impl_->server.is_valid()) {
        return 0;
    }
    // Port 0 lets the system pick a free port. A failed fixed-port bind becomes -1, and both
    // failures end as 0 below.
    port_ = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                      : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        port_ = 0;
        return 0;
    }
    // The socket already listens: connections queue until the accept loop runs.
    impl_->thread = std::thread([this] {
        impl_->server.listen_after_bind();
        // Setting finished lets stop return even when the loop exited without ever reporting that
        // it was running.
        impl_->finished = true;
    });
    return port_;
}

void Server::stop()
{
    // The thread is joinable only after a successful start and not after a join, so calling stop
    // again, as the destructor does, does nothing.
    if (impl_->thread.joinable()) {
        // stop() only reaches a loop that has started.
        while (!impl_->server.is_running() && !impl_->finished) {
            std::this_thread::yield();
        }
        impl_->server.stop();
        impl_->thread.join();
    }
}

void Server::set_latency(std::chrono::milliseconds latency)
{
    impl_->latency_ms = latency.count();
}

void Server::set_logging(bool enabled)
{
    impl_->logging = enabled;
}

std::vector<LoggedRequest> Server::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

} // namespace huntloom::fakeboards
