// Greenhouse: boards on boards.greenhouse.io and job-boards.greenhouse.io (regional hosts such as
// job-boards.eu.greenhouse.io too), read from the JSON board API on boards-api.greenhouse.io.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"
#include "engine/html/document.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view Api = "https://boards-api.greenhouse.io/v1/boards/";

// The board API sends `content` as entity-escaped HTML ("&lt;p&gt;"), at times escaped twice
// ("&amp;lt;p&amp;gt;"). Left as it is, the tag names would end up in the description as words, so
// the entities are decoded until the markup appears, then the tags are stripped.
std::string content_text(std::string_view content)
{
    std::string markup(content);
    for (int round = 0; round < 2; ++round) {
        bool escaped = markup.find("&lt;") != std::string::npos || markup.find("&amp;lt;") != std::string::npos;
        if (!escaped || markup.find('<') != std::string::npos) {
            break;
        }
        auto document = html::parse_document(markup);
        if (!document) {
            break;
        }
        markup = document->text();
    }
    return board::plain_text(markup);
}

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
    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        auto document = fetch::fetch_json(session, std::string(Api) + std::string(slug) + "/jobs?content=true");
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
            postings.push_back(board::posting(
                name(),
                std::move(title),
                board::text(job, "absolute_url"),
                board::text(board::object(job, "location"), "name"),
                content_text(board::text(job, "content"))));
        }
        return postings;
    }

    // Any failure, a temporary one included, is no name: the caller only wants a nicer label.
    [[nodiscard]] std::optional<std::string> board_name(fetch::Session& session, std::string_view slug) const override
    {
        try {
            auto document = fetch::fetch_json(session, std::string(Api) + std::string(slug));
            std::string found = document ? board::trimmed(*document, "name") : std::string();
            if (found.empty()) {
                return std::nullopt;
            }
            return found;
        } catch (const fetch::TransientFetchError&) {
            return std::nullopt;
        }
    }
};

} // namespace

const Connector& greenhouse()
{
    static const Greenhouse connector;
    return connector;
}

} // namespace huntloom::ats
