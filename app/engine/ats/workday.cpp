// Workday: tenant career sites on {tenant}.wd{N}.myworkdayjobs.com/{site} and
// wd{N}.myworkdaysite.com/recruiting/{tenant}/{site}, read through the sites' own JSON listing.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

// The jobs domain is matched anywhere in the text, while the site domain is checked only as a host
// suffix.
constexpr std::string_view JobsDomain = "myworkdayjobs.com";
constexpr std::string_view SiteDomain = "myworkdaysite.com";

// A Workday careers address taken apart: the host the listing is requested from, the tenant and
// site as written, and the base that posting paths are appended to.
struct WorkdayAddress
{
    // The lower-cased jobs host in the first form, or the host exactly as parsed in the second.
    std::string api_host;
    std::string tenant;
    std::string site;
    std::string posting_base;
};

std::optional<WorkdayAddress> parse_workday(std::string_view url)
{
    static const util::Regex jobs_form(
        R"(https?://([a-z0-9-]+)\.(wd\d+)\.myworkdayjobs\.com/(?:[a-z]{2}-[a-z]{2}/)?([a-z0-9_-]+))",
        util::Regex::caseless);
    if (auto match = jobs_form.find(url)) {
        WorkdayAddress address;
        address.tenant = std::string(match->group(1));
        address.site = std::string(match->group(3));
        address.api_host = recognize::lower(
            std::string(match->group(1)) + "." + std::string(match->group(2)) + "." + std::string(JobsDomain));
        // The site keeps its case here, while the host is lower-cased.
        address.posting_base = "https://" + address.api_host + "/" + address.site;
        return address;
    }
    static const util::Regex site_host(R"(wd\d+\.myworkdaysite\.com)", util::Regex::caseless);
    static const util::Regex site_path(
        R"(^(?:/[a-z]{2}-[a-z]{2})?/recruiting/([a-z0-9_-]+)/([a-z0-9_-]+))", util::Regex::caseless);
    auto parsed = recognize::web_address(url);
    if (!parsed || !site_host.full_match(parsed->host)) {
        return std::nullopt;
    }
    auto match = site_path.find(parsed->path);
    if (!match) {
        return std::nullopt;
    }
    WorkdayAddress address;
    address.api_host = parsed->host;
    address.tenant = std::string(match->group(1));
    address.site = std::string(match->group(2));
    address.posting_base = "https://" + address.api_host + "/recruiting/" + address.tenant + "/" + address.site;
    return address;
}

class Workday final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "workday"; }

    // Any host ending in ".myworkdaysite.com" matches here, but parse_workday also needs the
    // "wd{N}" label. So an address can be recognised and still give no slug.
    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        if (recognize::contains(text, JobsDomain)) {
            return true;
        }
        auto address = recognize::web_address(text);
        return address && address->host.ends_with("." + std::string(SiteDomain));
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        auto address = parse_workday(url);
        if (!address) {
            return std::nullopt;
        }
        // The tenant is lower-cased only for the slug; the address parts keep the case as written.
        return recognize::lower(address->tenant);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

// A single instance, built on the first call.
const Connector& workday()
{
    static const Workday connector;
    return connector;
}

} // namespace huntloom::ats
