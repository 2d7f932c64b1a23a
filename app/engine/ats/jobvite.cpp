// Jobvite: boards at jobs.jobvite.com/{slug}, read from the server-rendered search page.

#include "engine/ats/board_fields.h"
#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/url.h"
#include "engine/html/document.h"

#include <set>

namespace huntloom::ats {

namespace {

// Compared exactly, both for each job address and for the address a fetch finally lands on.
constexpr std::string_view Host = "jobs.jobvite.com";

// Collects the rows of a search page, each address once.
class RowReader
{
public:
    void add(std::string_view href, std::string title, const html::Node& location_node)
    {
        if (href.find("/job/") == std::string_view::npos) {
            return;
        }
        title = text::normalize_whitespace(title);
        std::string url = fetch::resolve_url("https://jobs.jobvite.com/", href);
        auto address = recognize::web_address(url);
        // The seen_ insert is the last test, so a row rejected for another reason never marks its
        // address as seen.
        if (title.empty() || !address || address->host != Host || !seen_.insert(url).second) {
            return;
        }
        std::string location = location_node ? text::normalize_whitespace(location_node.text()) : std::string();
        postings_.push_back(board::posting("jobvite", std::move(title), std::move(url), std::move(location), {}));
    }

    // Moves the collected list out; call it once, after every row has been read.
    [[nodiscard]] std::vector<Posting> take() { return std::move(postings_); }

private:
    // Keys are full resolved addresses, so one job reached through both a link and an onclick is
    // kept only once.
    std::set<std::string> seen_;
    std::vector<Posting> postings_;
};

// The address a row without a link opens: onclick="window.location.href='/acme/job/o1'".
std::string onclick_target(const html::Node& row)
{
    // Accepts "location=" or "location.href=" with either quote mark. No onclick, or no match,
    // gives "", which add rejects because it lacks "/job/".
    static const util::Regex target(R"(location(?:\.href)?\s*=\s*['"]([^'"]+)['"])");
    auto match = target.find(row.attr("onclick").value_or(""));
    return match ? std::string(match->group(1)) : std::string();
}

// Three row shapes are served: a table cell holding the job link; a table cell with the title
// only, the row opening the job by script; and a list item whose link carries the class itself.
void read_rows(const html::Document& page, RowReader& reader)
{
    // One selector covers both the cell shape and the anchor shape.
    for (const html::Node& node : page.select("td.jv-job-list-name, a.jv-job-list-name")) {
        // In the anchor shape the link is the node itself, and its location comes from the
        // enclosing list item.
        if (node.name() == "a") {
            html::Node item = node.closest("li");
            html::Node location = item ? item.select_one(".jv-job-list-location") : html::Node();
            reader.add(node.attr("href").value_or(""), node.text(), location);
            continue;
        }
        html::Node row = node.closest("tr");
        html::Node location = row ? row.select_one("td.jv-job-list-location") : html::Node();
        // Every link in the cell is offered; duplicates are dropped by the reader.
        std::vector<html::Node> links = node.select("a[href]");
        for (const html::Node& link : links) {
            reader.add(link.attr("href").value_or(""), link.text(), location);
        }
        // The script fallback is used only when the cell has no link and sits inside a table row.
        if (links.empty() && row) {
            reader.add(onclick_target(row), node.text(), location);
        }
    }
}

std::optional<std::string> board_slug(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host != "jobs.jobvite.com") {
        return std::nullopt;
    }
    // The segment must start with a letter or digit and end at a slash or at the end of the path.
    static const util::Regex pattern(R"(^/([a-z0-9][a-z0-9-]*)(?:/|$))", util::Regex::caseless);
    auto match = pattern.find(address->path);
    if (!match) {
        return std::nullopt;
    }
    return recognize::lower(match->group(1));
}

class Jobvite final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "jobvite"; }

    // Recognition reuses the strict parse, so it matches exactly when a slug can be taken.
    [[nodiscard]] bool matches_url(std::string_view text) const override { return board_slug(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        return board_slug(url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view slug) const override
    {
        // The guess is the same search page that api_jobs reads.
        return {"https://jobs.jobvite.com/" + std::string(slug) + "/search"};
    }

    [[nodiscard]] bool reading_available() const override { return true; }

    [[nodiscard]] BoardResult api_jobs(fetch::Session& session, std::string_view slug) const override
    {
        fetch::FetchResult page =
            fetch::fetch_html(session, "https://jobs.jobvite.com/" + std::string(slug) + "/search");
        if (!page.ok) {
            // raise_if_transient lets a temporary failure escape, as the contract allows; any
            // other failure answers nullopt.
            fetch::raise_if_transient(page);
            return std::nullopt;
        }
        // A retired tenant is sent away from the board host: unreadable, not empty.
        if (fetch::url_hostname(page.final_url.empty() ? page.url : page.final_url) != Host || !page.soup) {
            return std::nullopt;
        }
        RowReader reader;
        read_rows(*page.soup, reader);
        // May be empty, which means a live board with no openings.
        return reader.take();
    }
};

} // namespace

const Connector& jobvite()
{
    // Built once on the first call and shared by reference from then on.
    static const Jobvite connector;
    return connector;
}

} // namespace huntloom::ats
