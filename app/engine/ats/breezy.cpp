// Breezy HR: each board is its own host {slug}.breezy.hr, read from that host's /json listing.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Breezy final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "breezy"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "breezy.hr");
    }

    // The service's own hosts (api, app, www) are not boards.
    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(R"(([a-z0-9][a-z0-9-]*)\.breezy\.hr)", util::Regex::caseless);
        auto slug = recognize::first_group_lower(pattern, url);
        if (!slug || *slug == "api" || *slug == "app" || *slug == "www") {
            return std::nullopt;
        }
        return slug;
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://" + std::string(slug) + ".breezy.hr/"};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& breezy()
{
    static const Breezy connector;
    return connector;
}

} // namespace huntloom::ats
