// UKG Pro Recruiting (formerly UltiPro): job boards at {host}/{CODE}/JobBoard/{guid} on
// recruiting*.ultipro.com or *.ukg.net, read through the board's own search endpoint.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Ukg final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "ukg"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "ultipro.com") || recognize::contains(text, "ukg.net");
    }

    // The client code keeps its case: the board answers only to it as written.
    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"(https?://[a-z0-9.-]*(?:ultipro\.com|ukg\.net)/([a-z0-9]+)/JobBoard/[0-9a-f-]+)", util::Regex::caseless);
        auto match = pattern.find(url);
        if (!match) {
            return std::nullopt;
        }
        return std::string(match->group(1));
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& ukg()
{
    static const Ukg connector;
    return connector;
}

} // namespace huntloom::ats
