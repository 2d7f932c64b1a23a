// Rippling: boards at ats.rippling.com/{slug}/jobs, read from the board API on api.rippling.com.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

std::optional<std::string> board_slug(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != "ats.rippling.com") {
        return std::nullopt;
    }
    static const util::Regex pattern(R"(^/([^/]+)/jobs/?$)", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return recognize::lower(match->group(1));
}

class Rippling final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "rippling"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return board_slug(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return board_slug(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://ats.rippling.com/" + std::string(slug) + "/jobs"};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& rippling()
{
    static const Rippling connector;
    return connector;
}

} // namespace huntloom::ats
