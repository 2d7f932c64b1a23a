/*
 * Decides which connector owns an address or a page. An owner found by adapter_for_url from the
 * address wins. Otherwise the opening of the HTML, lower-cased, is offered to each connector's
 * matches_url in registry order, and the first one that accepts gives the source. slug_for hands
 * slug extraction to the owner of the address.
 */
#include "engine/ats/detect.h"

#include "engine/ats/posting.h"
#include "engine/ats/registry.h"
#include "util/unicode.h"

namespace huntloom::ats {

namespace {

// Boards embedded by frame or script sit near the top of a page.
constexpr std::size_t HtmlWindow = 4000;

} // namespace

std::string detect_source(std::string_view url, std::string_view html)
{
    if (!url.empty()) {
        if (const Connector* owner = adapter_for_url(url)) {
            return std::string(owner->name());
        }
    }
    if (!html.empty()) {
        // Truncating by code points keeps a multibyte character whole; lower-casing means the
        // substring checks see one case.
        std::string head = util::to_lower(util::truncate_code_points(html, HtmlWindow));
        for (const Connector* connector : adapters()) {
            if (connector->matches_url(head)) {
                return std::string(connector->name());
            }
        }
    }
    // Reached when neither input finds an owner, and also when both are empty.
    return std::string(CUSTOM);
}

std::optional<std::string> slug_for(std::string_view url)
{
    const Connector* owner = adapter_for_url(url);
    if (owner == nullptr) {
        return std::nullopt;
    }
    return owner->slug_from_url(url);
}

} // namespace huntloom::ats
