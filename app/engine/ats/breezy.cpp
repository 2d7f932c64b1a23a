// Breezy HR: each board is its own host {slug}.breezy.hr, read from that host's /json listing.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"

namespace huntloom::ats {

namespace {

// Builds the place shown for a job: empty when there is no location object, "Remote" whenever
// is_remote is set (even if a place is also named), else the trimmed name, else city, state name
// and country name passed to board::join_present with a ", " separator.
std::string location_text(const nlohmann::json* location)
{
    if (location == nullptr) {
        return {};
    }
    if (board::flag(location, "is_remote")) {
        return "Remote";
    }
    std::string place = board::trimmed(location, "name");
    if (!place.empty()) {
        return place;
    }
    return board::join_present(
        {board::text(location, "city"),
         board::text(board::object(*location, "state"), "name"),
         board::text(board::object(*location, "country"), "name")},
        ", ");
}

class Breezy final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "breezy"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "breezy.hr");
    }

    // The service's own hosts (api, app, www) are not boards.
    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(R"(([a-z0-9][a-z0-9-]*)\.breezy\.hr)", util::Regex::caseless);
        auto slug = recognize::first_group_lower(pattern, url);
        if (!slug || *slug == "api" || *slug == "app" || *slug == "www") {
            return std::nullopt;
        }
        return slug;
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        // The board root is the single guess, and discovery tries only the first guess.
        return {"https://" + std::string(slug) + ".breezy.hr/"};
    }

    // Reading is built, so a nullopt from api_jobs is a real verdict that the board is missing or
    // unreadable.
    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        // A missing document or a top level that is not an array counts as no board.
        auto document = fetch::fetch_json(session, "https://" + std::string(slug) + ".breezy.hr/json");
        if (!document || !document->is_array()) {
            return std::nullopt;
        }
        std::vector<Posting> postings;
        for (const nlohmann::json& job : *document) {
            std::string title = board::trimmed(job, "name");
            // Entries that are not objects, or whose trimmed name is empty, are skipped, so a
            // listing made only of such entries gives an empty list rather than nullopt.
            if (!job.is_object() || title.empty()) {
                continue;
            }
            // The listing carries no description.
            postings.push_back(board::posting(
                name(), std::move(title), board::text(job, "url"), location_text(board::object(job, "location")), {}));
        }
        // An empty array gives an empty vector, which means a live board with no openings.
        return postings;
    }
};

} // namespace

const Connector& breezy()
{
    // A function-local static, built once on the first call (thread-safe since C++11) and shared
    // by reference from then on.
    static const Breezy connector;
    return connector;
}

} // namespace huntloom::ats
