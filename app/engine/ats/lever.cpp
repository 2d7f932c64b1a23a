// Lever: boards on jobs.lever.co, read from the postings API on api.lever.co.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Lever final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "lever"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return recognize::contains(text, "lever.co"); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(R"((?:jobs|api)\.lever\.co/(?:v0/postings/)?([a-z0-9_-]+))", util::Regex::caseless);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.lever.co/" + std::string(slug)};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& lever()
{
    static const Lever connector;
    return connector;
}

} // namespace huntloom::ats
