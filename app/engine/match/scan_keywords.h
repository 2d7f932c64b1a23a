#pragma once

// The keyword lists a scan matches with, read from the keywords table and the experience level.

#include "db/database.h"
#include "engine/match/matcher.h"

#include <string>
#include <vector>

namespace huntloom::match {

struct ScanKeywords
{
    std::vector<std::string> title_keywords;       // cut to the experience level
    std::vector<std::string> description_keywords; // all of them
    std::vector<std::string> must_have_titles;     // cut to the experience level
    std::vector<std::string> must_have_desc;
    std::string experience_level; // as stored, "any" when unset
};

// Keywords in the order they were added (rows of kind "title" and "description"); when the level is
// not "any", the title keywords and the must-have titles keep only the titles that fit it.
[[nodiscard]] ScanKeywords load_scan_keywords(db::Connection& conn);

// What a scan matches with: postings match on their title alone (no description keywords, so no
// description points) and are scored with the must-have sets and no primary titles.
[[nodiscard]] MatcherSetup scan_matcher_setup(const ScanKeywords& keywords);

} // namespace huntloom::match
