#pragma once

// A scripted transport: answers are queued per address and handed out in order (the last one
// repeats); every request is recorded with the fake clock's time, so tests can check spacing,
// back-off and headers without a network.

#include "engine/fetch/transport.h"
#include "util/clock.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace huntloom::test {

class FakeTransport final : public fetch::HttpTransport
{
public:
    // Times are read from `clock` when given.
    explicit FakeTransport(const util::Clock* clock = nullptr)
        : clock_(clock)
    {}

    // Queues an answer for an exact address. The answer's final address defaults to the request's.
    void add(const std::string& url, int status, std::string body = {}, fetch::Headers headers = {});
    void add(const std::string& url, fetch::HttpResponse response);
    void add_error(const std::string& url, fetch::TransportFailure failure, std::string kind, std::string message);

    struct Recorded
    {
        fetch::HttpRequest request;
        util::Clock::SteadyTime at{};
    };
    [[nodiscard]] std::vector<Recorded> requests() const;
    [[nodiscard]] std::size_t count(const std::string& url) const;

    fetch::TransportResult send(const fetch::HttpRequest& request) override;

private:
    const util::Clock* clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<fetch::TransportResult>> script_;
    std::map<std::string, std::size_t> served_;
    std::vector<Recorded> requests_;
};

} // namespace huntloom::test
