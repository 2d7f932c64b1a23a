/*
 * Builds a geographic profile from the user's location settings and a metro table, then judges
 * posting locations against it. build_profile turns each configured entry into city names, metro
 * names, and state and country bitmasks. GeoContext holds the settings, a pointer to the metro
 * table (which must outlive the context), that profile, and each profile city split into words.
 * remote_match and onsite_match test one location against the profile. evaluate_detailed and
 * evaluate choose between them by remote detection and the settings' mode, and report a status, a
 * strength and a reason.
 */
#include "engine/location/geo.h"

#include "util/regex.h"
#include "util/unicode.h"

#include <algorithm>

namespace huntloom::location {
namespace {

// The strength, and often the reason, used whenever no finer match applies.
constexpr std::string_view Unknown = "unknown";

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// word must already be lower-case; only ASCII capitals in text are folded before comparing. A word
// that would run past the end never matches.
bool word_at(std::string_view text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[k]) {
            return false;
        }
    }
    return true;
}

// Splits at single characters of `cuts` and at any of `words` with white space on both sides
// (any case), as a left-to-right regular-expression split would.
std::vector<std::string_view>
split_pieces(std::string_view text, std::string_view cuts, std::initializer_list<std::string_view> words)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // A cut character splits without trimming, so "A; B" yields "A" and " B".
        if (cuts.find(text[i]) != std::string_view::npos) {
            pieces.push_back(text.substr(start, i - start));
            start = i = i + 1;
            continue;
        }
        // A white-space run cuts only when a listed word follows it and white space follows the
        // word. "Austin or Remote" splits into "Austin" and "Remote", but "Austin Oregon" does not
        // split, because 'e' follows "or".
        if (is_space(text[i])) {
            std::size_t j = i;
            while (j < text.size() && is_space(text[j])) {
                ++j;
            }
            bool cut = false;
            for (std::string_view word : words) {
                std::size_t after = j + word.size();
                if (word_at(text, j, word) && after < text.size() && is_space(text[after])) {
                    while (after < text.size() && is_space(text[after])) {
                        ++after;
                    }
                    pieces.push_back(text.substr(start, i - start));
                    start = i = after;
                    cut = true;
                    break;
                }
            }
            if (!cut) {
                // Without a word, the whole run is skipped so each white-space run is tested only
                // once.
                i = j;
            }
            continue;
        }
        ++i;
    }
    // The last piece is always pushed, so empty text yields a single empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

// The parts of a text split at commas, trimmed, empty ones dropped.
std::vector<std::string_view> comma_parts(std::string_view text)
{
    // "Portland, ME" gives {"Portland","ME"} and ", ," gives nothing.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view part = util::trim(text.substr(start, end - start));
        if (!part.empty()) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

const util::Regex& remote_prefix()
{
    // Compiled once. It matches whole words in any case anywhere in the text, not only at the
    // start.
    static const util::Regex pattern(R"(\b(?:remote|work from home|wfh|virtual)\b)", util::Regex::caseless);
    return pattern;
}

// Skips empty values and duplicates; the first insertion order is kept.
void add_unique(std::vector<std::string>& list, std::string value)
{
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(std::move(value));
    }
}

StateMask state_bit(int index)
{
    // A negative index gives an empty mask, so that row adds no state and matches no state.
    return index < 0 ? StateMask{0} : StateMask{1} << index;
}

Eligibility make(std::string_view status, std::string_view strength, std::string_view reason)
{
    // The eligible flag is derived from status, so the two can never disagree.
    return Eligibility{status, status == StatusEligible, strength, reason};
}

} // namespace

// When an entry has a qualifier, states and countries are read from the qualifier alone; otherwise
// from the whole entry. Metro rows are looked up by the words of the whole entry either way.
GeoProfile build_profile(const LocationSettings& settings, const MetroTable& metros)
{
    GeoProfile profile;
    for (const std::string& entry : settings.cities) {
        std::string normalized = normalized_form(entry);
        if (normalized.empty()) {
            continue;
        }
        std::vector<std::string_view> parts = comma_parts(entry);
        std::string city = parts.empty() ? std::string() : normalized_form(parts[0]);
        bool has_qualifier = parts.size() > 1;
        std::string qualifier = has_qualifier ? normalized_form(parts[1]) : std::string();
        std::string_view named = has_qualifier ? std::string_view(qualifier) : std::string_view(normalized);
        StateMask states = text_states(named);
        CountryMask countries = text_countries(named);

        std::vector<std::size_t> rows = metros.rows_in(split_words(normalized));
        // Rows are filtered only when the qualifier names a state; a country qualifier keeps every
        // row.
        if (has_qualifier && states != 0) {
            // "Portland, ME" must not widen to the Oregon area that shares the city's name.
            std::erase_if(rows, [&](std::size_t row) { return (state_bit(metros.state_of(row)) & states) == 0; });
        }
        // Metro names and aliases join the profile only with include_metro. Every matched row
        // still adds its state and the US bit.
        for (std::size_t row : rows) {
            if (settings.include_metro) {
                add_unique(profile.metros, metros.normalized_name(row));
                for (const std::string& alias : metros.normalized_aliases(row)) {
                    add_unique(profile.cities, alias);
                }
            }
            profile.states |= state_bit(metros.state_of(row));
            profile.countries |= CountryUs;
        }

        // The first branch that applies decides. Qualified entries keep their city; an unqualified
        // entry that names a country also sets named_countries, which onsite_match uses to accept
        // postings anywhere in that country.
        if (has_qualifier && !city.empty() && states != 0) {
            add_unique(profile.cities, city);
            profile.states |= states;
            profile.countries |= CountryUs;
        } else if (has_qualifier && !city.empty() && countries != 0) {
            add_unique(profile.cities, city);
            profile.countries |= countries;
        } else if (states != 0) {
            profile.states |= states;
            profile.countries |= CountryUs;
        } else if (countries != 0) {
            profile.countries |= countries;
            profile.named_countries |= countries;
        } else {
            // The fallback, for an entry naming no state or country; add_unique ignores an empty
            // city.
            add_unique(profile.cities, city);
        }
    }
    return profile;
}

