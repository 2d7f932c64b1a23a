// SmartRecruiters: boards on jobs.smartrecruiters.com (and careers.), read page by page from the
// postings API on api.smartrecruiters.com. Company identifiers keep their letter case.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class SmartRecruiters final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "smartrecruiters"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "smartrecruiters.com");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"((?:jobs|api|careers)\.smartrecruiters\.com/(?:v1/companies/)?([a-z0-9_-]+))", util::Regex::caseless);
        auto match = pattern.find(url);
        if (!match) {
            return std::nullopt;
        }
        return std::string(match->group(1));
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.smartrecruiters.com/" + std::string(slug)};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& smartrecruiters()
{
    static const SmartRecruiters connector;
    return connector;
}

} // namespace huntloom::ats
