/*
 * Builds the comparison form used to match priority phrases against titles, keywords and company
 * names. It also splits that form into tokens, vets title priorities and formats pay floors in
 * thousands. normalize_phrase underlies the other two text functions; the only shared state is the
 * regex compiled on first use.
 */
#include "engine/priorities/phrase.h"

#include "engine/text/normalize.h"
#include "util/regex.h"
#include "util/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace huntloom::priorities {
namespace {

// Compared against the whole normalized phrase, so "the" alone is refused as a title but "the
// lead" is not.
constexpr std::array<std::string_view, 11> StopWords = {
    "a", "an", "and", "at", "for", "in", "of", "on", "or", "the", "to"};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not rescanned.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string normalize_phrase(std::string_view text)
{
    // \W leaves the underscore out, so it is added here and underscores become separators too.
    static const util::Regex non_word(R"([\W_]+)");
    std::string folded = text::normalize_whitespace(util::casefold(util::nfkc(text)));
    // These replacements must run while the punctuation is still present; after the regex, "c++"
    // would have become just "c". Case folding runs first so that ".NET" and "C#" are caught.
    replace_all(folded, ".net", "dotnet");
    replace_all(folded, "c++", "cplusplus");
    replace_all(folded, "c#", "csharp");
    // A punctuation run becomes one space; for example "C++ / Go" becomes "cplusplus go".
    return text::normalize_whitespace(non_word.replace_all(folded, " "));
}

// Splits on single spaces of the normalized text; text that normalizes to nothing gives no tokens,
// which contains_run treats as no match.
std::vector<std::string> phrase_tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string normalized = normalize_phrase(text);
    std::size_t start = 0;
    while (start < normalized.size()) {
        std::size_t end = normalized.find(' ', start);
        if (end == std::string::npos) {
            end = normalized.size();
        }
        tokens.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

bool title_priority_is_valid(std::string_view text)
{
    std::string normalized = normalize_phrase(text);
    if (normalized.empty()) {
        return false;
    }
    // Counts code points, not bytes, so one non-ASCII letter is also too short; "c" and "r" pass
    // as language names.
    if (util::code_point_count(normalized) == 1 && normalized != "c" && normalized != "r") {
        return false;
    }
    return std::find(StopWords.begin(), StopWords.end(), normalized) == StopWords.end();
}

std::string thousands_half_even(std::int64_t amount)
{
    std::int64_t whole = amount / 1000;
    std::int64_t rest = amount % 1000;
    // Worked negative case: -1500 gives whole -1 and rest -500, corrected to whole -2 and rest
    // 500. Because -2 is even, it stays "-2", which is half-even for -1.5.
    if (rest < 0) { // C++ truncates toward zero; work on the floor division
        rest += 1000;
        whole -= 1;
    }
    if (rest > 500 || (rest == 500 && whole % 2 != 0)) {
        whole += 1;
    }
    return std::to_string(whole);
}

} // namespace huntloom::priorities
