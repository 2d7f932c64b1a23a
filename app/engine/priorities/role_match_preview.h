#pragma once

// How many already stored jobs a proposed title keyword would surface (the role finder shows it).

#include "db/database.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace huntloom::priorities {

// How many stored jobs a role's title keywords surface: per keyword (in the role's order, each text
// once) and together.
struct RoleCounts
{
    std::vector<std::pair<std::string, std::int64_t>> keyword_counts;
    std::int64_t match_count = 0;
};

// The stored match titles, case-folded, read once per preview.
class TitleCorpus
{
public:
    explicit TitleCorpus(db::Connection& conn);
    explicit TitleCorpus(std::vector<std::string> folded_titles)
        : titles_(std::move(folded_titles))
    {}

    [[nodiscard]] std::size_t size() const { return titles_.size(); }
    // Matches whose title contains the keyword (white space normalized, case-folded); none for an empty one.
    [[nodiscard]] std::int64_t count(const std::string& keyword) const;
    // The size of the union of the keywords' matches.
    [[nodiscard]] std::int64_t count_union(const std::vector<std::string>& keywords) const;
    [[nodiscard]] RoleCounts role_counts(const std::vector<std::string>& keywords) const;

private:
    std::vector<std::string> titles_;
};

[[nodiscard]] std::int64_t count_for_keywords(const std::vector<std::string>& keywords, db::Connection& conn);

} // namespace huntloom::priorities
