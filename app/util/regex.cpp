// Wraps PCRE2 with its 8-bit functions, selected by this macro before pcre2.h is included. Each
// pattern is compiled twice, into a shared Compiled that every copy of a Regex points to. One form
// has Unicode properties and tolerates invalid UTF-8; the other is used only when the whole
// subject is ASCII. `find_from` is the single matching step: it picks the compilation, matches
// with a per-thread JIT stack and copies the offsets into a RegexMatch. `find_all`, `replace_all`
// and `split` all walk the matches it returns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "util/regex.h"

#include "util/number.h"
#include "util/unicode.h"

#include <pcre2.h>

#include <stdexcept>

namespace huntloom::util {

// Two compilations of one pattern. Unicode properties (\d, \s, \w and \b over every script) make
// matching several times slower, yet they decide nothing on a subject of plain ASCII, where each
// class means what it means without them; such subjects, the common case, use `ascii`.
struct Regex::Compiled
{
    // The Unicode compilation, always present in a constructed Regex; `replace_all` also reads
    // group names from it.
    pcre2_code* code = nullptr;
    pcre2_code* ascii = nullptr; // null when it did not compile: `code` serves every subject
    ~Compiled()
    {
        pcre2_code_free(code);
        pcre2_code_free(ascii);
    }
    // A null `ascii` makes every subject fall back to `code`, and `match_options` then adds no
    // flag either.
    [[nodiscard]] pcre2_code* for_subject(bool plain_ascii) const { return plain_ascii && ascii ? ascii : code; }
    // ASCII is valid UTF-8: PCRE2 need not check the whole subject again at every call.
    [[nodiscard]] uint32_t match_options(bool plain_ascii) const
    {
        return plain_ascii && ascii ? PCRE2_NO_UTF_CHECK : 0;
    }
};

namespace {

// Lets a unique_ptr free the match data on every return path of `find_from` and `full_match`.
struct MatchDataDeleter
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Each thread matches with its own JIT stack, large enough for repeated groups over page-sized
// text (the default 32 KiB fails on them).
pcre2_match_context* thread_match_context()
{
    struct Context
    {
        pcre2_match_context* context = pcre2_match_context_create(nullptr);
        // The stack starts at 32 KiB and may grow up to 8 MiB.
        pcre2_jit_stack* stack = pcre2_jit_stack_create(std::size_t{32} * 1024, std::size_t{8} * 1024 * 1024, nullptr);
        // Assigning the stack to the context makes every JIT match run through this context use
        // it.
        Context() { pcre2_jit_stack_assign(context, nullptr, stack); }
        ~Context()
        {
            pcre2_jit_stack_free(stack);
            pcre2_match_context_free(context);
        }
    };
    // Built on first use in each thread and freed when the thread exits, so concurrent matches
    // never share one JIT stack.
    thread_local Context local;
    return local.context;
}

std::string error_text(int code)
{
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(code, buffer, sizeof buffer);
    // With a code unit width of 8, PCRE2_UCHAR is an 8-bit unit, so the buffer reads as a C
    // string.
    return reinterpret_cast<const char*>(buffer);
}

uint32_t compile_options(unsigned flags)
{
    // UTF is set for both compilations; only `compile_both` adds Unicode properties, and only to
    // the first.
    uint32_t options = PCRE2_UTF;
    if (flags & Regex::caseless) {
        options |= PCRE2_CASELESS;
    }
    if (flags & Regex::multiline) {
        options |= PCRE2_MULTILINE;
    }
    if (flags & Regex::dotall) {
        options |= PCRE2_DOTALL;
    }
    if (flags & Regex::extended) {
        options |= PCRE2_EXTENDED;
    }
    return options;
}

pcre2_code* compile_code(std::string_view pattern, uint32_t options, std::string* error)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset, nullptr);
    if (compiled == nullptr) {
        *error = error_text(code) + " at offset " + std::to_string(offset);
        return nullptr;
    }
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE); // best effort: interpretation still works without it
    return compiled;
}

// MATCH_INVALID_UTF: subjects from the web are not always valid UTF-8; such bytes simply never
// match instead of failing the whole search. A plain ASCII subject is always valid.
std::shared_ptr<Regex::Compiled> compile_both(std::string_view pattern, unsigned flags, std::string* error)
{
    auto compiled = std::make_shared<Regex::Compiled>();
    // Only this compilation's error reaches the caller; its failure means the pattern is rejected.
    compiled->code = compile_code(pattern, compile_options(flags) | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, error);
    if (compiled->code == nullptr) {
        return nullptr;
    }
    std::string ignored;
    // A failure here is ignored: `ascii` stays null and `for_subject` falls back to `code`.
    compiled->ascii = compile_code(pattern, compile_options(flags), &ignored);
    return compiled;
}

} // namespace

std::string_view RegexMatch::group(std::size_t index) const
{
    // An index past the groups and a group that did not take part both give an empty view, the
    // same as an empty group; use `has` to tell them apart.
    if (!has(index)) {
        return {};
    }
    auto [from, to] = *spans[index];
    return subject.substr(from, to - from);
}

Regex::Regex(std::string_view pattern, unsigned flags)
    : pattern_(pattern)
{
    std::string error;
    auto compiled = compile_both(pattern, flags, &error);
    if (compiled == nullptr) {
        // The message carries both the pattern text and PCRE2's error with its offset.
        throw std::invalid_argument("bad regular expression " + std::string(pattern) + ": " + error);
    }
    compiled_ = std::move(compiled);
}

