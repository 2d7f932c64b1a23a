// NEOGOV: agency boards on www.governmentjobs.com/careers/{agency} and www.schooljobs.com, read
// from the boards' HTML listing fragments. Also reachable by agency slug, with a board name.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view GovernmentJobs = "governmentjobs.com";
constexpr std::string_view SchoolJobs = "schooljobs.com";

// Path and host words of the boards themselves, never agency names.
bool is_reserved(std::string_view word)
{
    return word == "home" || word == "jobs" || word == "search" || word == "careers" || word == "details";
}

class Neogov final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "neogov"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, GovernmentJobs) || recognize::contains(text, SchoolJobs);
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        auto address = recognize::web_address(url);
        if (!address) {
            return std::nullopt;
        }
        const std::string& host = address->host;
        std::optional<std::string> agency;
        static const util::Regex careers_path(R"(/careers/([a-z0-9_-]+))", util::Regex::caseless);
        auto match = careers_path.find(address->path);
        if (match && (host.ends_with(GovernmentJobs) || host.ends_with(SchoolJobs))) {
            agency = recognize::lower(match->group(1));
        } else if (
            recognize::host_within(host, GovernmentJobs) && host != GovernmentJobs &&
            host != "www." + std::string(GovernmentJobs)) {
            agency = host.substr(0, host.find('.'));
        }
        if (!agency || agency->empty() || is_reserved(*agency)) {
            return std::nullopt;
        }
        return agency;
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://www.governmentjobs.com/careers/" + std::string(slug)};
    }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }
    [[nodiscard]] bool has_board_name() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }

    [[nodiscard]] std::optional<std::string>
    board_name(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        (void)not_available_yet("board_name");
        return std::nullopt;
    }
};

} // namespace

const Connector& neogov()
{
    static const Neogov connector;
    return connector;
}

} // namespace huntloom::ats
