// Eightfold: career sites on {tenant}.eightfold.ai (company-domain sites are reached through a
// company's stored ats_source instead), read from the site's own position API.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Eightfold final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "eightfold"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "eightfold.ai");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern = recognize::first_label_pattern("eightfold.ai");
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& eightfold()
{
    static const Eightfold connector;
    return connector;
}

} // namespace huntloom::ats
