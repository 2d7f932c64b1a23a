/*
 * Implements the shared address-recognition helpers: ASCII case folding and substring tests,
 * splitting an http(s) address, domain-suffix checks, first-label and tenant extraction, and
 * query-parameter lookup. Each helper returns a value, false or nullopt instead of failing. The
 * host checks expect a host in lower case, as web_address supplies it.
 */
#include "engine/ats/recognize.h"

#include "engine/fetch/url.h"
#include "util/unicode.h"

#include <algorithm>
#include <cctype>

namespace huntloom::ats::recognize {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which would be undefined behaviour.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool contains(std::string_view text, std::string_view needle)
{
    // Only the text is lowered, so a needle with capitals never matches.
    return lower(text).find(needle) != std::string::npos;
}

std::optional<WebAddress> web_address(std::string_view url)
{
    fetch::UrlParts parts = fetch::split_url(url);
    // Any other scheme is rejected, including none at all, so a bare "example.com/jobs" gives
    // nullopt.
    if (parts.scheme != "http" && parts.scheme != "https") {
        return std::nullopt;
    }
    std::string host = fetch::netloc_hostname(parts.netloc);
    if (host.empty()) {
        return std::nullopt;
    }
    return WebAddress{parts.scheme, host, parts.netloc, parts.path, parts.query, parts.fragment};
}

bool host_within(std::string_view host, std::string_view domain)
{
    // The dot check keeps look-alike hosts out: "a.schooljobs.com" is within "schooljobs.com", but
    // "myschooljobs.com" is not. The size test keeps the index in range.
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

util::Regex first_label_pattern(std::string_view domain)
{
    return util::Regex(
        "https?://([a-z0-9][a-z0-9-]*)(?:\\.[a-z0-9-]+)*?\\." + util::regex_escape(domain) + "(?![a-z0-9-])",
        util::Regex::caseless);
}

std::optional<std::string> first_group_lower(const util::Regex& pattern, std::string_view text)
{
    auto match = pattern.find(text);
    // has(1) also covers a pattern whose group 1 did not take part in the match.
    if (!match || !match->has(1)) {
        return std::nullopt;
    }
    return lower(match->group(1));
}

std::optional<std::string> strict_tenant(std::string_view url, std::string_view domain)
{
    auto address = web_address(url);
    if (!address) {
        return std::nullopt;
    }
    const std::string& host = address->host;
    std::string suffix = "." + std::string(domain);
    // The "<=" also rejects a host that is exactly ".domain", which would leave an empty label.
    if (host.size() <= suffix.size() || !host.ends_with(suffix)) {
        return std::nullopt;
    }
    std::string label = host.substr(0, host.size() - suffix.size());
    if (label.empty() || label.find('.') != std::string::npos || label == "www") {
        return std::nullopt;
    }
    return label;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name, std::string_view other_spelling)
{
    // The first spelling wins. The second is tried only when the first is absent or only white
    // space, so "?q=%20&Q=x"-style duplicates fall through to the second spelling.
    for (std::string_view key : {name, other_spelling}) {
        if (auto value = fetch::query_value(query, key)) {
            std::string trimmed(util::trim(*value));
            if (!trimmed.empty()) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

} // namespace huntloom::ats::recognize