// profile_ is built from settings_, not the moved-from parameter, which holds only while settings_
// is initialized before profile_.
GeoContext::GeoContext(LocationSettings settings, const MetroTable& metros)
    : settings_(std::move(settings))
    , metros_(&metros)
    , profile_(build_profile(settings_, metros))
{
    // Each city's words are split once here so that onsite_match does not split them again for
    // every posting.
    for (const std::string& city : profile_.cities) {
        city_words_.push_back(split_words(city));
    }
}

// Only exact normalized matches against the profile's cities or metro names count.
bool GeoContext::city_known(const std::string& normalized) const
{
    return std::find(profile_.cities.begin(), profile_.cities.end(), normalized) != profile_.cities.end() ||
           std::find(profile_.metros.begin(), profile_.metros.end(), normalized) != profile_.metros.end();
}

RemoteScope GeoContext::remote_scope(std::string_view piece) const
{
    RemoteScope scope;
    std::string normalized = normalized_form(piece);
    // A broad term ends the check at once; no states, cities or metros are collected.
    if (has_broad_term(split_words(normalized))) {
        scope.broad = true;
        return scope;
    }
    // Remote words are removed from the raw piece, and whatever remains is what gets classified.
    std::string remainder = remote_prefix().replace_all(piece, "");
    std::string rest = normalized_form(remainder);
    Words rest_words = split_words(rest);
    scope.states = text_states(rest);
    scope.countries = text_countries(rest);
    for (std::size_t row : metros_->rows_in(rest_words)) {
        add_unique(scope.metros, metros_->normalized_name(row));
        scope.states |= state_bit(metros_->state_of(row));
        scope.countries |= CountryUs;
        for (const std::string& alias : metros_->normalized_aliases(row)) {
            add_unique(scope.cities, alias);
        }
    }
    // Each sub-piece with at least two comma parts, whose second part names a state or country,
    // adds its first part as a city.
    for (std::string_view part : split_pieces(remainder, ";|/", {"or", "and"})) {
        std::vector<std::string_view> parts = comma_parts(part);
        if (parts.size() < 2) {
            continue;
        }
        std::string qualifier = normalized_form(parts[1]);
        if (text_states(qualifier) != 0 || text_countries(qualifier) != 0) {
            add_unique(scope.cities, normalized_form(parts[0]));
        }
    }
    // Any leftover text makes the scope explicit even when nothing in it was recognized. Such a
    // scope has no cities, states or countries, so remote_match rejects it.
    scope.explicit_scope =
        scope.states != 0 || scope.countries != 0 || !scope.cities.empty() || !scope.metros.empty() || !rest.empty();
    return scope;
}

bool GeoContext::remote_match(std::string_view location) const
{
    // A profile that is not configured accepts every remote location.
    if (!profile_.configured()) {
        return true;
    }
    std::vector<std::string_view> pieces;
    for (std::string_view piece : split_pieces(location, ";|", {"or"})) {
        if (!util::trim(piece).empty()) {
            pieces.push_back(piece);
        }
    }
    // When every piece is blank, the whole location is judged as one piece.
    if (pieces.empty()) {
        pieces.push_back(location);
    }
    for (std::string_view piece : pieces) {
        RemoteScope scope = remote_scope(piece);
        if (scope.broad) {
            return true;
        }
        if (!scope.explicit_scope) {
            if (settings_.include_unscoped_remote) {
                return true;
            }
            continue;
        }
        // When a piece names cities or metros, they alone decide it; its states and countries are
        // not consulted.
        if (!scope.cities.empty() || !scope.metros.empty()) {
            bool shared =
                std::any_of(scope.cities.begin(), scope.cities.end(), [&](const auto& c) { return city_known(c); }) ||
                std::any_of(scope.metros.begin(), scope.metros.end(), [&](const auto& m) { return city_known(m); });
            if (shared) {
                return true;
            }
            continue;
        }
        if ((scope.states & profile_.states) != 0 || (scope.countries & profile_.countries) != 0) {
            return true;
        }
    }
    return false;
}

