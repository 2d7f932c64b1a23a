#include "engine/match/automaton.h"

#include <deque>
#include <unordered_map>

namespace huntloom::match {

KeywordAutomaton::KeywordAutomaton(const std::vector<std::string>& keywords)
{
    // State 0 is the root. Trie edges first (-1 for none), completed into the full table below.
    delta_.assign(AlphabetSize, -1);
    out_.assign(1, -1);

    std::unordered_map<std::string, std::int32_t> patterns;
    pattern_of_.reserve(keywords.size());
    for (const auto& keyword : keywords) {
        const std::string text = normalize_for_match(keyword);
        if (text.empty()) {
            pattern_of_.push_back(-1);
            continue;
        }
        auto [it, added] = patterns.try_emplace(text, static_cast<std::int32_t>(patterns.size()));
        pattern_of_.push_back(it->second);
        if (!added) {
            continue;
        }
        std::int32_t state = 0;
        for (char c : text) {
            const std::size_t slot = static_cast<std::size_t>(state) * AlphabetSize + symbol_of(c);
            if (delta_[slot] < 0) {
                delta_[slot] = static_cast<std::int32_t>(out_.size());
                out_.push_back(-1);
                delta_.resize(delta_.size() + AlphabetSize, -1);
            }
            state = delta_[slot];
        }
        out_[static_cast<std::size_t>(state)] = it->second;
    }
    pattern_count_ = patterns.size();

    const std::size_t states = out_.size();
    std::vector<std::int32_t> fail(states, 0);
    dict_.assign(states, 0);
    std::deque<std::int32_t> queue;
    for (int a = 0; a < AlphabetSize; ++a) {
        std::int32_t& next = delta_[static_cast<std::size_t>(a)];
        if (next < 0) {
            next = 0;
        } else {
            queue.push_back(next);
        }
    }
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        const std::size_t row = static_cast<std::size_t>(u) * AlphabetSize;
        const std::size_t fail_row = static_cast<std::size_t>(fail[static_cast<std::size_t>(u)]) * AlphabetSize;
        for (int a = 0; a < AlphabetSize; ++a) {
            std::int32_t& v = delta_[row + static_cast<std::size_t>(a)];
            if (v < 0) {
                v = delta_[fail_row + static_cast<std::size_t>(a)];
                continue;
            }
            const std::int32_t f = delta_[fail_row + static_cast<std::size_t>(a)];
            fail[static_cast<std::size_t>(v)] = f;
            dict_[static_cast<std::size_t>(v)] =
                out_[static_cast<std::size_t>(f)] >= 0 ? f : dict_[static_cast<std::size_t>(f)];
            queue.push_back(v);
        }
    }

    report_.resize(states);
    for (std::size_t s = 0; s < states; ++s) {
        report_[s] = out_[s] >= 0 ? static_cast<std::int32_t>(s) : dict_[s];
    }
}

} // namespace huntloom::match
