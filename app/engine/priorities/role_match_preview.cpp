#include "engine/priorities/role_match_preview.h"

#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

namespace huntloom::priorities {
namespace {

std::string fold_keyword(const std::string& keyword)
{
    return util::casefold(text::normalize_whitespace(keyword));
}

} // namespace

TitleCorpus::TitleCorpus(db::OptionalConnection conn)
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

std::int64_t count_for_keywords(const std::vector<std::string>& keywords, db::OptionalConnection conn)
{
    return TitleCorpus(conn).count_union(keywords);
}

void annotate(nlohmann::ordered_json& result, db::OptionalConnection conn)
{
    TitleCorpus corpus(conn);
    if (!result.is_object()) {
        return;
    }
    for (const char* tier : {"entry", "mid", "senior"}) {
        auto roles = result.find(tier);
        if (roles == result.end() || !roles->is_array()) {
            continue;
        }
        for (nlohmann::ordered_json& role : *roles) {
            if (!role.is_object()) {
                continue;
            }
            std::vector<std::string> keywords;
            if (auto list = role.find("keywords"); list != role.end() && list->is_array()) {
                for (const auto& k : *list) {
                    if (k.is_string()) {
                        keywords.push_back(k.get<std::string>());
                    }
                }
            }
            nlohmann::ordered_json counts = nlohmann::ordered_json::object();
            for (const std::string& keyword : keywords) {
                counts[keyword] = corpus.count(keyword);
            }
            role["keyword_counts"] = std::move(counts);
            role["match_count"] = corpus.count_union(keywords);
        }
    }
    result["corpus_size"] = static_cast<std::int64_t>(corpus.size());
}

} // namespace huntloom::priorities
