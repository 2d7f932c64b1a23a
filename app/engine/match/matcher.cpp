#include "engine/match/matcher.h"

#include "engine/match/config.h"
#include "engine/match/ranking.h"
#include "util/unicode.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace huntloom::match {

namespace {

std::unordered_set<std::string> folded_set(const std::vector<std::string>& items)
{
    std::unordered_set<std::string> out;
    for (const auto& item : items) {
        out.insert(util::casefold(item));
    }
    return out;
}

void collect(
    const KeywordAutomaton& automaton, const std::vector<std::uint8_t>& seen, std::vector<std::uint32_t>& found)
{
    found.clear();
    const auto& pattern_of = automaton.pattern_of();
    for (std::size_t i = 0; i < pattern_of.size(); ++i) {
        const std::int32_t pattern = pattern_of[i];
        if (pattern >= 0 && seen[static_cast<std::size_t>(pattern)] != 0) {
            found.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// Runs the automaton from `cursor` over the text, calling mark(pattern) for every pattern found.
// Long texts are cut into lanes read in step with each other: one lane is a chain of dependent
// table reads, so several lanes keep the processor busy while each waits. A lane starts from the
// start state at a character boundary (near a separator), which finds every occurrence that begins
// in it; the lane before it reads on past the cut until no occurrence begun before the cut can
// still be in progress.
template <class Mark>
void scan_text(const KeywordAutomaton& automaton, std::string_view text, KeywordAutomaton::Cursor cursor, Mark& mark)
{
    using Cursor = KeywordAutomaton::Cursor;
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    auto step = [&](Cursor& at, const unsigned char*& p, const unsigned char* limit) {
        int symbol = 0;
        p += read_symbol(p, limit, symbol);
        if (automaton.advance(at, symbol)) {
            automaton.report(at, mark);
        }
        return symbol;
    };

    constexpr std::size_t Lanes = 4;
    constexpr std::size_t MinLane = 256;
    if (text.size() < Lanes * MinLane) {
        for (const auto* p = begin; p < end;) {
            step(cursor, p, end);
        }
        return;
    }

    std::array<const unsigned char*, Lanes + 1> cut{};
    cut[0] = begin;
    cut[Lanes] = end;
    for (std::size_t k = 1; k < Lanes; ++k) {
        const auto* at = begin + text.size() * k / Lanes;
        while (at < end && detail::Symbols.map[*at] != SpaceSymbol) {
            ++at;
        }
        // Only an ASCII byte is surely not inside a character (nor inside a letter made of several).
        while (at < end && *at >= 0x80) {
            ++at;
        }
        cut[k] = std::max(at, cut[k - 1]);
    }
    std::array<Cursor, Lanes> at{cursor, 0, 0, 0};
    std::array<const unsigned char*, Lanes> p{cut[0], cut[1], cut[2], cut[3]};

    // The lanes in step, while each has text left; then each lane's rest.
    while (p[0] < cut[1] && p[1] < cut[2] && p[2] < cut[3] && p[3] < cut[4]) {
        step(at[0], p[0], end);
        step(at[1], p[1], end);
        step(at[2], p[2], end);
        step(at[3], p[3], end);
    }
    for (std::size_t k = 0; k < Lanes; ++k) {
        while (p[k] < cut[k + 1]) {
            step(at[k], p[k], end);
        }
        // Past the cut: an occurrence begun before it is still in progress only while the state
        // stands for more letters and digits than were read since the cut.
        std::uint32_t read_since_cut = 0;
        while (p[k] < end && automaton.depth(at[k]) > read_since_cut) {
            if (step(at[k], p[k], end) != SpaceSymbol) {
                ++read_since_cut;
            }
        }
    }
}

} // namespace

PostingMatcher::PostingMatcher(MatcherSetup setup)
    : setup_(std::move(setup))
    , threshold_(setup_.description_threshold.value_or(MATCH.description_threshold))
    , titles_(setup_.title_keywords)
    , descriptions_(setup_.description_keywords)
{
    const auto must_titles = folded_set(setup_.must_have_titles);
    const auto must_desc = folded_set(setup_.must_have_desc);
    const auto primary = folded_set(setup_.primary_titles);
    for (const auto& keyword : setup_.title_keywords) {
        const std::string folded = util::casefold(keyword);
        double points = must_titles.contains(folded) ? RANK.title_must_have : RANK.title_keyword;
        if (primary.contains(folded)) {
            points += RANK.primary_role_bonus;
        }
        title_points_.push_back(points);
    }
    for (const auto& keyword : setup_.description_keywords) {
        desc_points_.push_back(must_desc.contains(util::casefold(keyword)) ? RANK.desc_must_have : RANK.desc_keyword);
    }
}

void PostingMatcher::find(std::string_view title, std::string_view description, MatchHits& hits) const
{
    hits.title_seen.assign(titles_.pattern_count(), 0);
    hits.desc_seen.assign(descriptions_.pattern_count(), 0);
    std::uint8_t* title_seen = hits.title_seen.data();
    std::uint8_t* desc_seen = hits.desc_seen.data();
    auto mark_title = [title_seen](std::int32_t pattern) { title_seen[pattern] = 1; };
    auto mark_desc = [desc_seen](std::int32_t pattern) { desc_seen[pattern] = 1; };

    // The description haystack is the normalised "title description": the title is read once for
    // both automata, then the description for the description automaton alone.
    const bool with_descriptions = descriptions_.pattern_count() > 0;
    KeywordAutomaton::Cursor title_at = 0;
    KeywordAutomaton::Cursor desc_at = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(title.data());
    const auto* end = p + title.size();
    if (titles_.pattern_count() > 0 || with_descriptions) {
        while (p < end) {
            int symbol = 0;
            p += read_symbol(p, end, symbol);
            if (titles_.advance(title_at, symbol)) {
                titles_.report(title_at, mark_title);
            }
            if (with_descriptions && descriptions_.advance(desc_at, symbol)) {
                descriptions_.report(desc_at, mark_desc);
            }
        }
    }
    if (with_descriptions) {
        (void)descriptions_.advance(desc_at, SpaceSymbol); // no pattern ends with a space
        scan_text(descriptions_, description, desc_at, mark_desc);
    }

    collect(titles_, hits.title_seen, hits.titles);
    collect(descriptions_, hits.desc_seen, hits.descriptions);
    hits.match_type = match_type_for(hits.titles.size(), hits.descriptions.size(), threshold_);
}

double PostingMatcher::score(const MatchHits& hits, std::string_view location_strength, bool is_new) const
{
    double score = 0.0;
    for (std::uint32_t i : hits.titles) {
        score += title_points_[i];
    }
    for (std::uint32_t i : hits.descriptions) {
        score += desc_points_[i];
    }
    score += location_points(location_strength);
    if (is_new) {
        score += RANK.recency_bonus;
    }
    return round_score(score);
}

MatchResult PostingMatcher::result(const MatchHits& hits) const
{
    MatchResult out;
    out.match_type = hits.match_type;
    for (std::uint32_t i : hits.titles) {
        out.matched_titles.push_back(setup_.title_keywords[i]);
    }
    for (std::uint32_t i : hits.descriptions) {
        out.matched_desc.push_back(setup_.description_keywords[i]);
    }
    return out;
}

MatchResult PostingMatcher::match(std::string_view title, std::string_view description) const
{
    MatchHits hits;
    find(title, description, hits);
    return result(hits);
}

} // namespace huntloom::match
