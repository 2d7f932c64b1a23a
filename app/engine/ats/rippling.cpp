// Rippling: boards at ats.rippling.com/{slug}/jobs, read from the board API on api.rippling.com.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"

#include <algorithm>
#include <map>

namespace huntloom::ats {

namespace {

// The key that identifies one job: Rippling lists a job once per location, every copy with the
// same id and address.
std::string job_key(const nlohmann::json& job)
{
    // The uuid is preferred and the id used only when the uuid is empty. The "id:" and "url:"
    // prefixes keep an id and an address with the same text from colliding.
    for (std::string_view key : {"uuid", "id"}) {
        std::string id = board::id_text(job, key);
        if (!id.empty()) {
            return "id:" + id;
        }
    }
    std::string url = board::trimmed(job, "url");
    // An empty key means the job cannot be merged, so each such item becomes its own posting.
    return url.empty() ? std::string() : "url:" + url;
}

// Adds a further location of a job already listed, unless it is already named.
void add_location(Posting& posting, const std::string& place)
{
    if (place.empty()) {
        return;
    }
    if (posting.location.empty()) {
        posting.location = place;
        return;
    }
    // The places already listed are compared one by one, split on "; ". With "Austin; Remote",
    // adding "Remote" changes nothing, and adding "Denver" gives "Austin; Remote; Denver". The
    // comparison is exact and case-sensitive.
    std::string_view listed = posting.location;
    std::size_t start = 0;
    // Using <= makes the last segment get checked. After it, end equals the size and start moves
    // past it, which ends the loop.
    while (start <= listed.size()) {
        std::size_t end = std::min(listed.find("; ", start), listed.size());
        if (listed.substr(start, end - start) == place) {
            return;
        }
        start = end + 2;
    }
    posting.location += "; " + place;
}

std::optional<std::string> board_slug(std::string_view url)
{
    auto address = recognize::web_address(url);
    // The host must be exactly ats.rippling.com; other subdomains are not boards.
    if (!address || address->host != "ats.rippling.com") {
        return std::nullopt;
    }
    // The path must be one segment plus "/jobs", with an optional final slash, so a job page such
    // as "/acme/jobs/123" is not a board address.
    static const util::Regex pattern(R"(^/([^/]+)/jobs/?$)", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return recognize::lower(match->group(1));
}

class Rippling final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "rippling"; }

    // Matching and slug extraction share one test, so every address that matches also yields a
    // slug.
    [[nodiscard]] bool matches_url(std::string_view text) const override { return board_slug(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return board_slug(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://ats.rippling.com/" + std::string(slug) + "/jobs"};
    }

    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        // The board API answers with a JSON array of jobs; anything else, or a failed fetch, gives
        // nullopt.
        auto document = fetch::fetch_json(
            session, "https://api.rippling.com/platform/api/ats/v1/board/" + std::string(slug) + "/jobs");
        if (!document || !document->is_array()) {
            return std::nullopt;
        }
        std::vector<Posting> postings;
        // An index is stored rather than a pointer, because push_back may reallocate the vector.
        std::map<std::string, std::size_t> listed; // job key -> index in postings
        for (const nlohmann::json& job : *document) {
            std::string title = board::trimmed(job, "name");
            if (!job.is_object() || title.empty()) {
                continue;
            }
            // A missing workLocation or label leaves the place empty, which add_location ignores
            // for repeats.
            std::string place = board::trimmed(board::object(job, "workLocation"), "label");
            std::string key = job_key(job);
            if (!key.empty()) {
                // The first copy records the index it is about to get, postings.size() before the
                // push. Later copies only add their place to it: copies of one uuid in Austin,
                // Denver and Austin make one posting, "Austin; Denver".
                auto [at, added] = listed.emplace(key, postings.size());
                if (!added) {
                    add_location(postings[at->second], place);
                    continue;
                }
            }
            postings.push_back(board::posting(
                name(),
                std::move(title),
                board::text(job, "url"),
                std::move(place),
                board::plain_text(board::text(job, "description"))));
        }
        // Items were listed but none could be read: not a board this connector understands.
        if (postings.empty() && !document->empty()) {
            return std::nullopt;
        }
        // An empty array gives an empty list, a board with no openings, not nullopt.
        return postings;
    }
};

} // namespace

const Connector& rippling()
{
    static const Rippling connector;
    return connector;
}

} // namespace huntloom::ats
