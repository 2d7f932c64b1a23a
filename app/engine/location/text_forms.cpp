/*
 * Builds the lower-case, punctuation-free text forms that location matching compares, and tests
 * for words and city names within them. reduce produces both forms: the normalized one and the one
 * that keeps hyphens. split_words and contains_term work on the normalized form. split_city_words
 * and contains_city work on the hyphen-keeping form, so a city can be refused when it is the tail
 * of a hyphenated name. rewrite_district maps the Washington D.C. spellings onto the District's
 * full name before state lookup.
 */
#include "engine/location/text_forms.h"

#include "util/unicode.h"

namespace huntloom::location {
namespace {

std::string reduce(std::string_view text, bool keep_hyphen)
{
    // Non-ASCII text is lower-cased with Unicode rules first: a few characters (the Kelvin sign,
    // dotted capital I) lower-case to ASCII letters. Every remaining non-ASCII byte is a separator.
    std::string lowered;
    if (!util::is_ascii(text)) {
        lowered = util::to_lower(text);
        text = lowered;
    }
    std::string out;
    out.reserve(text.size());
    // A separator only raises this flag, and the space is written just before the next kept
    // character. Runs of separators therefore collapse to one space, and separators at either end
    // vanish: "  St. Louis, MO " becomes "st louis mo".
    bool pending_space = false;
    for (char raw : text) {
        char c = raw;
        // Folding only A-Z is enough here because non-ASCII text was already lower-cased above,
        // and any byte outside a-z, 0-9 and the optional hyphen fails the keep test below.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (keep_hyphen && c == '-');
        if (!keep) {
            // Nothing has been written yet at the start, so leading separators leave no space.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string normalized_form(std::string_view text)
{
    return reduce(text, false);
}

std::string hyphen_form(std::string_view text)
{
    return reduce(text, true);
}

Words split_words(std::string_view normalized)
{
    Words words;
    std::size_t start = 0;
    // Empty pieces between adjacent spaces are skipped by the end > start test, so text with
    // doubled or edge spaces still splits into clean words.
    while (start < normalized.size()) {
        std::size_t end = normalized.find(' ', start);
        if (end == std::string_view::npos) {
            end = normalized.size();
        }
        if (end > start) {
            words.push_back(normalized.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

bool contains_term(std::string_view normalized, std::string_view term)
{
    if (term.empty()) {
        return false;
    }
    // Both sides are normalized: single spaces, no punctuation, so boundaries are spaces or ends.
    std::size_t pos = normalized.find(term);
    // The first occurrence may sit inside a longer word, so the search resumes one byte later. For
    // "paris" in "parisville paris", the hit at 0 fails the after check and the hit at 11
    // succeeds.
    while (pos != std::string_view::npos) {
        bool before_ok = pos == 0 || normalized[pos - 1] == ' ';
        std::size_t end = pos + term.size();
        bool after_ok = end == normalized.size() || normalized[end] == ' ';
        if (before_ok && after_ok) {
            return true;
        }
        pos = normalized.find(term, pos + 1);
    }
    return false;
}

// Spaces and hyphens both split words, and each word records whether a hyphen stands directly
// before it. "wilkes-barre pa" gives the words wilkes, barre, pa, with the marks false, true,
// false.
CityWords split_city_words(std::string_view hyphenated)
{
    CityWords out;
    std::size_t i = 0;
    while (i < hyphenated.size()) {
        std::size_t start = i;
        while (start < hyphenated.size() && (hyphenated[start] == ' ' || hyphenated[start] == '-')) {
            ++start;
        }
        if (start >= hyphenated.size()) {
            break;
        }
        std::size_t end = start;
        while (end < hyphenated.size() && hyphenated[end] != ' ' && hyphenated[end] != '-') {
            ++end;
        }
        out.words.push_back(hyphenated.substr(start, end - start));
        out.after_hyphen.push_back(start > 0 && hyphenated[start - 1] == '-');
        i = end;
    }
    return out;
}

bool contains_city(const CityWords& text, const Words& city)
{
    // An empty city never matches, and a city with more words than the text cannot fit.
    if (city.empty() || city.size() > text.words.size()) {
        return false;
    }
    for (std::size_t i = 0; i + city.size() <= text.words.size(); ++i) {
        // Only the first city word is refused after a hyphen; the later words may follow one. So
        // "winston salem" matches "winston-salem", while "barre" does not match "wilkes-barre".
        if (text.after_hyphen[i] || text.words[i] != city[0]) {
            continue;
        }
        bool all = true;
        for (std::size_t k = 1; k < city.size() && all; ++k) {
            all = text.words[i + k] == city[k];
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// The first pass only looks for the phrase, and the text comes back untouched when it is absent.
// "washington d c usa" becomes "district of columbia usa", and "washington state" stays as it is.
std::string rewrite_district(std::string normalized)
{
    Words words = split_words(normalized);
    bool found = false;
    for (std::size_t i = 0; i + 1 < words.size() && !found; ++i) {
        found = words[i] == "washington" &&
                (words[i + 1] == "dc" || (words[i + 1] == "d" && i + 2 < words.size() && words[i + 2] == "c"));
    }
    if (!found) {
        return normalized;
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::size_t skip = 0;
        if (words[i] == "washington" && i + 1 < words.size()) {
            if (words[i + 1] == "dc") {
                skip = 2;
            } else if (words[i + 1] == "d" && i + 2 < words.size() && words[i + 2] == "c") {
                skip = 3;
            }
        }
        if (!out.empty()) {
            out.push_back(' ');
        }
        if (skip > 0) {
            out += "district of columbia";
            // Together with the loop's own increment, this steps past all two or three words of
            // the matched phrase.
            i += skip - 1;
        } else {
            out += words[i];
        }
    }
    return out;
}

} // namespace huntloom::location
