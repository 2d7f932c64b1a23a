// Ashby: boards on jobs.ashbyhq.com, read from the posting API on api.ashbyhq.com.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/url.h"
#include "util/unicode.h"

namespace huntloom::ats {

namespace {

// Ashby states a remote job's reach in `location` ("Europe") and its remote nature only in
// `isRemote` / `workplaceType`. The location keeps both, in the form "Remote (Europe)", so a
// remote job is not read as an on-site one.
std::string location_text(const nlohmann::json& job)
{
    std::string place = board::trimmed(job, "location");
    if (place.empty()) {
        place = board::trimmed(job, "locationName");
    }
    bool remote = board::flag(&job, "isRemote") || recognize::lower(board::trimmed(job, "workplaceType")) == "remote";
    if (!remote || recognize::contains(place, "remote")) {
        return place;
    }
    return place.empty() ? std::string("Remote") : "Remote (" + place + ")";
}

std::string description_text(const nlohmann::json& job)
{
    std::string plain = text::normalize_whitespace(board::text(job, "descriptionPlain"));
    return plain.empty() ? board::plain_text(board::text(job, "descriptionHtml")) : plain;
}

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

    [[nodiscard]] bool reading_available() const override { return true; }

    // The slug is encoded whole, "/" included, so it can only ever name one board.
    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        auto document =
            fetch::fetch_json(session, "https://api.ashbyhq.com/posting-api/job-board/" + fetch::percent_encode(slug));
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
            std::string url = board::text(job, "jobUrl");
            if (url.empty()) {
                url = board::text(job, "applyUrl");
            }
            postings.push_back(
                board::posting(name(), std::move(title), std::move(url), location_text(job), description_text(job)));
        }
        return postings;
    }
};

} // namespace

const Connector& ashby()
{
    static const Ashby connector;
    return connector;
}

} // namespace huntloom::ats
