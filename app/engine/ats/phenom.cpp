// Phenom: career sites on {tenant}.phenompeople.com, read through the site's /widgets search
// endpoint with the tenant reference found in the page.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view Domain = "phenompeople.com";

class Phenom final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "phenom"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return recognize::contains(text, Domain); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern = recognize::first_label_pattern(Domain);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://" + std::string(slug) + "." + std::string(Domain) + "/careers/search-results"};
    }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& phenom()
{
    static const Phenom connector;
    return connector;
}

} // namespace huntloom::ats
