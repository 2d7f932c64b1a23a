/*
 * Holds the direct, string-building form of keyword matching. It normalises the title, and
 * separately the title joined with the description, then searches each normalised keyword as a
 * substring and derives the match type from the counts. normalize_for_match collects
 * NormalizedStream's output into a string. MatchResult's helpers merge the two hit lists without
 * case duplicates and serialise them as JSON.
 */
#include "engine/match/matching.h"

#include "engine/match/config.h"
#include "engine/match/fold.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace huntloom::match {

std::string normalize_for_match(std::string_view text)
{
    std::string out;
    // The output is never longer than the input, because separator runs collapse to one space and
    // each other character yields at most one output character per input byte.
    out.reserve(text.size());
    auto append = [&out](char c) { out.push_back(c); };
    NormalizedStream stream(append);
    stream.feed(text);
    return out;
}

std::string_view match_type_name(MatchType type)
{
    switch (type) {
    case MatchType::title:
        return "title";
    case MatchType::description:
        return "description";
    case MatchType::both:
        return "both";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

std::vector<std::string> MatchResult::matched_keywords() const
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // Titles are read first, so a keyword in both lists is kept once with its title spelling.
    // Title "Java" and description "java" give just "Java".
    for (const auto* list : {&matched_titles, &matched_desc}) {
        for (const auto& keyword : *list) {
            if (seen.insert(util::casefold(keyword)).second) {
                out.push_back(keyword);
            }
        }
    }
    return out;
}

// An indent of -1 gives compact output, and ensure_ascii false keeps non-ASCII text as UTF-8.
std::string MatchResult::matched_keywords_json() const
{
    // Keywords are the user's own text and may hold bytes that are not UTF-8; replace rather than throw.
    return nlohmann::json(matched_keywords()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<MatchType>
match_type_for(std::size_t titles_found, std::size_t descriptions_found, int description_threshold)
{
    const bool by_title = titles_found > 0;
    // A threshold of 0 or less makes the description side always count, so every posting matches
    // at least by description. With threshold 2 and one description hit, only a title hit can make
    // a match.
    const bool by_description =
        description_threshold <= 0 || descriptions_found >= static_cast<std::size_t>(description_threshold);
    if (by_title && by_description) {
        return MatchType::both;
    }
    if (by_title) {
        return MatchType::title;
    }
    if (by_description) {
        return MatchType::description;
    }
    return std::nullopt;
}

namespace {

std::vector<std::string> keywords_in(const std::string& haystack, const std::vector<std::string>& keywords)
{
    std::vector<std::string> found;
    for (const auto& keyword : keywords) {
        const std::string needle = normalize_for_match(keyword);
        // A keyword made only of separators normalises to empty, and find("") would match every
        // text, so it is skipped.
        if (!needle.empty() && haystack.find(needle) != std::string::npos) {
            found.push_back(keyword);
        }
    }
    return found;
}

} // namespace

MatchResult match_text(
    std::string_view title,
    std::string_view description,
    const std::vector<std::string>& title_keywords,
    const std::vector<std::string>& description_keywords,
    std::optional<int> description_threshold)
{
    MatchResult result;
    result.matched_titles = keywords_in(normalize_for_match(title), title_keywords);
    std::string both;
    both.reserve(title.size() + 1 + description.size());
    // Keywords in the title therefore also count as description hits. The space keeps the last
    // title word and the first description word apart.
    both.append(title).append(" ").append(description);
    result.matched_desc = keywords_in(normalize_for_match(both), description_keywords);
    result.match_type = match_type_for(
        result.matched_titles.size(),
        result.matched_desc.size(),
        description_threshold.value_or(MATCH.description_threshold));
    return result;
}

} // namespace huntloom::match
