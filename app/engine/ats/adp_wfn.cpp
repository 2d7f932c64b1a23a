// ADP Workforce Now: career centers on workforcenow.adp.com keyed by a client GUID (cid), read
// from the public job-requisitions API on the same host.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view Host = "workforcenow.adp.com";

// Only a validated GUID ever reaches a request.
std::optional<std::string> client_id(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != Host) {
        return std::nullopt;
    }
    static const util::Regex page(R"(/recruitment/|/recruitment\.html(?:/|$))", util::Regex::caseless);
    if (!page.search(address->path)) {
        return std::nullopt;
    }
    static const util::Regex guid(
        R"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})", util::Regex::caseless);
    auto cid = recognize::query_param(address->query, "cid", "CID");
    if (!cid || !guid.full_match(*cid)) {
        return std::nullopt;
    }
    return cid;
}

class AdpWfn final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "adp_wfn"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return client_id(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return client_id(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& adp_wfn()
{
    static const AdpWfn connector;
    return connector;
}

} // namespace huntloom::ats
