/*
 * Computes a Ratcliff/Obershelp similarity. The method finds the longest common block of the two
 * texts, then repeats on the parts left and right of it, summing block lengths. `Matcher` indexes
 * where each code point occurs in the second text once. `matched_characters` then works through a
 * stack of ranges. `similarity_ratio` converts both texts to UTF-32 first, so a multi-byte
 * character counts as one.
 */
#include "companies/similarity.h"

#include "util/unicode.h"

#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace huntloom::companies {

namespace {

class Matcher
{
public:
    Matcher(std::u32string a, std::u32string b)
        : a_(std::move(a))
        , b_(std::move(b))
    {
        // Positions are pushed in ascending order; `longest_match` relies on this to stop once j
        // reaches bhi.
        for (std::size_t j = 0; j < b_.size(); ++j) {
            b2j_[b_[j]].push_back(j);
        }
        // difflib's automatic junk rule: in a second text of 200 or more characters, characters
        // that make up more than 1% of it are not used to start matches.
        if (b_.size() >= 200) {
            // For a 250-character text the limit is 250 / 100 + 1 = 3. A character at 4 or more
            // positions is dropped from the index and can never be part of a match.
            std::size_t popular = b_.size() / 100 + 1;
            for (auto it = b2j_.begin(); it != b2j_.end();) {
                it = it->second.size() > popular ? b2j_.erase(it) : std::next(it);
            }
        }
    }

    std::size_t matched_characters() const
    {
        std::size_t total = 0;
        // Each entry is a pair of ranges (alo, ahi) in a and (blo, bhi) in b. Only the sum is
        // returned, so the stack's processing order does not change the result.
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> queue{{0, a_.size(), 0, b_.size()}};
        while (!queue.empty()) {
            auto [alo, ahi, blo, bhi] = queue.back();
            queue.pop_back();
            auto [i, j, k] = longest_match(alo, ahi, blo, bhi);
            if (k == 0) {
                continue;
            }
            total += k;
            // A side with an empty range on either text cannot match, so it is not pushed.
            if (alo < i && blo < j) {
                queue.emplace_back(alo, i, blo, j);
            }
            if (i + k < ahi && j + k < bhi) {
                queue.emplace_back(i + k, ahi, j + k, bhi);
            }
        }
        return total;
    }

private:
    // The longest common block; among equals the one starting earliest in a, then in b.
    std::tuple<std::size_t, std::size_t, std::size_t>
    longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const
    {
        // `lengths` maps j to the length of the match ending at a[i-1], b[j]. Example: a "abc", b
        // "xbc": at i=1, j=1 gives k=1; at i=2, j=2 extends it to k=2, so the result is (1, 1, 2).
        std::size_t best_i = alo, best_j = blo, best_k = 0;
        std::unordered_map<std::size_t, std::size_t> lengths;
        for (std::size_t i = alo; i < ahi; ++i) {
            std::unordered_map<std::size_t, std::size_t> next;
            auto found = b2j_.find(a_[i]);
            if (found != b2j_.end()) {
                for (std::size_t j : found->second) {
                    if (j < blo) {
                        continue;
                    }
                    if (j >= bhi) {
                        break;
                    }
                    auto prev = j > 0 ? lengths.find(j - 1) : lengths.end();
                    std::size_t k = (prev != lengths.end() ? prev->second : 0) + 1;
                    next[j] = k;
                    // A strict comparison keeps the earliest block among equal lengths.
                    if (k > best_k) {
                        best_i = i + 1 - k;
                        best_j = j + 1 - k;
                        best_k = k;
                    }
                }
            }
            lengths = std::move(next);
        }
        return {best_i, best_j, best_k};
    }

    std::u32string a_;
    std::u32string b_;
    std::map<char32_t, std::vector<std::size_t>> b2j_;
};

} // namespace

// Example: "abcd" against "abed" first matches "ab" (2), then "d" in the right-hand parts (1).
// That is 3 matched of 8 characters in all, so the ratio is 2 × 3 / 8 = 0.75.
double similarity_ratio(std::string_view a, std::string_view b)
{
    std::u32string left = util::to_utf32(a);
    std::u32string right = util::to_utf32(b);
    std::size_t length = left.size() + right.size();
    if (length == 0) {
        return 1.0;
    }
    std::size_t matched = Matcher(std::move(left), std::move(right)).matched_characters();
    return 2.0 * static_cast<double>(matched) / static_cast<double>(length);
}

} // namespace huntloom::companies
