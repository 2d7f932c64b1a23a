// Workable: boards on apply.workable.com/{slug}/ (older ones on {slug}.workable.com), read from the
// widget API on apply.workable.com.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

class Workable final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "workable"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "workable.com");
    }

    // Whichever form comes first in the text wins: a path on the apply host (optionally the widget
    // API path in front) or a host label before the domain.
    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"(apply\.workable\.com/(?:api/(?:[^/?#]+/){3})?([a-z0-9_-]+)|([a-z0-9_-]+)\.workable\.com)",
            util::Regex::caseless);
        auto match = pattern.find(url);
        if (!match) {
            return std::nullopt;
        }
        return recognize::lower(match->has(1) ? match->group(1) : match->group(2));
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://apply.workable.com/" + std::string(slug) + "/"};
    }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const override
    {
        return not_available_yet("api_jobs");
    }
};

} // namespace

const Connector& workable()
{
    static const Workable connector;
    return connector;
}

} // namespace huntloom::ats
