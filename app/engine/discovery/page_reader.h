#pragma once

// How discovery reads a careers page that is not a supported board: sort the fetched page into a
// state, pull postings from it, recognise a page that plainly has no openings, and render it in a
// browser when the plain fetch does not settle it. The generic page extractor and the browser
// pool plug in here; until they do, default_page_reader() reads no page, so every such page ends
// as unreadable (or not found, for a failed fetch) and never as a confident verdict.

#include "engine/ats/posting.h"
#include "engine/fetch/fetch.h"

#include <string>
#include <vector>

namespace huntloom::discovery {

struct PageState
{
    std::string state; // "ok", "js_heavy", "empty", "blocked" or "error" (others read as unsettled)
    std::string note;
};

struct RenderOutcome
{
    bool ok = false;
    fetch::FetchResult page; // the rendered page, same fields as a plain fetch
    std::string error_type;
    std::string error_message;
};

class PageReader
{
public:
    virtual ~PageReader() = default;

    [[nodiscard]] virtual PageState classify(const fetch::FetchResult& page) const = 0;
    [[nodiscard]] virtual std::vector<ats::Posting> extract(const fetch::FetchResult& page) const = 0;
    [[nodiscard]] virtual bool reports_no_openings(const fetch::FetchResult& page) const = 0;
    // Whether a browser can render pages at all.
    [[nodiscard]] virtual bool can_render() const = 0;
    // Never throws: failures are an outcome with ok false.
    [[nodiscard]] virtual RenderOutcome render(const std::string& url) const = 0;
};

// The "error" state of a failed fetch and its note ("HTTP 404", or the error type and message),
// or nullopt for a fetch that succeeded.
[[nodiscard]] std::optional<PageState> failed_fetch_state(const fetch::FetchResult& page);

// The reader used until page extraction and rendering exist: failed fetches are "error", every
// other page is left unsettled, nothing is extracted and nothing can be rendered.
[[nodiscard]] const PageReader& default_page_reader();

} // namespace huntloom::discovery
