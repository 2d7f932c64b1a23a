/*
 * Counts how many stored match titles contain given keywords, by case-insensitive substring. A
 * TitleCorpus loads and folds the titles once. count, count_union and role_counts then scan that
 * list in memory, so a preview issues one query. count_for_keywords builds a throwaway corpus for
 * a single union.
 */
#include "engine/priorities/role_match_preview.h"

#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <algorithm>

namespace huntloom::priorities {
namespace {

// Keywords are whitespace-normalized and folded; titles are only folded.
std::string fold_keyword(const std::string& keyword)
{
    return util::casefold(text::normalize_whitespace(keyword));
}

} // namespace

TitleCorpus::TitleCorpus(db::Connection& conn)
{
    for (const db::Row& row : db::query("SELECT job_title FROM job_matches", {}, conn)) {
        titles_.push_back(util::casefold(row["job_title"].to_text()));
    }
}

std::int64_t TitleCorpus::count(const std::string& keyword) const
{
    std::string folded = fold_keyword(keyword);
    if (folded.empty()) {
        return 0;
    }
    std::int64_t found = 0;
    for (const std::string& title : titles_) {
        // Substring, not whole word: "java" also counts titles containing "javascript".
        found += title.find(folded) != std::string::npos ? 1 : 0;
    }
    return found;
}

std::int64_t TitleCorpus::count_union(const std::vector<std::string>& keywords) const
{
    std::vector<std::string> folded;
    for (const std::string& keyword : keywords) {
        if (std::string f = fold_keyword(keyword); !f.empty()) {
            folded.push_back(std::move(f));
        }
    }
    std::int64_t found = 0;
    // The break counts each title once even if several keywords occur in it. For example, "data"
    // and "engineer" against the title "data engineer" count 1.
    for (const std::string& title : titles_) {
        for (const std::string& keyword : folded) {
            if (title.find(keyword) != std::string::npos) {
                ++found;
                break;
            }
        }
    }
    return found;
}

std::int64_t count_for_keywords(const std::vector<std::string>& keywords, db::Connection& conn)
{
    return TitleCorpus(conn).count_union(keywords);
}

RoleCounts TitleCorpus::role_counts(const std::vector<std::string>& keywords) const
{
    RoleCounts out;
    for (const std::string& keyword : keywords) {
        // Duplicates are found by exact text, so "Go" and "go" are both listed, with equal counts.
        const bool listed = std::any_of(out.keyword_counts.begin(), out.keyword_counts.end(), [&](const auto& entry) {
            return entry.first == keyword;
        });
        if (!listed) {
            out.keyword_counts.emplace_back(keyword, count(keyword));
        }
    }
    // Duplicates in keywords do not change the union.
    out.match_count = count_union(keywords);
    return out;
}

} // namespace huntloom::priorities
