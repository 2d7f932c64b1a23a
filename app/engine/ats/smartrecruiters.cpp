// SmartRecruiters: boards on jobs.smartrecruiters.com (and careers.), read page by page from the
// postings API on api.smartrecruiters.com. Company identifiers are case-sensitive there.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"
#include "util/log.h"

#include <set>

namespace huntloom::ats {

namespace {

// Pages of 100 items with at most 20 pages cap a walk at 2,000 items per board.
constexpr int PageLimit = 100;
constexpr int MaxPages = 20;

// `country` is a lower-case ISO code ("ca", "us"), which read as text would turn "Montreal, QC, ca"
// into a place in California; `fullLocation` spells the country out, so it is preferred.
std::string location_text(const nlohmann::json* location)
{
    if (location == nullptr) {
        return {};
    }
    // The remote flag wins over any place the object also names.
    if (board::flag(location, "remote")) {
        return "Remote";
    }
    std::string full = board::trimmed(location, "fullLocation");
    if (!full.empty()) {
        return full;
    }
    // join_present skips empty parts, so a location with only a city and country gives "Lyon, fr".
    return board::join_present(
        {board::text(location, "city"), board::text(location, "region"), board::text(location, "country")}, ", ");
}

// The total the walk runs to; 0 when missing or not a number.
long long total_found(const nlohmann::json& page)
{
    const nlohmann::json* total = board::member(page, "totalFound");
    if (total == nullptr || !total->is_number()) {
        return 0;
    }
    if (total->is_number_float()) {
        // Guards the conversion; the page cap ends any walk long before this.
        double value = total->get<double>();
        // Positive floats below 1e12 are truncated (250.0 gives 250), larger ones are clamped, and
        // zero, negative or NaN give 0; NaN fails both comparisons.
        return value > 0 && value < 1e12 ? static_cast<long long>(value) : (value >= 1e12 ? 1'000'000'000'000 : 0);
    }
    // Integer totals are taken as they are; a zero or negative one ends the walk after the current
    // page.
    return total->get<long long>();
}

class SmartRecruiters final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "smartrecruiters"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        return recognize::contains(text, "smartrecruiters.com");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern(
            R"((?:jobs|api|careers)\.smartrecruiters\.com/(?:v1/companies/)?([a-z0-9_-]+))", util::Regex::caseless);
        auto match = pattern.find(url);
        if (!match) {
            return std::nullopt;
        }
        return std::string(match->group(1));
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://jobs.smartrecruiters.com/" + std::string(slug)};
    }

    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        // The base ends at "offset=", so each request only appends its offset.
        const std::string base = "https://api.smartrecruiters.com/v1/companies/" + std::string(slug) +
                                 "/postings?limit=" + std::to_string(PageLimit) + "&offset=";
        std::vector<Posting> postings;
        // Ids are tracked across pages, so an item seen again on a later page is skipped.
        std::set<std::string> seen;
        long long offset = 0;
        for (int page = 0; page < MaxPages; ++page) {
            auto document = fetch::fetch_json(session, base + std::to_string(offset));
            const nlohmann::json* content = document ? board::member(*document, "content") : nullptr;
            if (content == nullptr || !content->is_array()) {
                // A bad first page means the board could not be read. A bad later page keeps what
                // was gathered and logs a warning. If nothing was gathered yet, the result is
                // still nullopt.
                if (page > 0) {
                    log::warning(
                        "huntloom.ats", "{} pagination returned partial results after a malformed page", name());
                }
                if (postings.empty()) {
                    return std::nullopt;
                }
                return postings;
            }
            // An empty page ends the walk normally; on the first page it gives an empty board.
            if (content->empty()) {
                return postings;
            }
            add_page(*content, slug, seen, postings);
            offset += PageLimit;
            long long total = total_found(*document);
            // With totalFound 250, pages are fetched at offsets 0, 100 and 200; the offset then
            // reaches 300, which is at least 250, and the walk stops after three requests. A
            // missing total stops after the first page.
            if (total <= 0 || offset >= total) {
                return postings;
            }
        }
        // Reached only after 20 full pages while the reported total still lies beyond offset
        // 2,000.
        log::warning("huntloom.ats", "{} pagination returned partial results at the hard page cap", name());
        return postings;
    }

private:
    void add_page(
        const nlohmann::json& content,
        std::string_view slug,
        std::set<std::string>& seen,
        std::vector<Posting>& postings) const
    {
        for (const nlohmann::json& item : content) {
            std::string title = board::trimmed(item, "name");
            std::string id = board::id_text(item, "id");
            // Items without a title or id are dropped; insert returning false marks an id already
            // taken.
            if (title.empty() || id.empty() || !seen.insert(id).second) {
                continue;
            }
            // The listing carries no description: matching then works from the title alone.
            postings.push_back(board::posting(
                name(),
                std::move(title),
                "https://jobs.smartrecruiters.com/" + std::string(slug) + "/" + id,
                location_text(board::object(item, "location")),
                {}));
        }
    }
};

} // namespace

const Connector& smartrecruiters()
{
    static const SmartRecruiters connector;
    return connector;
}

} // namespace huntloom::ats
