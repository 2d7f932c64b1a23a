#pragma once

// A fetching session: one transport (one libcurl handle with its connection pool and cookie jar),
// the user agent it currently presents, and the clock, randomness and gate registry it obeys.
// A session is used by one thread at a time; the scan keeps one per worker thread.

#include "engine/fetch/host_gate.h"
#include "engine/fetch/random.h"
#include "engine/fetch/transport.h"
#include "util/clock.h"

#include <memory>
#include <string>

namespace huntloom::fetch {

class Session
{
public:
    struct Services
    {
        util::Clock* clock = nullptr;  // default: the real clock
        Random* random = nullptr;      // default: process randomness
        GateRegistry* gates = nullptr; // default: the process-wide gates
    };

    explicit Session(std::unique_ptr<HttpTransport> transport);
    Session(std::unique_ptr<HttpTransport> transport, Services services);

    [[nodiscard]] HttpTransport& transport() { return *transport_; }
    [[nodiscard]] util::Clock& clock() { return *clock_; }
    [[nodiscard]] Random& random() { return *random_; }
    [[nodiscard]] GateRegistry& gates() { return *gates_; }

    [[nodiscard]] const std::string& user_agent() const { return user_agent_; }
    // Picks a new user agent at random (done before every attempt).
    void rotate_user_agent();
    // User-Agent, Accept and Accept-Language as every request starts with them.
    [[nodiscard]] Headers default_headers() const;

private:
    std::unique_ptr<HttpTransport> transport_;
    util::Clock* clock_;
    Random* random_;
    GateRegistry* gates_;
    std::string user_agent_;
};

// A session over libcurl with the real clock, process randomness and the process-wide gates.
[[nodiscard]] std::unique_ptr<Session> create_session();

// Sleeps a random 0.3 to 0.8 s through the session's clock before an ATS call or a custom page
// (the same range for both).
void polite_delay(Session& session, bool for_ats);

} // namespace huntloom::fetch