std::pair<bool, std::string_view> GeoContext::onsite_match(std::string_view location) const
{
    if (!profile_.configured()) {
        return {true, Unknown};
    }
    std::string normalized = normalized_form(location);
    bool posting_states_known = false;
    StateMask posting = 0;
    // Posting states are computed at most once, and only when a branch needs them.
    auto states_of_posting = [&]() {
        if (!posting_states_known) {
            posting = posting_states(location, normalized);
            posting_states_known = true;
        }
        return posting;
    };

    if (!city_words_.empty()) {
        std::string hyphenated = hyphen_form(location);
        CityWords text = split_city_words(hyphenated);
        for (const Words& city : city_words_) {
            if (!contains_city(text, city)) {
                continue;
            }
            StateMask theirs = states_of_posting();
            // A city is skipped only when both the posting and the profile have states and they do
            // not overlap. A posting with no recognized state matches on the city alone.
            if (theirs != 0 && profile_.states != 0 && (theirs & profile_.states) == 0) {
                continue; // a same-named city in another state
            }
            return {true, "city"};
        }
    }
    for (const std::string& metro : profile_.metros) {
        if (contains_term(normalized, metro)) {
            return {true, "city"};
        }
    }
    // States match only when the profile has no cities. A profile of "Austin, TX" therefore does
    // not accept every Texas posting.
    if (profile_.states != 0 && profile_.cities.empty() && (states_of_posting() & profile_.states) != 0) {
        return {true, "state"};
    }
    // A user who listed whole countries (and no city) wants postings anywhere in them; a posting
    // that names a US state is in the United States.
    if (profile_.named_countries != 0 && profile_.cities.empty()) {
        CountryMask theirs = text_countries(normalized) | (states_of_posting() != 0 ? CountryUs : 0U);
        if ((theirs & profile_.named_countries) != 0) {
            return {true, Unknown};
        }
    }
    return {false, Unknown};
}

// The checks run in order and the first one that applies decides. For example, in mode "remote" a
// non-remote "Austin, TX" is ineligible with reason "remote_only_rejects_local".
Eligibility evaluate_detailed(const LocationEvidence& evidence, const GeoContext& context)
{
    const LocationSettings& settings = context.settings();
    const GeoProfile& profile = context.profile();
    if (evidence.location_source == "conflict") {
        return make(StatusUnresolved, Unknown, "conflict");
    }
    // Cities were listed, but none of them produced a usable profile.
    if (!settings.cities.empty() && !profile.configured()) {
        return make(StatusUnresolved, Unknown, "profile_unclassifiable");
    }
    // Remote detection comes before the blank check, so a remote location is never treated as
    // blank.
    if (is_remote(evidence.location)) {
        if (settings.mode == "specific") {
            return make(StatusIneligible, Unknown, "specific_rejects_remote");
        }
        if (context.remote_match(evidence.location)) {
            return make(StatusEligible, "remote", "remote");
        }
        return make(StatusIneligible, Unknown, "remote_outside_scope");
    }
    if (util::trim(evidence.location).empty()) {
        if (profile.configured()) {
            return make(StatusUnresolved, Unknown, "blank_configured");
        }
        if (settings.mode == "remote") {
            return make(StatusIneligible, Unknown, "blank_remote_only");
        }
        return make(StatusEligible, Unknown, "recall_no_profile");
    }
    if (settings.mode == "remote") {
        return make(StatusIneligible, Unknown, "remote_only_rejects_local");
    }
    auto [passes, strength] = context.onsite_match(evidence.location);
    if (passes) {
        std::string_view reason = strength;
        // With a configured profile, Unknown strength can only come from the named-countries
        // branch, hence the reason "country". Without one, the reason stays "unknown".
        if (strength == Unknown && profile.configured()) {
            reason = "country";
        }
        return make(StatusEligible, strength, reason);
    }
    return make(StatusIneligible, Unknown, "outside_scope");
}

// Follows evaluate_detailed's order but skips its conflict and profile checks.
std::pair<bool, std::string_view> evaluate(std::string_view location, const GeoContext& context)
{
    const std::string& mode = context.settings().mode;
    if (is_remote(location)) {
        if (mode == "specific") {
            return {false, Unknown};
        }
        return context.remote_match(location) ? std::pair<bool, std::string_view>{true, "remote"}
                                              : std::pair<bool, std::string_view>{false, Unknown};
    }
    if (util::trim(location).empty()) {
        // A blank location passes in every mode except "remote", even with a configured profile,
        // where evaluate_detailed would return unresolved.
        return {mode != "remote", Unknown};
    }
    if (mode == "remote") {
        return {false, Unknown};
    }
    return context.onsite_match(location);
}

} // namespace huntloom::location
