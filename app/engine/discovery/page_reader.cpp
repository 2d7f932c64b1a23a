/*
 * Sorts failed fetches into an error state for any reader to reuse, and supplies the reader that
 * default_page_reader() returns. That reader reports each failed fetch as an error and leaves
 * every successful page unread, extracts nothing, never sees a no-openings page and cannot render.
 */
#include "engine/discovery/page_reader.h"

#include <fmt/format.h>

namespace huntloom::discovery {

std::optional<PageState> failed_fetch_state(const fetch::FetchResult& page)
{
    if (page.ok) {
        return std::nullopt;
    }
    // A 4xx or 5xx status is named by its code, so a 404 gives "HTTP 404"; any other failure, such
    // as a transport error with no status, is described by its error type and message.
    if (page.http_status >= 400 && page.http_status <= 599) {
        return PageState{"error", fmt::format("HTTP {}", page.http_status)};
    }
    return PageState{"error", fmt::format("{}: {}", page.error_type, page.error_message)};
}

namespace {

class UnavailablePageReader final : public PageReader
{
public:
    [[nodiscard]] PageState classify(const fetch::FetchResult& page) const override
    {
        if (auto failed = failed_fetch_state(page)) {
            return *failed;
        }
        return {"unread", "Careers page reading is not available yet"};
    }
    [[nodiscard]] std::vector<ats::Posting> extract(const fetch::FetchResult&) const override { return {}; }
    [[nodiscard]] bool reports_no_openings(const fetch::FetchResult&) const override { return false; }
    [[nodiscard]] bool can_render() const override { return false; }
    [[nodiscard]] RenderOutcome render(const std::string&) const override
    {
        return {
            .ok = false, .page = {}, .error_type = "RenderPoolError", .error_message = "rendering is not available"};
    }
};

} // namespace

const PageReader& default_page_reader()
{
    // The function-local static is built once on the first call and lives for the whole program,
    // so the returned reference never dangles.
    static const UnavailablePageReader reader;
    return reader;
}

} // namespace huntloom::discovery
