// Lever: boards on jobs.lever.co, read from the postings API on api.lever.co.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"

#include <algorithm>

namespace huntloom::ats {

namespace {

// `categories.location` names one place; a posting open in several lists them all in
// `allLocations`. The others are kept after it, so a job in "London" and "Stockholm" stays
// visible to someone in Stockholm.
std::string location_text(const nlohmann::json* categories)
{
    std::string primary = board::trimmed(categories, "location");
    std::vector<std::string> places;
    if (!primary.empty()) {
        places.push_back(primary);
    }
    const nlohmann::json* all = categories == nullptr ? nullptr : board::member(*categories, "allLocations");
    if (all != nullptr && all->is_array()) {
        for (const nlohmann::json& place : *all) {
            std::string name = place.is_string() ? std::string(util::trim(place.get_ref<const std::string&>())) : "";
            if (!name.empty() && std::find(places.begin(), places.end(), name) == places.end()) {
                places.push_back(std::move(name));
            }
        }
    }
    std::string out;
    for (const std::string& place : places) {
        out += (out.empty() ? "" : "; ") + place;
    }
    return out;
}

// Lever splits the text of a posting: `description` is the opening, the requirements and duties
// sit in `lists` (a heading and an HTML list each) and the closing in `additional`. The posting
// page shows all of it, so the description joins them in that order.
std::string description_text(const nlohmann::json& job)
{
    std::string opening = text::normalize_whitespace(board::text(job, "descriptionPlain"));
    if (opening.empty()) {
        opening = board::plain_text(board::text(job, "description"));
    }
    std::string lists;
    const nlohmann::json* sections = board::member(job, "lists");
    if (sections != nullptr && sections->is_array()) {
        for (const nlohmann::json& section : *sections) {
            lists = board::join_present(
                {lists, board::trimmed(section, "text"), board::plain_text(board::text(section, "content"))}, " ");
        }
    }
    std::string closing = text::normalize_whitespace(board::text(job, "additionalPlain"));
    if (closing.empty()) {
        closing = board::plain_text(board::text(job, "additional"));
    }
    return board::join_present({opening, lists, closing}, " ");
}

class Lever final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "lever"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "lever.co");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"((?:jobs|api)\.lever\.co/(?:v0/postings/)?([a-z0-9_-]+))", util::Regex::caseless);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.lever.co/" + std::string(slug)};
    }

    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        auto document =
            fetch::fetch_json(session, "https://api.lever.co/v0/postings/" + std::string(slug) + "?mode=json");
        if (!document || !document->is_array()) {
            return std::nullopt;
        }
        std::vector<Posting> postings;
        for (const nlohmann::json& job : *document) {
            std::string title = board::trimmed(job, "text");
            if (title.empty()) {
                continue;
            }
            postings.push_back(board::posting(
                name(),
                std::move(title),
                board::text(job, "hostedUrl"),
                location_text(board::object(job, "categories")),
                description_text(job)));
        }
        return postings;
    }
};

} // namespace

const Connector& lever()
{
    static const Lever connector;
    return connector;
}

} // namespace huntloom::ats
