// CareerPlug: tenant boards on {tenant}.careerplug.com, read from the server-rendered /jobs pages.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

// The same domain drives both recognition members, so they always agree.
constexpr std::string_view Domain = "careerplug.com";

class CareerPlug final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "careerplug"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        // Recognition is strict here rather than a substring test, so a text matches exactly when
        // a tenant can be taken from it.
        return recognize::strict_tenant(text, Domain).has_value();
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return recognize::strict_tenant(url, Domain);
    }

    // Tenants cannot be found from a company name, so discovery makes no guess for this system.
    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    // Discovery routes this connector through api_jobs_from_url, but reading_available stays at
    // its default of false.
    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        // Logs the unbuilt member and answers nullopt; callers must not read this as the board
        // being absent.
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& careerplug()
{
    static const CareerPlug connector;
    return connector;
}

} // namespace huntloom::ats