// Used by `compile` to build a Regex from an already compiled pair without the throwing path.
Regex::Regex(std::shared_ptr<const Compiled> compiled, std::string pattern)
    : compiled_(std::move(compiled))
    , pattern_(std::move(pattern))
{}

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned flags)
{
    std::string error;
    auto compiled = compile_both(pattern, flags, &error);
    if (compiled == nullptr) {
        return std::nullopt;
    }
    return Regex(std::move(compiled), std::string(pattern));
}

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t start) const
{
    return find_from(subject, start, is_ascii(subject));
}

std::optional<RegexMatch> Regex::find_from(std::string_view subject, std::size_t start, bool plain_ascii) const
{
    // `start == subject.size()` is allowed, so an empty match at the very end can still be found.
    if (start > subject.size()) {
        return std::nullopt;
    }
    pcre2_code* code = compiled_->for_subject(plain_ascii);
    // Match data is created per call from the chosen code, so a const Regex holds no mutable state
    // and threads can share it.
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    int rc = pcre2_match(
        code,
        reinterpret_cast<PCRE2_SPTR>(subject.data()),
        subject.size(),
        start,
        compiled_->match_options(plain_ascii),
        data.get(),
        thread_match_context());
    if (rc < 0) {
        return std::nullopt; // no match, or a matching limit hit: both read as "no match"
    }
    // The count is the number of capture groups plus one, with pair 0 as the whole match.
    uint32_t pairs = pcre2_get_ovector_count(data.get());
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    RegexMatch match;
    match.subject = subject;
    match.spans.resize(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
        const std::size_t at = std::size_t{2} * i;
        // Groups that did not take part are PCRE2_UNSET and stay nullopt in `spans`.
        if (ovector[at] != PCRE2_UNSET) {
            match.spans[i] = std::pair{ovector[at], ovector[at + 1]};
        }
    }
    return match;
}

bool Regex::search(std::string_view subject) const
{
    return find(subject).has_value();
}

bool Regex::full_match(std::string_view subject) const
{
    const bool plain_ascii = is_ascii(subject);
    pcre2_code* code = compiled_->for_subject(plain_ascii);
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    // ANCHORED pins the start to 0 and ENDANCHORED the end to the subject's end: "ab" against
    // "abc" fails.
    int rc = pcre2_match(
        code,
        reinterpret_cast<PCRE2_SPTR>(subject.data()),
        subject.size(),
        0,
        PCRE2_ANCHORED | PCRE2_ENDANCHORED | compiled_->match_options(plain_ascii),
        data.get(),
        thread_match_context());
    return rc >= 0;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const
{
    std::vector<RegexMatch> matches;
    // The ASCII test runs once over the whole subject instead of once per match.
    const bool plain_ascii = is_ascii(subject);
    std::size_t start = 0;
    while (auto match = find_from(subject, start, plain_ascii)) {
        std::size_t end = match->end();
        std::size_t begin = match->begin();
        matches.push_back(std::move(*match));
        // For "x*" on "ab", empty matches are recorded at 0, 1 and 2, and the one at 2 ends the
        // loop here.
        if (end == begin) {
            // An empty match: step over one whole UTF-8 character so the loop always advances.
            if (end >= subject.size()) {
                break;
            }
            start = end + 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are skipped to reach
            // the next one.
            while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) {
                ++start;
            }
        } else {
            // After a non-empty match the search resumes at its end, so matches never overlap.
            start = end;
        }
    }
    return matches;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const
{
    std::string out;
    std::size_t last = 0;
    for (const RegexMatch& match : find_all(subject)) {
        // Copies the text between the previous match and this one unchanged.
        out.append(subject.substr(last, match.begin() - last));
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            // A '$' that is the last character of the replacement is copied literally.
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
            } else if (next >= '0' && next <= '9') {
                // Only one digit is read: "$12" is group 1 followed by a literal '2'.
                out.append(match.group(static_cast<std::size_t>(next - '0')));
                ++i;
            } else if (next == '{') {
                auto close = replacement.find('}', i + 2);
                if (close == std::string_view::npos) {
                    // Without a closing brace the '$' is copied and the '{' and the rest follow as
                    // plain text.
                    out.push_back(c);
                    continue;
                }
                std::string name(replacement.substr(i + 2, close - i - 2));
                int number =
                    pcre2_substring_number_from_name(compiled_->code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
                if (number < 0) {
                    // A group number; one out of range stands for no group, like an unknown name.
                    auto group = util::parse_int(name);
                    // "${2}" gives group 2; an unknown name such as "${x}", or a number out of
                    // range, appends nothing.
                    number = group && *group >= 0 && *group <= 65535 ? static_cast<int>(*group) : -1;
                }
                if (number >= 0) {
                    out.append(match.group(static_cast<std::size_t>(number)));
                }
                // The loop's increment then steps past the '}'.
                i = close;
            } else {
                out.push_back(c);
            }
        }
        last = match.end();
    }
    // The tail after the last match, or the whole subject when nothing matched.
    out.append(subject.substr(last));
    return out;
}

std::vector<std::string_view> Regex::split(std::string_view subject) const
{
    std::vector<std::string_view> parts;
    std::size_t last = 0;
    for (const RegexMatch& match : find_all(subject)) {
        // Empty matches never split: "," on "a,,b" gives "a", "" and "b", and on "a," gives "a"
        // and "".
        if (match.end() == match.begin()) {
            continue;
        }
        parts.push_back(subject.substr(last, match.begin() - last));
        last = match.end();
    }
    parts.push_back(subject.substr(last));
    return parts;
}

std::string regex_escape(std::string_view text)
{
    std::string out;
    // Reserves for the worst case, in which every character gets a backslash.
    out.reserve(text.size() * 2);
    for (char c : text) {
        // '#' must be escaped because the extended flag starts a comment with it.
        if (std::string_view("\\^$.|?*+()[]{}-/#").find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        if (c == ' ') {
            out.append("\\ "); // literal even under the extended flag
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace huntloom::util
