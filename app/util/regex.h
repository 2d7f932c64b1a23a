#pragma once

// The one regular-expression engine of the program: PCRE2 with UTF and Unicode properties, JIT
// compiled where available. Never std::regex (slow, and it overflows the stack on page-sized text).
// A subject of plain ASCII is matched by a second compilation without Unicode properties, which
// answers the same there and several times faster. A compiled Regex is immutable and may be shared
// between threads.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::util {

struct RegexMatch
{
    // Byte offsets of each group in the subject; group 0 is the whole match. A group that did not
    // take part in the match is nullopt.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> spans;
    std::string_view subject;

    [[nodiscard]] std::size_t begin() const { return spans[0]->first; }
    [[nodiscard]] std::size_t end() const { return spans[0]->second; }
    [[nodiscard]] bool has(std::size_t group) const { return group < spans.size() && spans[group].has_value(); }
    // The group's text, or an empty view when it did not take part.
    [[nodiscard]] std::string_view group(std::size_t group = 0) const;
};

class Regex
{
public:
    enum Flags : unsigned
    {
        none = 0,
        caseless = 1U << 0,  // Unicode-aware case-insensitive matching
        multiline = 1U << 1, // ^ and $ at line breaks
        dotall = 1U << 2,    // . matches line breaks
        extended = 1U << 3,  // white space and # comments in the pattern are ignored
    };

    // Patterns are constants of the code: a pattern that does not compile throws
    // std::invalid_argument with PCRE2's message. Use Regex::compile for patterns built from input.
    explicit Regex(std::string_view pattern, unsigned flags = none);
    static std::optional<Regex> compile(std::string_view pattern, unsigned flags = none);

    // Whether the pattern matches anywhere in the subject.
    [[nodiscard]] bool search(std::string_view subject) const;
    // Whether the pattern matches the whole subject.
    [[nodiscard]] bool full_match(std::string_view subject) const;
    // The first match at or after byte offset `start`.
    [[nodiscard]] std::optional<RegexMatch> find(std::string_view subject, std::size_t start = 0) const;
    // Every non-overlapping match, left to right.
    [[nodiscard]] std::vector<RegexMatch> find_all(std::string_view subject) const;
    // Replaces every match; the replacement may name groups as $1 or ${name}, and $$ is a dollar.
    [[nodiscard]] std::string replace_all(std::string_view subject, std::string_view replacement) const;
    // Splits the subject at every match.
    [[nodiscard]] std::vector<std::string_view> split(std::string_view subject) const;

    [[nodiscard]] const std::string& pattern() const { return pattern_; }

    struct Compiled; // opaque: the PCRE2 codes

private:
    Regex(std::shared_ptr<const Compiled> compiled, std::string pattern);
    [[nodiscard]] std::optional<RegexMatch>
    find_from(std::string_view subject, std::size_t start, bool plain_ascii) const;

    std::shared_ptr<const Compiled> compiled_;
    std::string pattern_;
};

// Escapes every character that has a meaning in a pattern, so the text matches literally.
[[nodiscard]] std::string regex_escape(std::string_view text);

} // namespace huntloom::util
