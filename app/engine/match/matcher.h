#pragma once

// The per-scan matcher: keyword lists and scoring sets are prepared once, then every posting is
// matched and scored without compiling anything or allocating (the caller reuses one MatchHits per
// thread). Gives the same answers as match_text and score_match.

#include "engine/match/automaton.h"
#include "engine/match/matching.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::match {

struct MatcherSetup
{
    std::vector<std::string> title_keywords;
    std::vector<std::string> description_keywords;
    std::optional<int> description_threshold; // none: MATCH.description_threshold
    std::vector<std::string> must_have_titles;
    std::vector<std::string> must_have_desc;
    std::vector<std::string> primary_titles;
};

// What one posting matched, as keyword indices in list order. Reused between postings.
struct MatchHits
{
    std::optional<MatchType> match_type;
    std::vector<std::uint32_t> titles;
    std::vector<std::uint32_t> descriptions;

    [[nodiscard]] bool is_match() const { return match_type.has_value(); }

    // Scratch: which patterns were seen in the current posting.
    std::vector<std::uint8_t> title_seen;
    std::vector<std::uint8_t> desc_seen;
};

class PostingMatcher
{
public:
    explicit PostingMatcher(MatcherSetup setup);

    // Matches one posting into `hits`.
    void find(std::string_view title, std::string_view description, MatchHits& hits) const;
    // score_match of the hits with this matcher's sets.
    [[nodiscard]] double score(const MatchHits& hits, std::string_view location_strength, bool is_new) const;
    // The record form, with the keywords spelled as stored.
    [[nodiscard]] MatchResult result(const MatchHits& hits) const;

    [[nodiscard]] MatchResult match(std::string_view title, std::string_view description) const;
    template <class Posting> [[nodiscard]] MatchResult match_posting(const Posting& posting) const
    {
        return match(posting.title, posting.description);
    }

    [[nodiscard]] const MatcherSetup& setup() const { return setup_; }

private:
    MatcherSetup setup_;
    int threshold_;
    KeywordAutomaton titles_;
    KeywordAutomaton descriptions_;
    std::vector<double> title_points_; // per title keyword
    std::vector<double> desc_points_;  // per description keyword
};

} // namespace huntloom::match
