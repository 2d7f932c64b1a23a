// JazzHR: boards on {slug}.applytojob.com, read from the server-rendered /apply page.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"
#include "engine/html/document.h"

#include <set>

namespace huntloom::ats {

namespace {

// Collects postings of one page, each address once: some boards render every row twice (a
// desktop and a mobile table).
class PageReader
{
public:
    explicit PageReader(std::string origin)
        : origin_(std::move(origin))
    {}

    void add(const html::Node& link, const html::Node& location_node)
    {
        static const util::Regex job_link(R"(/apply/[A-Za-z0-9]+/[A-Za-z0-9-]+)");
        std::string href = link.attr("href").value_or("");
        std::string title = text::normalize_whitespace(link.text());
        if (!job_link.search(href) || title.empty()) {
            return;
        }
        std::string url = href.starts_with("http") ? href : origin_ + href;
        if (!seen_.insert(url).second) {
            return;
        }
        std::string location = location_node ? text::normalize_whitespace(location_node.text()) : std::string();
        postings_.push_back(board::posting("jazzhr", std::move(title), std::move(url), std::move(location), {}));
    }

    [[nodiscard]] std::vector<Posting> take() { return std::move(postings_); }

private:
    std::string origin_;
    std::set<std::string> seen_;
    std::vector<Posting> postings_;
};

// The list template: each job an `h3` holding its link, inside an `li` whose first `ul` lists the
// location first.
void read_headings(const html::Document& page, PageReader& reader)
{
    for (const html::Node& heading : page.select("h3")) {
        html::Node link = heading.select_one("a[href]");
        if (!link) {
            continue;
        }
        html::Node location;
        html::Node parent = heading.parent();
        if (parent && parent.name() == "li") {
            html::Node list = parent.select_one("ul");
            location = list ? list.select_one("li") : html::Node();
        }
        reader.add(link, location);
    }
}

// The table template: a row per job with a title link and a location cell.
void read_table(const html::Document& page, PageReader& reader)
{
    for (const html::Node& row : page.select("table.resumator-job-listings tr")) {
        html::Node link = row.select_one("a.resumator-job-title-link[href]");
        if (link) {
            reader.add(link, row.select_one("td.resumator-job-location-column"));
        }
    }
}

constexpr std::string_view Domain = "applytojob.com";

class JazzHr final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "jazzhr"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override { return recognize::contains(text, Domain); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        static const util::Regex pattern = recognize::first_label_pattern(Domain);
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        return {"https://" + std::string(slug) + "." + std::string(Domain) + "/apply"};
    }

    [[nodiscard]] bool reading_available() const override { return true; }

    // The board has no JSON interface; its page is read. A failed fetch is no board, temporary or
    // not, and so is a page without a single job link (an empty board and a foreign page look alike).
    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        std::string origin = "https://" + std::string(slug) + "." + std::string(Domain);
        fetch::FetchResult page = fetch::fetch_html(session, origin + "/apply");
        if (!page.ok || !page.soup) {
            return std::nullopt;
        }
        PageReader reader(origin);
        read_headings(*page.soup, reader);
        read_table(*page.soup, reader);
        std::vector<Posting> postings = reader.take();
        if (postings.empty()) {
            return std::nullopt;
        }
        return postings;
    }
};

} // namespace

const Connector& jazzhr()
{
    static const JazzHr connector;
    return connector;
}

} // namespace huntloom::ats
