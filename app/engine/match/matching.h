#pragma once

// Whether a posting is relevant: its title and description against the user's keywords. A keyword
// is present when its normalised form (fold.h) occurs anywhere in the normalised text, so matching
// is partial ("java" is present in "JavaScript Developer").
//
// match_posting is the direct form for occasional callers; a scan builds one PostingMatcher
// (matcher.h) and runs every posting through it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::match {

enum class MatchType
{
    title,
    description,
    both,
};

[[nodiscard]] std::string_view match_type_name(MatchType type);

struct MatchResult
{
    std::optional<MatchType> match_type;
    // Keywords found, in keyword-list order, spelled as the user stored them.
    std::vector<std::string> matched_titles;
    std::vector<std::string> matched_desc;

    [[nodiscard]] bool is_match() const { return match_type.has_value(); }
    // matched_titles then matched_desc, keeping only the first of keywords equal under Unicode case
    // folding.
    [[nodiscard]] std::vector<std::string> matched_keywords() const;
    // matched_keywords as the JSON array stored in job_matches.matched_keywords.
    [[nodiscard]] std::string matched_keywords_json() const;
};

// The match type for what was found; none when neither the title nor the description matched.
[[nodiscard]] std::optional<MatchType>
match_type_for(std::size_t titles_found, std::size_t descriptions_found, int description_threshold);

// A threshold of none means MATCH.description_threshold.
[[nodiscard]] MatchResult match_text(
    std::string_view title,
    std::string_view description,
    const std::vector<std::string>& title_keywords,
    const std::vector<std::string>& description_keywords,
    std::optional<int> description_threshold = std::nullopt);

// Any posting record with `title` and `description` text.
template <class Posting>
[[nodiscard]] MatchResult match_posting(
    const Posting& posting,
    const std::vector<std::string>& title_keywords,
    const std::vector<std::string>& description_keywords,
    std::optional<int> description_threshold = std::nullopt)
{
    return match_text(posting.title, posting.description, title_keywords, description_keywords, description_threshold);
}

} // namespace huntloom::match
