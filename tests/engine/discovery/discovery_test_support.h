#pragma once

// Shared pieces of the discovery tests: a page reader standing in for page extraction and the
// browser, driven by markers in the page text, and readable failure output for results.

#include "engine/ats/board_test_support.h"
#include "engine/discovery/discover.h"
#include "engine/discovery/page_reader.h"

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace huntloom::discovery {

inline void PrintTo(const DiscoveryResult& r, std::ostream* out)
{
    *out << "{url_status: " << r.url_status << ", code: " << r.verification_code << ", note: \"" << r.note
         << "\", career_url: " << r.career_url << ", ats_source: " << r.ats_source
         << ", postings: " << r.postings.size() << "}";
}

} // namespace huntloom::discovery

namespace huntloom::test {

// Reads pages by markers: each "[job:Title]" is a posting, "[no-openings]" an affirmative empty
// page, "[blocked]" an access gate. Renders come from a table of outcomes by address.
class MarkerPageReader final : public discovery::PageReader
{
public:
    bool renders = true;
    std::map<std::string, discovery::RenderOutcome> render_outcomes;

    [[nodiscard]] discovery::PageState classify(const fetch::FetchResult& page) const override
    {
        if (auto failed = discovery::failed_fetch_state(page)) {
            return *failed;
        }
        if (page.text.find("[blocked]") != std::string::npos) {
            return {"blocked", "Blocked by anti-bot or access gate"};
        }
        return {"ok", "Page content available"};
    }

    [[nodiscard]] std::vector<ats::Posting> extract(const fetch::FetchResult& page) const override
    {
        std::vector<ats::Posting> out;
        std::size_t at = 0;
        while ((at = page.text.find("[job:", at)) != std::string::npos) {
            std::size_t end = page.text.find(']', at);
            ats::Posting posting;
            posting.title = page.text.substr(at + 5, end - at - 5);
            posting.source = "custom";
            out.push_back(std::move(posting));
            at = end;
        }
        return out;
    }

    [[nodiscard]] bool reports_no_openings(const fetch::FetchResult& page) const override
    {
        return page.text.find("[no-openings]") != std::string::npos;
    }

    [[nodiscard]] bool can_render() const override { return renders; }

    [[nodiscard]] discovery::RenderOutcome render(const std::string& url) const override
    {
        std::lock_guard lock(mutex_);
        rendered_.push_back(url);
        auto found = render_outcomes.find(url);
        if (found == render_outcomes.end()) {
            return {.ok = false, .page = {}, .error_type = "TimeoutError", .error_message = "no render scripted"};
        }
        return found->second;
    }

    [[nodiscard]] std::vector<std::string> rendered() const
    {
        std::lock_guard lock(mutex_);
        return rendered_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> rendered_;
};

// A rendered page with the given body at the given final address.
inline discovery::RenderOutcome rendered_page(const std::string& url, const std::string& body)
{
    discovery::RenderOutcome outcome;
    outcome.ok = true;
    outcome.page.ok = true;
    outcome.page.url = url;
    outcome.page.final_url = url;
    outcome.page.http_status = 200;
    outcome.page.text = body;
    return outcome;
}

inline discovery::RenderOutcome failed_render(const std::string& type, const std::string& message)
{
    return {.ok = false, .page = {}, .error_type = type, .error_message = message};
}

// Addresses requested through a scripted transport, in order.
inline std::vector<std::string> requested(const FakeTransport& transport)
{
    std::vector<std::string> out;
    for (const auto& recorded : transport.requests()) {
        out.push_back(recorded.request.url);
    }
    return out;
}

inline fetch::Headers html_headers()
{
    return {{"Content-Type", "text/html; charset=utf-8"}};
}

} // namespace huntloom::test
