/*
 * Looks up and edits headers in the ordered header list, matching names case-insensitively in
 * ASCII.
 */
#include "engine/fetch/transport.h"

#include <strings.h>

#include <algorithm>

namespace huntloom::fetch {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    // Length is checked first, so whole names are compared and "Accept" never matches
    // "Accept-Language".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<std::string> find_header(const Headers& headers, std::string_view name)
{
    // Returns the first match in list order.
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void set_header(Headers& headers, std::string_view name, std::string value)
{
    // Every match is removed before appending, so the header moves to the end of the list.
    remove_header(headers, name);
    headers.emplace_back(std::string(name), std::move(value));
}

void remove_header(Headers& headers, std::string_view name)
{
    std::erase_if(headers, [&](const auto& header) { return same_name(header.first, name); });
}

} // namespace huntloom::fetch
