// Dayforce: candidate portals at jobs.dayforcehcm.com/[locale/]{client}/{site}, read from the
// client's job feed on www.dayforcehcm.com (answered from a regional dayforcehcm.com host).

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

// Takes a client only when the host is exactly jobs.dayforcehcm.com, so www or regional feed hosts
// never match, and only when the path holds a client segment followed by a site segment.
std::optional<std::string> client(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != "jobs.dayforcehcm.com") {
        return std::nullopt;
    }
    // An optional locale segment comes first, then the client and the site; "/en-us/acme/careers"
    // gives "acme", while "/acme" alone fails because a site segment is required. The site is
    // matched but not kept.
    static const util::Regex pattern(
        R"(^(?:/[a-z]{2}-[a-z]{2})?/([a-z0-9_-]+)/([a-z0-9_-]+)(?:/|$))", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return recognize::lower(match->group(1));
}

class Dayforce final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "dayforce"; }

    // Matching reuses the full parse, so matches_url is true exactly when slug_from_url gives a
    // client.
    [[nodiscard]] bool matches_url(std::string_view text) const override { return client(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override { return client(url); }

    // Portals cannot be found from a company name.
    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    // Reading uses the full portal address, which carries the site segment that the slug drops.
    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        // Not built yet: the call logs and answers nullopt, which is no verdict on the portal.
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& dayforce()
{
    static const Dayforce connector;
    return connector;
}

} // namespace huntloom::ats
