/*
 * Holds the fixed place and remote vocabularies in word-keyed phrase indexes, and answers which
 * states, countries and remote terms occur in normalized location text. PhraseIndex files each
 * phrase under its first word along with the remaining words, so one scan of the text's words
 * checks only the phrases that start at each word. A single Tables instance, built on first use
 * through tables(), fills the indexes from the state list, the country terms and the remote term
 * lists. State results are 51-bit masks in the order of States. Country results are masks whose
 * bit numbers index CountryIds.
 */
#include "engine/location/vocabulary.h"

#include <utility>

namespace huntloom::location {

// An empty phrase is ignored. Adding a phrase again, or another phrase with the same id, simply
// adds another entry, which is why for_each_match can report one id more than once.
void PhraseIndex::add(std::string_view normalized_phrase, int id)
{
    Words words = split_words(normalized_phrase);
    if (words.empty()) {
        return;
    }
    Entry entry{{}, id};
    for (std::size_t i = 1; i < words.size(); ++i) {
        entry.rest.emplace_back(words[i]);
    }
    by_first_[std::string(words[0])].push_back(std::move(entry));
}

// The bounds check keeps a phrase from running past the last word. A one-word phrase has no rest
// and matches as soon as its first word is found.
bool PhraseIndex::rest_matches(const Words& words, std::size_t at, const Entry& entry)
{
    if (at + 1 + entry.rest.size() > words.size()) {
        return false;
    }
    for (std::size_t k = 0; k < entry.rest.size(); ++k) {
        if (words[at + 1 + k] != entry.rest[k]) {
            return false;
        }
    }
    return true;
}

void PhraseIndex::for_each_match(const Words& words, const std::function<void(int)>& hit) const
{
    // Every word is tried as a start, so overlapping phrases are all reported: "west virginia"
    // yields both West Virginia and, from its second word, Virginia.
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto found = by_first_.find(words[i]);
        if (found == by_first_.end()) {
            continue;
        }
        for (const Entry& entry : found->second) {
            if (rest_matches(words, i, entry)) {
                hit(entry.id);
            }
        }
    }
}

