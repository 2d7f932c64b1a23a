/*
 * Reads a job description into structured context. The HTML is stripped, a status is set from the
 * text's length, and the text is cut into sentence-sized chunks. The static PhraseTable instances
 * tag each chunk by the marker phrases it holds, and those tags pick the responsibilities, skills,
 * deal breakers and certificates. Tools, seniority terms and key phrases come from scans of the
 * whole lower-cased text instead. stored_json writes a DecodedContext, safe_decode reads one back
 * while tolerating bad input, and summary condenses one into top skills and a seniority.
 */
#include "engine/priorities/job_context.h"

#include "engine/html/strip.h"
#include "engine/text/normalize.h"
#include "util/json.h"
#include "util/regex.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

namespace huntloom::priorities {
namespace {

using Json = nlohmann::ordered_json;

// Marker lists are matched anywhere in a lower-cased chunk, not as whole words, so "own" also tags
// a chunk containing "known".
constexpr std::array<std::string_view, 11> ResponsibilityMarkers = {
    "responsibilities",
    "what you will do",
    "you will",
    "own",
    "manage",
    "lead",
    "build",
    "support",
    "coordinate",
    "develop",
    "deliver"};
constexpr std::array<std::string_view, 7> RequiredMarkers = {
    "required", "requirements", "must have", "you have", "you bring", "minimum qualifications", "what you need"};
constexpr std::array<std::string_view, 6> PreferredMarkers = {
    "preferred", "nice to have", "bonus", "plus", "desired", "ideal"};
constexpr std::array<std::string_view, 8> DealBreakerMarkers = {
    "must be able",
    "requires travel",
    "travel required",
    "sponsorship",
    "security clearance",
    "background check",
    "onsite",
    "on-site"};
// Each tool's index here is its bit in tool_words(), so the list can hold at most 64 entries; its
// order does not reach the output because the tools found are sorted.
constexpr std::array<std::string_view, 26> ToolWords = {
    "power bi",  "google sheets", "sap",        "sql",        "jira",      "ashby",    "excel",
    "figma",     "lever",         "slack",      "looker",     "notion",    "oracle",   "python",
    "hubspot",   "marketo",       "tableau",    "workday",    "zendesk",   "netsuite", "gainsight",
    "mailchimp", "confluence",    "greenhouse", "quickbooks", "salesforce"};
// All share one bit: a chunk names a certificate when any of these appears as a whole word, so
// "aws" counts but "laws" does not.
constexpr std::array<std::string_view, 17> CertWords = {
    "certified",
    "certification",
    "certificate",
    "pmp",
    "csm",
    "cspo",
    "shrm",
    "phr",
    "cpa",
    "cfa",
    "security+",
    "a+",
    "aws",
    "azure",
    "google cloud",
    "scrum master",
    "six sigma"};
// Only words of three or more characters need listing, since words_of yields nothing shorter.
constexpr std::array<std::string_view, 25> PhraseStopWords = {
    "and",  "are",  "for",  "has",  "job",  "our",  "the",  "who",  "you",  "from",  "have",  "into",   "role",
    "team", "that", "this", "what", "when", "will", "with", "work", "your", "about", "where", "through"};

// A stored status outside these four is read back as "needs_paste".
const std::array<std::string_view, 4> Statuses = {"full", "partial", "title_keywords_only", "needs_paste"};

// ASCII only: the bytes of multi-byte UTF-8 are not alphanumeric, so accented letters act as word
// boundaries.
bool is_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Phrases filed by their first byte, so that one pass over a lower-cased text finds every phrase of
// the table it holds. Each phrase carries bits; a search answers the union of the bits found.
class PhraseTable
{
public:
    // Phrases must be non-empty, since each is filed by its first byte; phrases from different add
    // calls can share a bucket, and each entry keeps its own bits.
    template <std::size_t N> void add(const std::array<std::string_view, N>& phrases, std::uint64_t bits)
    {
        for (std::string_view phrase : phrases) {
            by_first_[static_cast<unsigned char>(phrase.front())].push_back({phrase, bits});
        }
    }
    // Each phrase its own bit, by its index.
    template <std::size_t N> void add_each(const std::array<std::string_view, N>& phrases)
    {
        static_assert(N <= 64);
        for (std::size_t i = 0; i < N; ++i) {
            by_first_[static_cast<unsigned char>(phrases[i].front())].push_back({phrases[i], std::uint64_t{1} << i});
        }
    }

