// JazzHR: boards on {slug}.applytojob.com, read from the server-rendered /apply page.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view Domain = "applytojob.com";

class JazzHr final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "jazzhr"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return recognize::contains(text, Domain); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern = recognize::first_label_pattern(Domain);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://" + std::string(slug) + "." + std::string(Domain) + "/apply"};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& jazzhr()
{
    static const JazzHr connector;
    return connector;
}

} // namespace huntloom::ats
