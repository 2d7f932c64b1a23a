/*
 * Holds the fixed, ordered list of connectors and the lookups built from it, and turns addresses
 * found in page text into canonical board addresses. The name map and name list are function-local
 * statics, filled once from adapters() on first use. supported_candidate_urls pulls address runs
 * out of text and passes each through canonical_candidate_url. That function picks the first
 * connector that claims the address, requires the host to stay within that service's registrable
 * domain, and returns the address or the connector's first guessed board address.
 */
#include "engine/ats/registry.h"

#include "engine/ats/connectors.h"
#include "engine/ats/util.h"
#include "util/regex.h"

#include <algorithm>

namespace huntloom::ats {

const std::vector<const Connector*>& adapters()
{
    // Earlier entries win whenever several connectors' matches_url accept the same text, because
    // adapter_for_url stops at the first.
    static const std::vector<const Connector*> list = {
        &greenhouse(),  &lever(),   &ashby(),   &workday(), &smartrecruiters(), &workable(),
        &eightfold(),   &oracle(),  &breezy(),  &ukg(),     &phenom(),          &jazzhr(),
        &icims(),       &neogov(),  &adp_wfn(), &paycom(),  &rippling(),        &dayforce(),
        &peopleadmin(), &jobvite(), &avature(), &taleo(),   &adp_cx(),          &careerplug(),
    };
    return list;
}

const std::map<std::string_view, const Connector*, std::less<>>& by_name()
{
    static const auto map = [] {
        std::map<std::string_view, const Connector*, std::less<>> out;
        for (const Connector* connector : adapters()) {
            // emplace keeps the first connector if two report the same name. std::less<> lets find
            // take a string_view without building a key.
            out.emplace(connector->name(), connector);
        }
        return out;
    }();
    return map;
}

const std::vector<std::string_view>& supported()
{
    static const auto names = [] {
        std::vector<std::string_view> out;
        for (const Connector* connector : adapters()) {
            out.push_back(connector->name());
        }
        return out;
    }();
    return names;
}

const Connector* adapter_for_url(std::string_view url)
{
    for (const Connector* connector : adapters()) {
        if (connector->matches_url(url)) {
            return connector;
        }
    }
    return nullptr;
}

const Connector* adapter_for_name(std::string_view name)
{
    auto found = by_name().find(name);
    return found == by_name().end() ? nullptr : found->second;
}

namespace {

// The last two dot-separated labels of a host (the host itself when it has fewer).
std::string registrable_host(std::string_view host)
{
    auto last = host.rfind('.');
    // A leading-dot host such as ".com" has last == 0 and is returned whole; this also keeps last
    // - 1 from wrapping around.
    if (last == std::string_view::npos || last == 0) {
        return std::string(host);
    }
    auto before = host.rfind('.', last - 1);
    // "jobs.example.com" gives "example.com", "a.b.co.uk" gives "co.uk", and "localhost" stays
    // "localhost".
    return std::string(before == std::string_view::npos ? host : host.substr(before + 1));
}

// The connector must still claim a bare subdomain of the address's registrable domain: a system
// name placed in front of a foreign domain (or only in the path or query) fails.
bool is_bounded_ats_host(const Connector& connector, std::string_view url)
{
    std::string host = hostname(url);
    if (host.empty()) {
        return false;
    }
    return connector.matches_url("https://sub." + registrable_host(host));
}

} // namespace

std::optional<std::string> canonical_candidate_url(std::string_view url)
{
    while (!url.empty() && std::string_view(".,)\"'").find(url.back()) != std::string_view::npos) {
        url.remove_suffix(1);
    }
    const Connector* connector = adapter_for_url(url);
    if (connector == nullptr || !is_bounded_ats_host(*connector, url)) {
        return std::nullopt;
    }
    // Connectors that read from a full address keep it as found. The others are reduced to their
    // slug and rebuilt from their first guess.
    if (connector->has_api_jobs_from_url()) {
        return std::string(url);
    }
    auto slug = connector->slug_from_url(url);
    if (!slug) {
        return std::nullopt;
    }
    auto guesses = connector->guess_urls(*slug);
    // A connector with no guesses keeps the trimmed address itself.
    return guesses.empty() ? std::string(url) : guesses.front();
}

std::vector<std::string> supported_candidate_urls(std::string_view text, int limit)
{
    std::vector<std::string> found;
    if (limit <= 0) {
        return found;
    }
    std::string unescaped(text);
    for (std::size_t pos = 0; (pos = unescaped.find("\\/", pos)) != std::string::npos;) {
        unescaped.replace(pos, 2, "/");
        ++pos;
    }
    // A run is an optional http(s) scheme, then "//", up to white space, a quote, an angle
    // bracket, a backslash or ')'.
    static const util::Regex address_run(R"((?:https?:)?//[^\s"'<>\\)]+)", util::Regex::caseless);
    for (const util::RegexMatch& match : address_run.find_all(unescaped)) {
        std::string run(match.group());
        // Protocol-relative runs such as "//jobs.example.com/x" get "https:" in front, so the
        // recognisers, which need a scheme, can read them.
        if (run.size() < 4 || (run[0] != 'h' && run[0] != 'H')) {
            run.insert(0, "https:");
        }
        auto canonical = canonical_candidate_url(run);
        // Duplicates are compared after canonicalisation, so two job pages of one board count once
        // toward the limit.
        if (!canonical || std::find(found.begin(), found.end(), *canonical) != found.end()) {
            continue;
        }
        found.push_back(std::move(*canonical));
        if (static_cast<int>(found.size()) >= limit) {
            break;
        }
    }
    return found;
}

} // namespace huntloom::ats