    // Phrases anywhere in the text.
    [[nodiscard]] std::uint64_t anywhere(std::string_view lowered) const { return scan(lowered, false); }
    // Phrases read as whole words: no ASCII letter or digit directly before, nor directly after
    // unless the phrase ends in a symbol ("a+", "security+").
    [[nodiscard]] std::uint64_t whole_words(std::string_view lowered) const { return scan(lowered, true); }

private:
    struct Entry
    {
        std::string_view phrase;
        std::uint64_t bits;
    };

    // Only the phrases filed under the byte at each position are compared. Overlapping and
    // repeated hits simply OR their bits together.
    [[nodiscard]] std::uint64_t scan(std::string_view text, bool whole) const
    {
        std::uint64_t found = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const std::vector<Entry>& entries = by_first_[static_cast<unsigned char>(text[at])];
            // In whole-word mode, a start right after a letter or digit is skipped before any
            // comparison.
            if (entries.empty() || (whole && at > 0 && is_alnum(text[at - 1]))) {
                continue;
            }
            for (const Entry& entry : entries) {
                if (text.compare(at, entry.phrase.size(), entry.phrase) != 0) {
                    continue;
                }
                const std::size_t end = at + entry.phrase.size();
                // Example: "excel" in "excellent" is refused because both its last character and
                // the next one are alphanumeric, while "a+" in "a+b" is accepted because "+" is
                // not.
                if (!whole || end >= text.size() || !is_alnum(text[end]) || !is_alnum(entry.phrase.back())) {
                    found |= entry.bits;
                }
            }
        }
        return found;
    }

