// Oracle Recruiting Cloud: Candidate Experience sites on {pod}.fa.{dc}.oraclecloud.com, or on a
// company's own domain carrying the /sites/CX_{n} signature; read from the requisitions REST API.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/url.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view CloudDomain = "oraclecloud.com";

class Oracle final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "oracle"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        std::string lowered = recognize::lower(text);
        if (lowered.find(CloudDomain) != std::string::npos) {
            return lowered.find("candidateexperience") != std::string::npos ||
                   lowered.find("/sites/") != std::string::npos;
        }
        static const util::Regex vanity(R"(/sites/CX_\d+(?:[/?#]|$))", util::Regex::caseless);
        fetch::UrlParts parts = fetch::split_url(text);
        std::string path = parts.path;
        if (!parts.fragment.empty()) {
            path += "#" + parts.fragment;
        }
        return vanity.search(path);
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        std::string host = fetch::url_hostname(url);
        std::string label = host.substr(0, host.find('.'));
        if (label.empty()) {
            return std::nullopt;
        }
        return label;
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& oracle()
{
    static const Oracle connector;
    return connector;
}

} // namespace huntloom::ats
