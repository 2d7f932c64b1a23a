// Paycom: applicant portals on www.paycomonline.net/v4/ats/web.php/portal/{key}, read through the
// portal's job-preview search API with the session token the portal page carries.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view Domain = "paycomonline.net";

std::optional<std::string> portal_key(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || !recognize::host_within(address->host, Domain)) {
        return std::nullopt;
    }
    static const util::Regex pattern(R"(/v4/ats/web\.php/portal/([0-9a-f]{32})(?:/|$))", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return std::string(match->group(1));
}

class Paycom final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "paycom"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return portal_key(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return portal_key(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& paycom()
{
    static const Paycom connector;
    return connector;
}

} // namespace huntloom::ats