    // One bucket per byte value, indexed as unsigned char so bytes above 0x7F never give a
    // negative index.
    std::array<std::vector<Entry>, 256> by_first_{};
};

// The values are distinct bits, so one chunk can carry several kinds at once.
enum ChunkKind : std::uint64_t
{
    responsibility_chunk = 1,
    required_chunk = 2,
    preferred_chunk = 4,
    deal_breaker_chunk = 8,
};

const PhraseTable& chunk_markers()
{
    // Built once on first use; a function-local static is initialized thread-safely.
    static const PhraseTable table = [] {
        PhraseTable t;
        t.add(ResponsibilityMarkers, responsibility_chunk);
        t.add(RequiredMarkers, required_chunk);
        t.add(PreferredMarkers, preferred_chunk);
        t.add(DealBreakerMarkers, deal_breaker_chunk);
        return t;
    }();
    return table;
}

const PhraseTable& tool_words()
{
    static const PhraseTable table = [] {
        PhraseTable t;
        t.add_each(ToolWords);
        return t;
    }();
    return table;
}

const PhraseTable& cert_words()
{
    static const PhraseTable table = [] {
        PhraseTable t;
        t.add(CertWords, 1);
        return t;
    }();
    return table;
}

// The chunks of one kind, in order, at most `limit`.
std::vector<std::string> chunks_of_kind(
    const std::vector<std::string>& chunks, const std::vector<std::uint64_t>& kinds, ChunkKind kind, std::size_t limit)
{
    std::vector<std::string> out;
    // kinds runs parallel to chunks; the loop stops as soon as limit chunks are taken.
    for (std::size_t i = 0; i < chunks.size() && out.size() < limit; ++i) {
        if (kinds[i] & kind) {
            out.push_back(chunks[i]);
        }
    }
    return out;
}

std::string_view strip_ends(std::string_view text)
{
    // Strips spaces, hyphens, asterisks and tabs from both ends; a string made only of these
    // becomes empty.
    constexpr std::string_view Strip = " -*\t";
    std::size_t begin = text.find_first_not_of(Strip);
    if (begin == std::string_view::npos) {
        return {};
    }
    std::size_t end = text.find_last_not_of(Strip);
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> chunks_of(std::string_view text)
{
    static const util::Regex bullet(R"(^(?:[-*\x{2022}]|\d+[.)])\s)");
    static const util::Regex sentence_end(R"((?<=[.!?])\s+)");
    std::vector<std::string_view> candidates;
    // When a bullet mark is found, the text after the first such mark becomes one more candidate
    // alongside the sentence pieces.
    if (auto found = bullet.find(text)) {
        candidates.push_back(std::string_view(text).substr(found->end()));
    }
    // The lookbehind splits only on the white space after ".", "!" or "?", so each piece keeps its
    // closing punctuation.
    for (std::string_view piece : sentence_end.split(text)) {
        candidates.push_back(piece);
    }
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (std::string_view candidate : candidates) {
        std::string_view trimmed = util::trim(candidate);
        std::size_t size = util::code_point_count(trimmed);
        // Length is counted in code points on the trimmed candidate, before strip_ends removes any
        // leading or trailing hyphens and asterisks.
        if (size < 24 || size > 260) {
            continue;
        }
        std::string chunk(strip_ends(trimmed));
        // Chunks are deduplicated by their case-folded, whitespace-normalized form, and the first
        // spelling seen is kept.
        if (seen.insert(util::casefold(text::normalize_whitespace(chunk))).second) {
            out.push_back(std::move(chunk));
        }
    }
    return out;
}

std::string tool_label(std::string_view word)
{
    // Every other word gets an upper-case first ASCII letter, so "power bi" becomes "Power Bi" and
    // "google sheets" becomes "Google Sheets".
    if (word == "sql") {
        return "SQL";
    }
    std::string out(word);
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        start = c == ' ';
    }
    return out;
}

// The most repeated runs of two and three words (stop words left out), at most 8, each seen twice
// or more. Words are numbered as they first appear, so a run is counted by its numbers.
bool is_word_start(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_word_part(char c)
{
    return is_word_start(c) || (c >= '0' && c <= '9') || c == '+' || c == '#' || c == '.' || c == '-';
}

// The words of lower-cased text: a letter and at least two more letters, digits or "+#.-".
std::vector<std::string_view> words_of(std::string_view lowered)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < lowered.size()) {
        if (!is_word_start(lowered[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < lowered.size() && is_word_part(lowered[end])) {
            ++end;
        }
        // A shorter run holds no word at any later start either.
        if (end - i >= 3) {
            out.push_back(lowered.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

struct TripleHash
{
    std::size_t operator()(const std::array<std::uint32_t, 3>& t) const
    {
        // Word numbers wider than 21 bits overlap in this mix, which only causes collisions; the
        // map still compares whole triples.
        return std::hash<std::uint64_t>{}((std::uint64_t{t[0]} << 42) ^ (std::uint64_t{t[1]} << 21) ^ t[2]);
    }
};

std::vector<std::string> key_phrases_of(const std::string& lowered)
{
    // Stop words are numbered in advance with a number no word gets, so one lookup tells both.
    constexpr std::uint32_t Stop = UINT32_MAX;
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(256);
    for (std::string_view w : PhraseStopWords) {
        numbers.emplace(w, Stop);
    }
    std::vector<std::string_view> spelled;
    std::vector<std::uint32_t> words;
    for (std::string_view w : words_of(lowered)) {
        // A new word gets the next number, spelled.size(), while a stop word finds its Stop entry
        // and is dropped. Runs therefore bridge the gap, so "manage the budget" yields the pair
        // "manage budget".
        auto [at, added] = numbers.try_emplace(w, static_cast<std::uint32_t>(spelled.size()));
        if (at->second == Stop) {
            continue;
        }
        if (added) {
            spelled.push_back(w);
        }
        words.push_back(at->second);
    }
    // Runs of 2 are counted before runs of 3, so equal counts keep that order of first appearance.
    struct Run
    {
        std::size_t first = 0; // index of its first word in `words`
        std::size_t length = 0;
        int count = 0;
    };
    std::vector<Run> runs;
    std::unordered_map<std::uint64_t, std::size_t> pair_index;
    std::unordered_map<std::array<std::uint32_t, 3>, std::size_t, TripleHash> triple_index;
    for (std::size_t i = 0; i + 2 <= words.size(); ++i) {
        // Two 32-bit word numbers pack into one 64-bit key without overlap.
        const std::uint64_t key = (std::uint64_t{words[i]} << 32) | words[i + 1];
        auto [at, added] = pair_index.try_emplace(key, runs.size());
        if (added) {
            runs.push_back({i, 2, 0});
        }
        // Overlapping occurrences each count, and each run records only where it first appeared.
        ++runs[at->second].count;
    }
    for (std::size_t i = 0; i + 3 <= words.size(); ++i) {
        auto [at, added] = triple_index.try_emplace({words[i], words[i + 1], words[i + 2]}, runs.size());
        if (added) {
            runs.push_back({i, 3, 0});
        }
        ++runs[at->second].count;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.count > b.count; });
    std::vector<std::string> out;
    // Because runs are sorted by count, the first run seen only once ends the list. For example,
    // with "data analysis" twice and everything else once, only "data analysis" is returned.
    for (std::size_t i = 0; i < runs.size() && i < 8 && runs[i].count > 1; ++i) {
        // The phrase is rebuilt from the words of the first occurrence through spelled, which
        // holds the text for each number.
        std::string phrase(spelled[words[runs[i].first]]);
        for (std::size_t k = 1; k < runs[i].length; ++k) {
            phrase += ' ';
            phrase += spelled[words[runs[i].first + k]];
        }
        out.push_back(std::move(phrase));
    }
    return out;
}

std::vector<std::string> text_list(const Json& record, const char* key)
{
    std::vector<std::string> out;
    auto found = record.find(key);
    if (found == record.end() || !found->is_array()) {
        return out;
    }
    for (const Json& item : *found) {
        // Non-string items are kept as their JSON text, so 5 becomes "5" and null becomes "null";
        // a missing key or a non-array gives an empty list.
        out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    }
    return out;
}

} // namespace

std::string normalize_description(std::string_view text)
{
    return html::strip_html(text);
}

std::string context_status(std::string_view description, const std::vector<std::string>& matched_keywords)
{
    return status_of_normalized(normalize_description(description), matched_keywords);
}

std::string status_of_normalized(std::string_view normalized, const std::vector<std::string>& matched_keywords)
{
    std::size_t size = util::code_point_count(normalized);
    // Thresholds are in code points of the stripped text: 600 or more is full, 80 to 599 is
    // partial. Below 80 the matched keywords decide, so 50 code points with one keyword gives
    // "title_keywords_only".
    if (size >= 600) {
        return "full";
    }
    if (size >= 80) {
        return "partial";
    }
    return matched_keywords.empty() ? "needs_paste" : "title_keywords_only";
}

DecodedContext empty_decode(std::string_view status)
{
    DecodedContext out;
    out.status = std::string(status);
    return out;
}

DecodedContext decode_description(std::string_view description, const std::vector<std::string>& matched_keywords)
{
    return decode_normalized(normalize_description(description), matched_keywords);
}

DecodedContext decode_normalized(std::string_view text, const std::vector<std::string>& matched_keywords)
{
    DecodedContext out = empty_decode(status_of_normalized(text, matched_keywords));
    // Empty text keeps only the status, which is then "needs_paste" or "title_keywords_only".
    if (text.empty()) {
        return out;
    }
    // The whole-text scans use this lower-cased copy, while chunks are cut from the original text
    // so they keep their case.
    std::string lowered = util::to_lower(text);
    std::vector<std::string> chunks = chunks_of(text);
    std::vector<std::uint64_t> kinds;
    std::vector<bool> names_cert;
    for (const std::string& chunk : chunks) {
        const std::string lowered_chunk = util::to_lower(chunk);
        kinds.push_back(chunk_markers().anywhere(lowered_chunk));
        names_cert.push_back(cert_words().whole_words(lowered_chunk) != 0);
    }

    out.responsibilities = chunks_of_kind(chunks, kinds, responsibility_chunk, 7);
    // When no chunk is marked as a responsibility, the first seven chunks stand in.
    if (out.responsibilities.empty()) {
        out.responsibilities.assign(
            chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(7, chunks.size())));
    }
    out.required_skills = chunks_of_kind(chunks, kinds, required_chunk, 7);
    out.preferred_skills = chunks_of_kind(chunks, kinds, preferred_chunk, 6);
    out.deal_breakers = chunks_of_kind(chunks, kinds, deal_breaker_chunk, 5);

    // Tool names are read as whole words: "excellent" is not Excel and "leverage" is not Lever.
    const std::uint64_t found_tools = tool_words().whole_words(lowered);
    std::vector<std::string_view> tools;
    for (std::size_t i = 0; i < ToolWords.size(); ++i) {
        if (found_tools & (std::uint64_t{1} << i)) {
            tools.push_back(ToolWords[i]);
        }
    }
    // Sorted alphabetically before the cap of eight, so which tools survive the cap does not
    // depend on their order in the text.
    std::sort(tools.begin(), tools.end());
    for (std::size_t i = 0; i < tools.size() && i < 8; ++i) {
        out.tools.push_back(tool_label(tools[i]));
    }

    for (std::size_t i = 0; i < chunks.size() && out.certs.size() < 6; ++i) {
        if (names_cert[i]) {
            out.certs.push_back(chunks[i]);
        }
    }

    // Needs lower-cased input; a year count such as "5+ years" or "3 yrs" is kept whole.
    static const util::Regex seniority(
        R"(\b(?:entry level|junior|associate|mid-level|mid level|senior|lead|principal|manager|director|vp|head of|\d+\+?\s*(?:years|yrs))\b)");
    for (const util::RegexMatch& m : seniority.find_all(lowered)) {
        std::string phrase(m.group());
        // The first five distinct terms in text order are kept; later matches are still read but
        // not added.
        if (out.seniority.size() < 5 &&
            std::find(out.seniority.begin(), out.seniority.end(), phrase) == out.seniority.end()) {
            out.seniority.push_back(std::move(phrase));
        }
    }
    out.key_phrases = key_phrases_of(lowered);
    return out;
}

std::string stored_json(const DecodedContext& d)
{
    // ordered_json writes the keys in this insertion order.
    Json out;
    out["responsibilities"] = d.responsibilities;
    out["required_skills"] = d.required_skills;
    out["preferred_skills"] = d.preferred_skills;
    out["tools"] = d.tools;
    out["certs"] = d.certs;
    out["seniority"] = d.seniority;
    out["key_phrases"] = d.key_phrases;
    out["deal_breakers"] = d.deal_breakers;
    out["status"] = d.status;
    return out.dump();
}

std::string decode_json(std::string_view description, const std::vector<std::string>& matched_keywords)
{
    return stored_json(decode_description(description, matched_keywords));
}

DecodedContext safe_decode(std::string_view raw, std::string_view status)
{
    // Blank, unparseable or non-object input yields an empty context that carries the caller's
    // status.
    if (util::trim(raw).empty()) {
        return empty_decode(status);
    }
    std::optional<Json> parsed = util::parse_ordered_json(raw);
    if (!parsed || !parsed->is_object()) {
        return empty_decode(status);
    }
    const Json& record = *parsed;
    DecodedContext out;
    out.responsibilities = text_list(record, "responsibilities");
    out.required_skills = text_list(record, "required_skills");
    out.preferred_skills = text_list(record, "preferred_skills");
    out.tools = text_list(record, "tools");
    out.certs = text_list(record, "certs");
    out.seniority = text_list(record, "seniority");
    out.key_phrases = text_list(record, "key_phrases");
    out.deal_breakers = text_list(record, "deal_breakers");
    auto stored = record.find("status");
    // A missing or null status takes the caller's status; a non-string or unknown one becomes
    // "needs_paste".
    if (stored == record.end() || stored->is_null()) {
        out.status = std::string(status);
    } else {
        std::string text = stored->is_string() ? stored->get<std::string>() : std::string();
        out.status = std::find(Statuses.begin(), Statuses.end(), text) != Statuses.end() ? text : "needs_paste";
    }
    return out;
}

ContextSummary summary(const DecodedContext& decoded)
{
    ContextSummary out;
    std::set<std::string> seen;
    // Required skills, tools, certificates, then preferred skills: earlier lists claim the five
    // places first, and an item equal to one already taken under case folding is skipped.
    for (const auto* list : {&decoded.required_skills, &decoded.tools, &decoded.certs, &decoded.preferred_skills}) {
        for (const std::string& item : *list) {
            if (out.top_skills.size() < 5 && seen.insert(util::casefold(item)).second) {
                out.top_skills.push_back(item);
            }
        }
    }
    if (!decoded.seniority.empty()) {
        // The first seniority term found in the text stands for the whole posting.
        out.seniority = decoded.seniority.front();
    }
    return out;
}

} // namespace huntloom::priorities
