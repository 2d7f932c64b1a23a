/*
 * Canonicalizes posting addresses, folds text into compact place tokens, and recovers a place that
 * was appended to a job title. split_url breaks an address into scheme, host, path, query and
 * fragment; canonical_url and path_tokens both build on it. place_token is the common fold used by
 * location_components, path_tokens, looks_like_place and recover_title_location.
 * recover_title_location collects (title, place) splits from commas and dash-like separators,
 * keeps those whose place passes looks_like_place and matches a path segment, and returns the
 * longest place. The only shared state is the static constant word tables.
 */
#include "engine/location/evidence.h"

#include "engine/fetch/url.h"
#include "engine/text/normalize.h"

#include <algorithm>
#include <array>
#include <map>

namespace huntloom::location {
namespace {

// Each part is empty when the address lacks it, and the separators ":", "//", "?" and "#" are not
// kept in any part.
struct UrlParts
{
    std::string scheme;
    std::string netloc;
    std::string path;
    std::string query;
    std::string fragment;
};

// The first character must be an ASCII letter; later ones may also be digits, '+', '-' or '.'. So
// "http" qualifies and "1http" does not.
bool scheme_char(char c, bool first)
{
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Only A-Z are folded; bytes of multi-byte UTF-8 characters pass through unchanged.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The split of an address into its five parts, as the usual URL splitter reads it.
UrlParts split_url(std::string_view url)
{
    UrlParts parts;
    // A scheme is taken only when the colon has at least one character before it and every one of
    // those characters is a scheme character. For "/a:b" the '/' fails that test, so the colon
    // stays in the path.
    std::size_t colon = url.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        bool valid = true;
        for (std::size_t i = 0; i < colon && valid; ++i) {
            valid = scheme_char(url[i], i == 0);
        }
        if (valid) {
            parts.scheme = ascii_lower(url.substr(0, colon));
            url.remove_prefix(colon + 1);
        }
    }
    if (url.substr(0, 2) == "//") {
        std::size_t end = url.find_first_of("/?#", 2);
        if (end == std::string_view::npos) {
            end = url.size();
        }
        parts.netloc = std::string(url.substr(2, end - 2));
        url.remove_prefix(end);
    }
    // The fragment is cut off before the query, so a '?' that comes after '#' stays inside the
    // fragment.
    if (std::size_t hash = url.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(url.substr(hash + 1));
        url = url.substr(0, hash);
    }
    if (std::size_t question = url.find('?'); question != std::string_view::npos) {
        parts.query = std::string(url.substr(question + 1));
        url = url.substr(0, question);
    }
    parts.path = std::string(url);
    return parts;
}

// Addresses are decoded by the fetcher's rule, so both read a query the same way.
using fetch::percent_decode;

// Unreserved ASCII is kept, a space becomes '+', and every other byte, including each byte of a
// UTF-8 character, becomes %XX in upper-case hex. For example, "a b&c" becomes "a+b%26c".
std::string form_encode(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char raw : text) {
        auto c = static_cast<unsigned char>(raw);
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-' || c == '~';
        if (safe) {
            out.push_back(raw);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(Hex[c >> 4]);
            out.push_back(Hex[c & 0x0F]);
        }
    }
    return out;
}

// The comparison ignores case, so "UTM_Source" and "GCLID" both count as tracking keys.
bool tracking_key(std::string_view key)
{
    std::string lower = ascii_lower(key);
    static constexpr std::array<std::string_view, 6> Keys = {"gclid", "fbclid", "gh_src", "igshid", "mc_cid", "mc_eid"};
    return lower.starts_with("utm_") || std::find(Keys.begin(), Keys.end(), lower) != Keys.end();
}

// Counts code points rather than bytes, so the size limits below are measured in characters.
std::size_t length(std::string_view text)
{
    return util::code_point_count(text);
}

// Digits never count as letters here, so text made only of digits and signs fails
// looks_like_place.
bool is_letter(char32_t c)
{
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    // Letters of other scripts; the Latin-1 signs and the general punctuation and symbol blocks are not.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F);
}

// The whole token must match one of the ten listed numerals. Matching happens after place_token
// folding, so "II" is caught as "ii".
bool roman_like(std::string_view token)
{
    static constexpr std::array<std::string_view, 10> Numerals = {
        "i", "ii", "iii", "iv", "ix", "x", "v", "vi", "vii", "viii"};
    return std::find(Numerals.begin(), Numerals.end(), token) != Numerals.end();
}

// The whole folded token must equal a listed word. "Senior" is rejected, but "Senior Engineer"
// folds to "seniorengineer", which matches no entry.
bool non_place_word(std::string_view token)
{
    static constexpr std::array<std::string_view, 59> Words = {
        "hr",
        "it",
        "jr",
        "sr",
        "vp",
        "mid",
        "data",
        "head",
        "lead",
        "agent",
        "chief",
        "entry",
        "legal",
        "sales",
        "staff",
        "design",
        "expert",
        "fellow",
        "intern",
        "junior",
        "people",
        "senior",
        "talent",
        "account",
        "analyst",
        "finance",
        "manager",
        "officer",
        "product",
        "support",
        "trainee",
        "customer",
        "designer",
        "director",
        "engineer",
        "research",
        "architect",
        "assistant",
        "associate",
        "developer",
        "executive",
        "marketing",
        "president",
        "principal",
        "recruiter",
        "scientist",
        "accounting",
        "apprentice",
        "consultant",
        "operations",
        "recruiting",
        "specialist",
        "supervisor",
        "technician",
        "coordinator",
        "engineering",
        "administrator",
        "administration",
        "representative"};
    return std::find(Words.begin(), Words.end(), token) != Words.end();
}

std::string trim_copy(std::string_view text)
{
    return std::string(util::trim(text));
}

// Empty pieces are kept and at least one piece is always returned: "a,,b" gives {"a","","b"} and
// "" gives {""}. The views point into text, so text must outlive them.
std::vector<std::string_view> split_all(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Joins only the first count parts; count must not exceed parts.size().
std::string join(const std::vector<std::string_view>& parts, std::size_t count, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

} // namespace

std::optional<std::string> canonical_url(std::string_view url)
{
    UrlParts parts = split_url(url);
    // Returns nullopt only when exactly one of '[' and ']' appears; the order of the two brackets
    // is not checked.
    bool open = parts.netloc.find('[') != std::string::npos;
    bool close = parts.netloc.find(']') != std::string::npos;
    if (open != close) {
        return std::nullopt;
    }
    if (parts.netloc.empty()) {
        return std::string(url);
    }
    std::string path = parts.path;
    // All trailing slashes are removed and then a leading slash is ensured, so an empty path and
    // "///" both become "/".
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::string_view piece : split_all(parts.query, '&')) {
        // Empty pieces from "&&" or a trailing '&' are skipped. A piece without '=' gets an empty
        // value and is written back as "key=".
        if (piece.empty()) {
            continue;
        }
        std::size_t equals = piece.find('=');
        // Keys are decoded before the tracking test, and every pair is re-encoded by form_encode
        // on output. The result therefore uses one encoding whatever encoding the input used.
        std::string key = percent_decode(piece.substr(0, equals), true);
        std::string value =
            equals == std::string_view::npos ? std::string() : percent_decode(piece.substr(equals + 1), true);
        if (!tracking_key(key)) {
            pairs.emplace_back(std::move(key), std::move(value));
        }
    }
    // Pairs are sorted by key and then by value, so the order of parameters no longer changes the
    // key. Duplicate pairs are kept.
    std::sort(pairs.begin(), pairs.end());
    // An address without a scheme, such as "//host/x", stays without one.
    std::string out = parts.scheme.empty() ? std::string() : parts.scheme + ":";
    out += "//" + ascii_lower(parts.netloc) + path;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out += i == 0 ? "?" : "&";
        out += form_encode(pairs[i].first) + "=" + form_encode(pairs[i].second);
    }
    if (!parts.fragment.empty()) {
        out += "#" + parts.fragment;
    }
    return out;
}

