#pragma once

// A multi-keyword substring finder over the normalised alphabet (fold.h): an Aho-Corasick automaton
// with a complete transition table, so each text character costs one table read whatever the
// number of keywords. Built once per keyword list; immutable and shareable between threads.

#include "engine/match/fold.h"

#include <cstdint>
#include <string>
#include <vector>

namespace huntloom::match {

class KeywordAutomaton
{
public:
    // Keywords whose normalised form is empty are never found. Keywords that normalise to the same
    // text share one pattern.
    explicit KeywordAutomaton(const std::vector<std::string>& keywords);

    // Number of distinct non-empty patterns.
    [[nodiscard]] std::size_t pattern_count() const { return pattern_count_; }
    // The pattern of each keyword, by keyword index; -1 when the keyword can never be found.
    [[nodiscard]] const std::vector<std::int32_t>& pattern_of() const { return pattern_of_; }

    // A position in the automaton: where the current state's row starts in the table. 0 is the start.
    using Cursor = std::uint32_t;

    // Moves by one symbol; true when some pattern ends at the new state (see report).
    [[nodiscard]] bool advance(Cursor& cursor, int symbol) const
    {
        const std::uint32_t entry = delta_[cursor + static_cast<std::uint32_t>(symbol)];
        cursor = entry & ~ReportsBit;
        return (entry & ReportsBit) != 0;
    }

    // Calls found(pattern) for every pattern that ends at the cursor's state.
    template <class Found> void report(Cursor cursor, Found&& found) const
    {
        for (std::int32_t s = report_[cursor / Stride]; s != 0; s = dict_[static_cast<std::size_t>(s)]) {
            found(out_[static_cast<std::size_t>(s)]);
        }
    }

    // Length of the pattern prefix the cursor's state stands for.
    [[nodiscard]] std::uint32_t depth(Cursor cursor) const { return depth_[cursor / Stride]; }

private:
    // A cursor is a state number times Stride, so a step is one read at cursor + symbol; the top bit
    // of an entry says that the target state reports a pattern. Rows are not padded: the smaller
    // table stays in the first-level cache.
    static constexpr std::uint32_t Stride = AlphabetSize;
    static constexpr std::uint32_t ReportsBit = 0x80000000U;

    std::size_t pattern_count_ = 0;
    std::vector<std::int32_t> pattern_of_;
    std::vector<std::uint32_t> delta_; // states x Stride: the next state's cursor, with ReportsBit
    std::vector<std::int32_t> out_;    // pattern ending exactly at a state, or -1
    std::vector<std::int32_t> dict_;   // nearest proper suffix state with a pattern, or 0
    std::vector<std::uint32_t> depth_; // per state
    std::vector<std::int32_t> report_; // the state itself when it has a pattern, else dict_; 0 for none
};

} // namespace huntloom::match
