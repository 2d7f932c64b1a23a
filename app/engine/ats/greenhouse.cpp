// Greenhouse: boards on boards.greenhouse.io and job-boards.greenhouse.io (regional hosts such as
// job-boards.eu.greenhouse.io too), read from the JSON board API on boards-api.greenhouse.io.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Greenhouse final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "greenhouse"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "greenhouse.io");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"((?:boards|job-boards)(?:\.[a-z0-9-]+)?\.greenhouse\.io/(?:embed/job_board\?for=)?([a-z0-9_-]+))",
            util::Regex::caseless);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://boards.greenhouse.io/" + std::string(slug)};
    }

    [[nodiscard]] bool has_board_name() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }

    [[nodiscard]] std::optional<std::string> board_name(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        (void)not_available_yet("board_name");
        return std::nullopt;
    }
};

} // namespace

const Connector& greenhouse()
{
    static const Greenhouse connector;
    return connector;
}

} // namespace huntloom::ats
