#pragma once

// The fixed place vocabulary: the 50 states and the District of Columbia, the country terms, the
// remote terms. Lookups run on normalized text (see text_forms.h) through a word-keyed phrase
// index, so one pass over a location's words finds every term it contains.

#include "engine/location/text_forms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace huntloom::location {

// Phrases (normalized, one or more words) mapped to small integer ids.
class PhraseIndex
{
public:
    void add(std::string_view normalized_phrase, int id);
    // Calls `hit` with the id of every phrase that occurs in the words (repeats possible).
    void for_each_match(const Words& words, const std::function<void(int)>& hit) const;
    [[nodiscard]] bool any_match(const Words& words) const;
    [[nodiscard]] bool empty() const { return by_first_.empty(); }

private:
    struct Entry
    {
        std::vector<std::string> rest;
        int id;
    };
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    [[nodiscard]] static bool rest_matches(const Words& words, std::size_t at, const Entry& entry);
    std::unordered_map<std::string, std::vector<Entry>, Hash, std::equal_to<>> by_first_;
};

// States as bits of a mask, in the order of `state_codes()`.
using StateMask = std::uint64_t;
inline constexpr int StateCount = 51;
// The lower-case postal codes, "al" … "wy" with "dc".
[[nodiscard]] const std::array<std::string_view, StateCount>& state_codes();
[[nodiscard]] int state_index(std::string_view lower_code); // -1 when unknown

// Every state whose full name or code occurs as a term; "washington d c" is the District only.
[[nodiscard]] StateMask text_states(std::string_view normalized);
// The stricter reading of a posting's location: full names anywhere, a code only as the whole
// location or after a comma and before white space or the end.
[[nodiscard]] StateMask posting_states(std::string_view raw_location, std::string_view normalized);

// Countries as bits: "us", "france", "canada", "united kingdom", "germany", "australia", "india", "europe".
using CountryMask = std::uint32_t;
inline constexpr CountryMask CountryUs = 1U;
[[nodiscard]] CountryMask text_countries(std::string_view normalized);
[[nodiscard]] std::vector<std::string> country_names(CountryMask mask);

// The terms that make a location remote, and the ones that make a remote scope unlimited.
[[nodiscard]] const std::vector<std::string_view>& remote_terms();
[[nodiscard]] const std::vector<std::string_view>& broad_remote_terms();
[[nodiscard]] bool has_remote_term(const Words& normalized_words);
[[nodiscard]] bool has_broad_term(const Words& normalized_words);

// Whether the location contains a remote term or a broad remote term as whole words.
[[nodiscard]] bool is_remote(std::string_view location);

} // namespace huntloom::location
