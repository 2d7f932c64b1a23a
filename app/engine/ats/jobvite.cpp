// Jobvite: boards at jobs.jobvite.com/{slug}, read from the server-rendered search page.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

std::optional<std::string> board_slug(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != "jobs.jobvite.com") {
        return std::nullopt;
    }
    static const util::Regex pattern(R"(^/([a-z0-9][a-z0-9-]*)(?:/|$))", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return recognize::lower(match->group(1));
}

class Jobvite final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "jobvite"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return board_slug(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return board_slug(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.jobvite.com/" + std::string(slug) + "/search"};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& jobvite()
{
    static const Jobvite connector;
    return connector;
}

} // namespace huntloom::ats
