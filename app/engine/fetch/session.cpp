/*
 * Builds sessions from a transport and optional services, falling back to the process clock,
 * randomness and gates for any service left null, and supplies the default request headers and the
 * polite pause.
 */
#include "engine/fetch/session.h"

#include "engine/fetch/curl_transport.h"
#include "engine/fetch/tunables.h"

#include <chrono>

namespace huntloom::fetch {

Session::Session(std::unique_ptr<HttpTransport> transport)
    : Session(std::move(transport), Services{})
{}

Session::Session(std::unique_ptr<HttpTransport> transport, Services services)
    : transport_(std::move(transport))
    , clock_(services.clock != nullptr ? services.clock : &util::system_clock())
    , random_(services.random != nullptr ? services.random : &system_random())
    , gates_(services.gates != nullptr ? services.gates : &process_gates())
{
    // Picking a user agent here means user_agent_ is set before the first request.
    rotate_user_agent();
}

void Session::rotate_user_agent()
{
    // A uniform choice among the four entries of UserAgents.
    user_agent_ =
        std::string(UserAgents[static_cast<std::size_t>(random_->index(static_cast<int>(UserAgents.size())))]);
}

Headers Session::default_headers() const
{
    return {
        {"User-Agent", user_agent_},
        {"Accept", std::string(DefaultAccept)},
        {"Accept-Language", std::string(DefaultAcceptLanguage)},
    };
}

std::unique_ptr<Session> create_session()
{
    return std::make_unique<Session>(std::make_unique<CurlTransport>());
}

void polite_delay(Session& session, bool /*for_ats*/)
{
    double seconds = session.random().uniform(PoliteDelayMin, PoliteDelayMax);
    // The pause goes through the session's clock, so an injected clock governs it.
    session.clock().sleep_for(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace huntloom::fetch
