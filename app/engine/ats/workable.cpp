// Workable: boards on apply.workable.com/{slug}/ (older ones on {slug}.workable.com), read from the
// widget API on apply.workable.com.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"

namespace huntloom::ats {

namespace {

// The widget answer comes in two shapes: a `location` object (`workplace`, `remote`, `city`,
// `region`, `country`), or, as boards serve it today, no such object but `city`, `state` and
// `country` on the job itself with `telecommuting` marking remote work. Both are read.
std::string location_text(const nlohmann::json& job)
{
    const nlohmann::json* location = board::object(job, "location");
    if (recognize::lower(board::trimmed(location, "workplace")) == "remote" || board::flag(location, "remote") ||
        board::flag(&job, "telecommuting")) {
        return "Remote";
    }
    std::string place = board::join_present(
        {board::text(location, "city"), board::text(location, "region"), board::text(location, "country")}, ", ");
    if (!place.empty()) {
        return place;
    }
    std::string region = board::text(job, "state");
    if (util::trim(region).empty()) {
        region = board::text(job, "region");
    }
    return board::join_present({board::text(job, "city"), region, board::text(job, "country")}, ", ");
}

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

    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        auto document = fetch::fetch_json(
            session, "https://apply.workable.com/api/v1/widget/accounts/" + std::string(slug) + "?details=true");
        const nlohmann::json* jobs = document ? board::member(*document, "jobs") : nullptr;
        if (jobs == nullptr || !jobs->is_array()) {
            return std::nullopt;
        }
        std::vector<Posting> postings;
        for (const nlohmann::json& job : *jobs) {
            std::string title = board::trimmed(job, "title");
            if (title.empty()) {
                continue;
            }
            std::string url = board::text(job, "url");
            if (url.empty()) {
                url = board::text(job, "application_url");
            }
            postings.push_back(board::posting(
                name(),
                std::move(title),
                std::move(url),
                location_text(job),
                board::plain_text(board::text(job, "description"))));
        }
        return postings;
    }
};

} // namespace

const Connector& workable()
{
    static const Workable connector;
    return connector;
}

} // namespace huntloom::ats
