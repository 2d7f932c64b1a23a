// Ashby: boards on jobs.ashbyhq.com, read from the posting API on api.ashbyhq.com.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/url.h"
#include "util/unicode.h"

namespace huntloom::ats {

namespace {

class Ashby final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "ashby"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "ashbyhq.com");
    }

    // Ashby slugs may hold spaces and other characters, so everything up to the next "/", "?" or
    // "#" is taken and percent-decoded.
    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"((?:jobs|api)\.ashbyhq\.com/(?:job-board/)?([^/?#]+))", util::Regex::caseless);
        auto match = pattern.find(url);
        if (!match) {
            return std::nullopt;
        }
        std::string slug = util::to_lower(util::trim(fetch::percent_decode(match->group(1))));
        if (slug.empty()) {
            return std::nullopt;
        }
        return slug;
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.ashbyhq.com/" + std::string(slug)};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& ashby()
{
    static const Ashby connector;
    return connector;
}

} // namespace huntloom::ats
