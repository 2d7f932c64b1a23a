/*
 * Text helpers that turn loose input into stable values: a company name into a board slug, an
 * address into its host, a hand-typed address into a full http(s) address, and a parsed page into
 * the company's stated name. Each of them runs a fixed sequence of rewrites on a local copy and
 * returns empty text whenever a step rules the input out. site_name_from_soup reads the meta tag
 * first and then each JSON-LD block. For JSON-LD it relies on the two helpers in the anonymous
 * namespace, which walk arrays and objects to find an organization's name. The compiled patterns
 * are function-local statics, built once and then reused.
 */
#include "engine/ats/util.h"

#include "engine/fetch/url.h"
#include "engine/html/document.h"
#include "util/json.h"
#include "util/regex.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

namespace huntloom::ats {

// Parentheses are removed first, then "&" and "+" are spelled out, then the legal words are
// dropped as whole words, and every run of other characters becomes a dash. For example, "Red+Blue
// Labs, LLC" gives "red plus blue labs,  ", then "red-plus-blue-labs-", which is trimmed to
// "red-plus-blue-labs". A name made only of legal words, such as "Inc.", ends as dashes alone and
// returns empty text.
std::string slugify(std::string_view company)
{
    static const util::Regex parenthesized(R"(\([^)]*\))");
    static const util::Regex legal_words(R"(\b(?:inc|llc|ltd|corp|co|group|the)\b)");
    static const util::Regex outside(R"([^a-z0-9]+)");
    static const util::Regex dashes(R"(-{2,})");
    std::string slug = parenthesized.replace_all(normalize_whitespace(company), "");
    std::string spelled;
    for (char c : slug) {
        if (c == '&') {
            spelled += " and ";
        } else if (c == '+') {
            spelled += " plus ";
        } else {
            spelled.push_back(c);
        }
    }
    // The legal-word pattern is written in lower case and has no caseless flag, so it only works
    // after the text is lower-cased. The "\b" boundaries keep "co" inside "cola" as it is.
    slug = legal_words.replace_all(util::to_lower(spelled), " ");
    slug = dashes.replace_all(outside.replace_all(slug, "-"), "-");
    std::size_t begin = slug.find_first_not_of('-');
    if (begin == std::string::npos) {
        return {};
    }
    // The substring length is last minus first plus one, which trims the dashes at both ends.
    return slug.substr(begin, slug.find_last_not_of('-') - begin + 1);
}

// A bare "Example.com/careers" gets a scheme so that the split sees a network location, and the
// result is "example.com".
std::string hostname(std::string_view value)
{
    if (value.empty()) {
        return {};
    }
    std::string address(value);
    if (address.find("://") == std::string::npos) {
        address = "https://" + address;
    }
    fetch::UrlParts parts = fetch::split_url(address);
    std::string host = util::to_lower(parts.netloc.empty() ? parts.path : parts.netloc);
    std::size_t begin = host.find_first_not_of('/');
    if (begin == std::string::npos) {
        return {};
    }
    return host.substr(begin, host.find_last_not_of('/') - begin + 1);
}

std::string normalize_manual_url(std::string_view value)
{
    std::string address = normalize_whitespace(value);
    // Whitespace inside the address is normalised first, so any space that remains means several
    // words and the input is refused.
    if (address.empty() || address.find(' ') != std::string::npos) {
        return {};
    }
    if (address.find("://") == std::string::npos) {
        static const util::Regex bare_host(
            R"([A-Za-z0-9][A-Za-z0-9.-]*\.[A-Za-z]{2,}(?::\d{2,5})?(?:[/?#].*)?)", util::Regex::dotall);
        if (!bare_host.full_match(address)) {
            return {};
        }
        address = "https://" + address;
    }
    fetch::UrlParts parts = fetch::split_url(address);
    if ((parts.scheme != "http" && parts.scheme != "https") || parts.netloc.empty()) {
        return {};
    }
    std::string host = fetch::netloc_hostname(parts.netloc);
    // A host with no dot is refused unless it is exactly "localhost".
    if (host.find('.') == std::string::npos && host != "localhost") {
        return {};
    }
    // Parameters of the last path segment (";…") go with the fragment.
    std::string path = parts.path;
    auto last_slash = path.rfind('/');
    if (auto semicolon = path.find(';', last_slash == std::string::npos ? 0 : last_slash);
        semicolon != std::string::npos) {
        path.erase(semicolon);
    }
    std::string out = parts.scheme + "://" + parts.netloc + path;
    if (!parts.query.empty()) {
        out += "?" + parts.query;
    }
    return out;
}

namespace {

// Gives the whitespace-normalised string "name" of an object. A missing member, a non-string value
// or a non-object gives empty text.
std::string non_empty_name(const nlohmann::json& node)
{
    if (node.is_object()) {
        auto name = node.find("name");
        if (name != node.end() && name->is_string()) {
            return normalize_whitespace(name->get<std::string>());
        }
    }
    return {};
}

// Arrays are searched in order, and the first element that yields a name wins. Within an object, a
// named hiringOrganization is preferred, and only after that does the object's own name count, and
// only when its "@type" is the string "Organization" or "Corporation".
std::string organization_name(const nlohmann::json& node)
{
    if (node.is_array()) {
        for (const nlohmann::json& element : node) {
            if (std::string name = organization_name(element); !name.empty()) {
                return name;
            }
        }
        return {};
    }
    if (!node.is_object()) {
        return {};
    }
    if (auto hiring = node.find("hiringOrganization"); hiring != node.end()) {
        if (std::string name = non_empty_name(*hiring); !name.empty()) {
            return name;
        }
    }
    auto type = node.find("@type");
    if (type != node.end() && type->is_string() && (*type == "Organization" || *type == "Corporation")) {
        return non_empty_name(node);
    }
    return {};
}

} // namespace

// A null document gives empty text. Tags are taken in document order, and the first non-empty
// og:site_name wins before any JSON-LD is parsed. Blank scripts and scripts that fail to parse are
// skipped rather than ending the search.
std::string site_name_from_soup(const html::Document* soup)
{
    if (soup == nullptr) {
        return {};
    }
    for (const html::Node& meta : soup->select("meta[property='og:site_name']")) {
        if (std::string content = normalize_whitespace(meta.attr("content").value_or("")); !content.empty()) {
            return content;
        }
    }
    for (const html::Node& script : soup->select("script[type='application/ld+json']")) {
        std::string text(util::trim(script.text()));
        if (text.empty()) {
            continue;
        }
        auto document = util::parse_json(text);
        if (!document) {
            continue;
        }
        if (std::string name = organization_name(*document); !name.empty()) {
            return name;
        }
    }
    return {};
}

} // namespace huntloom::ats