// strip_accents runs only when a non-ASCII byte is present. After that, every character other than
// an ASCII letter or digit is dropped, so "New York, NY" becomes "newyorkny".
std::string place_token(std::string_view text)
{
    std::string folded;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            folded = util::strip_accents(text);
            text = folded;
            break;
        }
    }
    std::string out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(c);
        }
    }
    return out;
}

std::set<std::string> location_components(std::string_view text)
{
    std::set<std::string> out;
    std::size_t start = 0;
    // The loop runs while start equals size as well, so a trailing empty piece is still examined
    // and then dropped. "Austin, TX; Remote" gives {"austin","remote","tx"}.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(";,", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string token = place_token(text.substr(start, end - start));
        if (!token.empty()) {
            out.insert(std::move(token));
        }
        start = end + 1;
    }
    return out;
}

std::set<std::string> path_tokens(std::string_view url)
{
    std::set<std::string> out;
    // Only whole segments are folded, so "/jobs/New-York/123" gives {"123","jobs","newyork"}.
    std::string path = percent_decode(split_url(url).path, false);
    for (std::string_view segment : split_all(path, '/')) {
        std::string token = place_token(segment);
        if (!token.empty()) {
            out.insert(std::move(token));
        }
    }
    return out;
}

bool looks_like_place(std::string_view raw)
{
    // Whitespace is normalized first, so the 2 to 60 character limit applies to the cleaned text.
    std::string text = text::normalize_whitespace(raw);
    std::size_t size = length(text);
    if (size < 2 || size > 60) {
        return false;
    }
    std::u32string points = util::to_utf32(text);
    if (!std::any_of(points.begin(), points.end(), is_letter)) {
        return false;
    }
    std::string token = place_token(text);
    if (token.empty() || std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return !non_place_word(token) && !roman_like(token);
}

// Example: for the title "Data Engineer - Austin, TX" and the path "/jobs/austin-tx/1", the
// candidates are ("Data Engineer - Austin","TX") and ("Data Engineer","Austin, TX"). The first
// fails because "tx" is not a path token. The second passes because "austintx" is one, so ("Data
// Engineer","Austin, TX") is returned.
std::optional<TitleLocation> recover_title_location(std::string_view raw_title, std::string_view url)
{
    if (raw_title.empty() || url.empty()) {
        return std::nullopt;
    }
    // With no path tokens the address cannot back up any place, so nothing is recovered.
    std::set<std::string> tokens = path_tokens(url);
    if (tokens.empty()) {
        return std::nullopt;
    }
    std::string title = text::normalize_whitespace(raw_title);
    std::vector<std::pair<std::string, std::string>> candidates;
    // Both sides are trimmed; a pair with an empty side, or one already collected, is ignored.
    auto add = [&](std::string_view head, std::string_view tail) {
        std::pair<std::string, std::string> pair{trim_copy(head), trim_copy(tail)};
        if (pair.first.empty() || pair.second.empty() ||
            std::find(candidates.begin(), candidates.end(), pair) != candidates.end()) {
            return;
        }
        candidates.push_back(std::move(pair));
    };
    std::vector<std::string_view> commas = split_all(title, ',');
    // Takes the last two comma parts together as a "City, ST" tail, joined with ", ". "Engineer,
    // Austin, TX" gives ("Engineer","Austin, TX").
    if (commas.size() >= 3) {
        std::size_t n = commas.size();
        add(join(commas, n - 2, ","), trim_copy(commas[n - 2]) + ", " + trim_copy(commas[n - 1]));
    }
    if (commas.size() >= 2) {
        std::size_t n = commas.size();
        add(join(commas, n - 1, ","), commas[n - 1]);
    }
    // For each separator only its last occurrence splits the title. Each separator needs spaces on
    // both sides, so "Full-Stack" is not cut.
    for (std::string_view separator : {" - ", " \u2013 ", " \u2014 ", " | ", " \u00b7 ", " \u2022 "}) {
        std::size_t at = title.rfind(separator);
        if (at != std::string::npos) {
            add(std::string_view(title).substr(0, at), std::string_view(title).substr(at + separator.size()));
        }
    }
    const std::pair<std::string, std::string>* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& candidate : candidates) {
        const auto& [head, tail] = candidate;
        // A head shorter than three code points is too little title to keep.
        if (length(head) < 3 || !looks_like_place(tail)) {
            continue;
        }
        // The tail is backed up when either its first comma part or its whole folded text equals a
        // path segment. "Austin, TX" is accepted by either "/austin/" or "/austin-tx/".
        std::string first = place_token(split_all(tail, ',')[0]);
        if (!tokens.contains(first) && !tokens.contains(place_token(tail))) {
            continue;
        }
        std::size_t tail_length = length(tail);
        // Only a strictly longer tail replaces the best one, so on a tie the earlier candidate
        // wins. Comma splits are tried before separator splits.
        if (best == nullptr || tail_length > best_length) {
            best = &candidate;
            best_length = tail_length;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    // best points into candidates, which is no longer changed after the loop, so the pointer is
    // still valid here.
    return TitleLocation{text::normalize_whitespace(best->first), text::normalize_whitespace(best->second)};
}

} // namespace huntloom::location
