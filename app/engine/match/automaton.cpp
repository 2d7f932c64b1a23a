/*
 * Builds the tables for the keyword automaton. It first builds a trie of the normalized keywords,
 * then fills in Aho-Corasick failure transitions breadth-first so every transition is defined. It
 * then adds dictionary links to shorter patterns and a packed table of pre-multiplied cursors,
 * each carrying a report bit. The steps depend on each other in order: the trie fixes the state
 * numbers, the breadth-first pass completes rows and sets dict_, report_ needs dict_, and the
 * packed delta_ needs report_. advance and report in the header read only these finished tables.
 */
#include "engine/match/automaton.h"

#include <deque>
#include <unordered_map>

namespace huntloom::match {

KeywordAutomaton::KeywordAutomaton(const std::vector<std::string>& keywords)
{
    // State 0 is the root. Trie edges first (-1 for none), completed into the full table below.
    std::vector<std::int32_t> table(AlphabetSize, -1);
    // out_ counts the states. Each new state appends one entry to out_, depth and after_space,
    // plus one row of -1 to table, so all of them stay in step.
    out_.assign(1, -1);
    std::vector<std::uint32_t> depth(1, 0);
    std::vector<bool> after_space(1, false);

    std::unordered_map<std::string, std::int32_t> patterns;
    pattern_of_.reserve(keywords.size());
    for (const auto& keyword : keywords) {
        const std::string text = normalize_for_match(keyword);
        if (text.empty()) {
            pattern_of_.push_back(-1);
            continue;
        }
        // Pattern numbers follow first appearance. Two keywords normalizing to the same text
        // followed by one normalizing to nothing give pattern_of_ {0, 0, -1} and a pattern_count
        // of 1.
        auto [it, added] = patterns.try_emplace(text, static_cast<std::int32_t>(patterns.size()));
        pattern_of_.push_back(it->second);
        // A repeated text is already in the trie, so only its pattern number is recorded.
        if (!added) {
            continue;
        }
        std::size_t state = 0;
        for (char c : text) {
            // The table is row-major, so a state's edge on a symbol sits at state * AlphabetSize +
            // symbol.
            const std::size_t slot = state * AlphabetSize + static_cast<std::size_t>(symbol_of(c));
            if (table[slot] < 0) {
                table[slot] = static_cast<std::int32_t>(out_.size());
                out_.push_back(-1);
                depth.push_back(depth[state] + 1);
                after_space.push_back(c == ' ');
                table.resize(table.size() + AlphabetSize, -1);
            }
            state = static_cast<std::size_t>(table[slot]);
        }
        // The state where the text ends records the pattern. The root never does, because empty
        // texts were skipped.
        out_[state] = it->second;
    }
    pattern_count_ = patterns.size();

    // Breadth-first: each state's failure state is shallower, so its row is already complete.
    const std::size_t states = out_.size();
    std::vector<std::int32_t> fail(states, 0);
    dict_.assign(states, 0);
    std::deque<std::int32_t> queue;
    // Missing root edges loop back to the root. The root's children keep the default failure state
    // 0 and start the breadth-first queue.
    for (std::size_t a = 0; a < AlphabetSize; ++a) {
        if (table[a] < 0) {
            table[a] = 0;
        } else {
            queue.push_back(table[a]);
        }
    }
    while (!queue.empty()) {
        const auto u = static_cast<std::size_t>(queue.front());
        queue.pop_front();
        const std::size_t row = u * AlphabetSize;
        const std::size_t fail_row = static_cast<std::size_t>(fail[u]) * AlphabetSize;
        for (std::size_t a = 0; a < AlphabetSize; ++a) {
            // The failure state is shallower than u and was dequeued earlier, so its row is
            // already complete. A missing edge copies that row's entry, and an existing child
            // takes it as its failure state.
            const std::int32_t via_fail = table[fail_row + a];
            std::int32_t& v = table[row + a];
            if (v < 0) {
                v = via_fail;
                continue;
            }
            const auto child = static_cast<std::size_t>(v);
            fail[child] = via_fail;
            // A child's dictionary link is its failure state when that state ends a pattern,
            // otherwise the failure state's own link. 0 ends the chain, since the root holds no
            // pattern.
            dict_[child] =
                out_[static_cast<std::size_t>(via_fail)] >= 0 ? via_fail : dict_[static_cast<std::size_t>(via_fail)];
            queue.push_back(v);
        }
    }

    report_.resize(states);
    for (std::size_t s = 0; s < states; ++s) {
        // This is where the report loop starts. With patterns "he" and "she", the state for "she"
        // reports itself, then follows dict_ to the state for "he", then stops at 0.
        report_[s] = out_[s] >= 0 ? static_cast<std::int32_t>(s) : dict_[s];
    }
    // A space after a space is not in any normalised text: ignoring it lets callers feed every
    // separator byte as a space.
    for (std::size_t s = 0; s < states; ++s) {
        // The self-loop replaces the failure transition, so a second space after a pattern's space
        // keeps the match in progress: "new  york" still finds "new york".
        if (after_space[s]) {
            table[s * AlphabetSize + SpaceSymbol] = static_cast<std::int32_t>(s);
        }
    }
    depth_ = std::move(depth);
    delta_.assign(states * Stride, 0);
    for (std::size_t s = 0; s < states; ++s) {
        for (std::size_t a = 0; a < AlphabetSize; ++a) {
            const auto next = static_cast<std::size_t>(table[s * AlphabetSize + a]);
            // Entries store next * Stride so advance only adds the symbol. The cursor lives in the
            // low 31 bits, leaving the top bit free for the report flag while states times Stride
            // stays below 2^31.
            delta_[s * Stride + a] = static_cast<std::uint32_t>(next * Stride) | (report_[next] != 0 ? ReportsBit : 0U);
        }
    }
}

} // namespace huntloom::match