// Same scan as for_each_match, but it returns at the first complete phrase.
bool PhraseIndex::any_match(const Words& words) const
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto found = by_first_.find(words[i]);
        if (found == by_first_.end()) {
            continue;
        }
        for (const Entry& entry : found->second) {
            if (rest_matches(words, i, entry)) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// Array position is the state's bit number and its state_index: "al" is bit 0 and "dc" is bit 50,
// so all 51 fit in the 64-bit StateMask.
constexpr std::array<std::pair<std::string_view, std::string_view>, StateCount> States = {{
    {"al", "alabama"},        {"ak", "alaska"},        {"az", "arizona"},
    {"ar", "arkansas"},       {"ca", "california"},    {"co", "colorado"},
    {"ct", "connecticut"},    {"de", "delaware"},      {"fl", "florida"},
    {"ga", "georgia"},        {"hi", "hawaii"},        {"id", "idaho"},
    {"il", "illinois"},       {"in", "indiana"},       {"ia", "iowa"},
    {"ks", "kansas"},         {"ky", "kentucky"},      {"la", "louisiana"},
    {"me", "maine"},          {"md", "maryland"},      {"ma", "massachusetts"},
    {"mi", "michigan"},       {"mn", "minnesota"},     {"ms", "mississippi"},
    {"mo", "missouri"},       {"mt", "montana"},       {"ne", "nebraska"},
    {"nv", "nevada"},         {"nh", "new hampshire"}, {"nj", "new jersey"},
    {"nm", "new mexico"},     {"ny", "new york"},      {"nc", "north carolina"},
    {"nd", "north dakota"},   {"oh", "ohio"},          {"ok", "oklahoma"},
    {"or", "oregon"},         {"pa", "pennsylvania"},  {"ri", "rhode island"},
    {"sc", "south carolina"}, {"sd", "south dakota"},  {"tn", "tennessee"},
    {"tx", "texas"},          {"ut", "utah"},          {"vt", "vermont"},
    {"va", "virginia"},       {"wa", "washington"},    {"wv", "west virginia"},
    {"wi", "wisconsin"},      {"wy", "wyoming"},       {"dc", "district of columbia"},
}};

// The numbers are bit positions that index CountryIds, and several spellings share one: "us",
// "usa" and "united states" all set bit 0.
constexpr std::array<std::pair<std::string_view, int>, 14> CountryTerms = {{
    {"united states", 0},
    {"united states of america", 0},
    {"us", 0},
    {"usa", 0},
    {"france", 1},
    {"paris france", 1},
    {"canada", 2},
    {"united kingdom", 3},
    {"uk", 3},
    {"england", 3},
    {"germany", 4},
    {"australia", 5},
    {"india", 6},
    {"europe", 7},
}};
// Bit order of CountryMask, read by country_names.
constexpr std::array<std::string_view, 8> CountryIds = {
    "us", "france", "canada", "united kingdom", "germany", "australia", "india", "europe"};

struct Tables
{
    PhraseIndex state_names;
    PhraseIndex state_all;
    PhraseIndex countries;
    PhraseIndex remote;
    PhraseIndex broad;
    std::array<std::string_view, StateCount> codes{};
    std::unordered_map<std::string_view, int> code_index;

    // state_names holds only full names, while state_all holds names and two-letter codes. Remote
    // terms are normalized before adding because the lists hold raw spellings such as
    // "work-from-home", which becomes "work from home".
    Tables()
    {
        for (int i = 0; i < StateCount; ++i) {
            const auto& [code, name] = States[static_cast<std::size_t>(i)];
            codes[static_cast<std::size_t>(i)] = code;
            code_index.emplace(code, i);
            state_names.add(name, i);
            state_all.add(name, i);
            state_all.add(code, i);
        }
        for (const auto& [term, id] : CountryTerms) {
            countries.add(term, id);
        }
        // Both extra spellings set the europe bit, id 7.
        countries.add("european union", 7);
        countries.add("eu", 7);
        for (std::string_view term : remote_terms()) {
            remote.add(normalized_form(term), 0);
        }
        for (std::string_view term : broad_remote_terms()) {
            broad.add(normalized_form(term), 0);
        }
    }
};

const Tables& tables()
{
    // A function-local static is built once on first call, and C++ makes that initialisation
    // thread-safe.
    static const Tables t;
    return t;
}

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const std::array<std::string_view, StateCount>& state_codes()
{
    return tables().codes;
}

// Lookup is exact, so the caller must pass the code already lower-cased; anything else, including
// an empty view, gives -1.
int state_index(std::string_view lower_code)
{
    const auto& index = tables().code_index;
    auto found = index.find(lower_code);
    return found == index.end() ? -1 : found->second;
}

StateMask text_states(std::string_view normalized)
{
    // Rewriting first makes "washington dc" set only the District's bit. Otherwise the name would
    // also set Washington's bit, and the code "dc" would match separately.
    std::string text = rewrite_district(std::string(normalized));
    StateMask mask = 0;
    tables().state_all.for_each_match(split_words(text), [&](int id) { mask |= StateMask{1} << id; });
    return mask;
}

StateMask posting_states(std::string_view raw_location, std::string_view normalized)
{
    std::string text = rewrite_district(std::string(normalized));
    StateMask mask = 0;
    tables().state_names.for_each_match(split_words(text), [&](int id) { mask |= StateMask{1} << id; });
    // A location that is just a code, such as "TX", normalizes to "tx" and is accepted whole. This
    // check uses the normalized text, not the rewritten text.
    if (int whole = state_index(normalized); whole >= 0) {
        mask |= StateMask{1} << whole;
    }
    // After each comma, white space is skipped and exactly two characters followed by white space
    // or the end are taken as a code. "Austin, TX 78701" gives Texas; "Portland, Oregon" is
    // skipped because 'e' follows "Or"; "Austin, TX." is skipped because of the period.
    for (std::size_t pos = raw_location.find(','); pos != std::string_view::npos;
         pos = raw_location.find(',', pos + 1)) {
        std::size_t at = pos + 1;
        while (at < raw_location.size() && is_ascii_space(raw_location[at])) {
            ++at;
        }
        // Fewer than two characters remain after the comma.
        if (at + 2 > raw_location.size()) {
            continue;
        }
        if (at + 2 < raw_location.size() && !is_ascii_space(raw_location[at + 2])) {
            continue;
        }
        // Lower-cased into a local buffer because state_index matches lower-case codes only.
        char code[2] = {ascii_lower(raw_location[at]), ascii_lower(raw_location[at + 1])};
        if (int id = state_index(std::string_view(code, 2)); id >= 0) {
            mask |= StateMask{1} << id;
        }
    }
    return mask;
}

// No District rewrite here, and two-letter terms such as "us" and "uk" match only as whole words.
CountryMask text_countries(std::string_view normalized)
{
    CountryMask mask = 0;
    tables().countries.for_each_match(split_words(normalized), [&](int id) { mask |= CountryMask{1} << id; });
    return mask;
}

// Names come out in bit order: a mask of 0b101 gives "us" then "canada".
std::vector<std::string> country_names(CountryMask mask)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < CountryIds.size(); ++i) {
        if ((mask >> i) & 1U) {
            out.emplace_back(CountryIds[i]);
        }
    }
    return out;
}

const std::vector<std::string_view>& remote_terms()
{
    static const std::vector<std::string_view> terms = {
        "home based",
        "home-based",
        "work from home",
        "work-from-home",
        "remote",
        "virtual",
        "anywhere",
        "distributed",
        "telecommute",
        "telecommuting"};
    return terms;
}

const std::vector<std::string_view>& broad_remote_terms()
{
    static const std::vector<std::string_view> terms = {
        "all locations", "remote anywhere", "global", "anywhere", "worldwide", "everywhere"};
    return terms;
}

// Broad terms count as remote too, so a location reading only "worldwide" is remote.
bool has_remote_term(const Words& normalized_words)
{
    return tables().remote.any_match(normalized_words) || tables().broad.any_match(normalized_words);
}

bool has_broad_term(const Words& normalized_words)
{
    return tables().broad.any_match(normalized_words);
}

// Takes raw text and normalizes it itself: "Work-From-Home (US)" becomes "work from home us",
// which matches.
bool is_remote(std::string_view location)
{
    std::string normalized = normalized_form(location);
    return has_remote_term(split_words(normalized));
}

} // namespace huntloom::location
