// ADP Recruitment Management career sites: myjobs.adp.com/{domain}/cx, read from the career-site
// configuration on myjobs.adp.com and the job-requisitions API on my.adp.com. Both hosts are
// fixed: nothing read from a page ever becomes a host.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

std::optional<std::string> site_domain(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != "myjobs.adp.com") {
        return std::nullopt;
    }
    static const util::Regex pattern(R"(^/([a-z0-9][a-z0-9._-]*)/cx(?:/|$))", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return std::string(match->group(1));
}

class AdpCx final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "adp_cx"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return site_domain(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return site_domain(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& adp_cx()
{
    static const AdpCx connector;
    return connector;
}

} // namespace huntloom::ats
