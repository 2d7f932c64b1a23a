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

    [[nodiscard]] std::int32_t step(std::int32_t state, int symbol) const
    {
        return delta_[static_cast<std::size_t>(state) * AlphabetSize + static_cast<std::size_t>(symbol)];
    }

    // Calls found(pattern) for every pattern that ends at this state.
    template <class Found> void report(std::int32_t state, Found&& found) const
    {
        for (std::int32_t s = report_[static_cast<std::size_t>(state)]; s != 0;
             s = dict_[static_cast<std::size_t>(s)]) {
            found(out_[static_cast<std::size_t>(s)]);
        }
    }
    [[nodiscard]] bool reports(std::int32_t state) const { return report_[static_cast<std::size_t>(state)] != 0; }

private:
    std::size_t pattern_count_ = 0;
    std::vector<std::int32_t> pattern_of_;
    std::vector<std::int32_t> delta_;  // states x AlphabetSize
    std::vector<std::int32_t> out_;    // pattern ending exactly at a state, or -1
    std::vector<std::int32_t> dict_;   // nearest proper suffix state with a pattern, or 0
    std::vector<std::int32_t> report_; // the state itself when it has a pattern, else dict_; 0 for none
};

} // namespace huntloom::match
