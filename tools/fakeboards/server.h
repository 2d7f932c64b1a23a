#pragma once

// A local fake job-board server: TLS on 127.0.0.1, dispatching on the Host header and path to
// fixture files or scripted answers (status sequences, Retry-After, delays, redirects), logging
// every request. Tests point real service host names at it through HUNTLOOM_TEST_CONNECT_TO.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace huntloom::fakeboards {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer
{
    int status = 200;
    std::string body;           // used when `file` is empty
    std::filesystem::path file; // relative to the fixtures folder unless absolute
    std::string content_type;   // default: from the file name, else application/json
    Headers headers;            // e.g. {"Retry-After", "1"}, {"Location", "https://…"}
    std::chrono::milliseconds delay{0};
};

// A scripted answer with a literal body.
[[nodiscard]] inline Answer reply(int status, std::string body = {}, Headers headers = {})
{
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    return answer;
}

struct LoggedRequest
{
    std::string method;
    std::string host; // without port
    std::string path;
    std::string query;
    std::string body;
    Headers headers; // kept in memory only, never written to the log file
};

class Server
{
public:
    struct Config
    {
        std::filesystem::path cert_file;
        std::filesystem::path key_file;
        std::filesystem::path fixtures; // base of relative Answer::file paths
        std::filesystem::path log_file; // JSON lines; empty: memory only
    };

    explicit Server(Config config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Answers for requests to `host` whose path (and query, when `target` holds one) is `target`.
    // The answers are handed out in order and the last one repeats. Unrouted requests get 404.
    void route(const std::string& host, const std::string& target, std::vector<Answer> answers);
    // Routes read from a JSON file: [{"host":…, "target":…, "answers":[{"status":…, "file":…,
    // "body":…, "content_type":…, "headers":{…}, "delay_ms":…}, …]}, …].
    void load_routes(const std::filesystem::path& file);

    // Starts listening on 127.0.0.1 (port 0: any free port) on a background thread; returns the
    // port, or 0 when the server could not start.
    int start(int port = 0);
    void stop();
    [[nodiscard]] int port() const { return port_; }

    [[nodiscard]] std::vector<LoggedRequest> requests() const;

    // A fixed wait added to every answer, as a distant board would take (benchmarks at scale).
    void set_latency(std::chrono::milliseconds latency);
    // Stops keeping every request in memory and in the log file (benchmarks send tens of thousands).
    void set_logging(bool enabled);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

} // namespace huntloom::fakeboards
