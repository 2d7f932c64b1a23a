#include "engine/match/matcher.h"

#include "engine/match/config.h"
#include "engine/match/ranking.h"
#include "util/unicode.h"

#include <algorithm>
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
    const bool with_titles = titles_.pattern_count() > 0;
    const bool with_descriptions = descriptions_.pattern_count() > 0;

    std::uint8_t* title_seen = hits.title_seen.data();
    std::uint8_t* desc_seen = hits.desc_seen.data();
    auto mark_title = [title_seen](std::int32_t pattern) { title_seen[pattern] = 1; };
    auto mark_desc = [desc_seen](std::int32_t pattern) { desc_seen[pattern] = 1; };

    // The description haystack is the normalised "title description": one stream serves both, the
    // title automaton reading only while the title is being fed.
    std::int32_t title_state = 0;
    std::int32_t desc_state = 0;
    bool in_title = true;
    auto step = [&](char c) {
        const int symbol = symbol_of(c);
        if (in_title && with_titles) {
            title_state = titles_.step(title_state, symbol);
            if (titles_.reports(title_state)) {
                titles_.report(title_state, mark_title);
            }
        }
        if (with_descriptions) {
            desc_state = descriptions_.step(desc_state, symbol);
            if (descriptions_.reports(desc_state)) {
                descriptions_.report(desc_state, mark_desc);
            }
        }
    };
    NormalizedStream stream(step);
    if (with_titles || with_descriptions) {
        stream.feed(title);
    }
    if (with_descriptions) {
        in_title = false;
        stream('\0');
        stream.feed(description);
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
