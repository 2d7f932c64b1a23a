/*
 * Builds the keyword lists a scan uses from the stored experience_level setting and the keywords
 * table, then copies the matcher's share of them into a MatcherSetup.
 */
#include "engine/match/scan_keywords.h"

#include "db/settings.h"
#include "engine/match/levels.h"

#include <nlohmann/json.hpp>

namespace huntloom::match {

ScanKeywords load_scan_keywords(db::Connection& conn)
{
    ScanKeywords out;
    const auto level = db::get_setting("experience_level", conn);
    // A missing or non-string setting counts as "any".
    out.experience_level = level.is_string() ? level.get<std::string>() : "any";

    const auto rows = db::query("SELECT text, kind, is_must_have FROM keywords ORDER BY id", {}, conn);
    for (const auto& row : rows) {
        const auto text = row["text"].text_or_null();
        const auto kind = row["kind"].text_or_null();
        // Rows with a null text or kind are skipped, and kinds other than "title" and
        // "description" fall through both branches.
        if (!text || !kind) {
            continue;
        }
        const bool must_have = row["is_must_have"].int_or_null().value_or(0) != 0;
        if (*kind == "title") {
            out.title_keywords.push_back(*text);
            if (must_have) {
                out.must_have_titles.push_back(*text);
            }
        } else if (*kind == "description") {
            out.description_keywords.push_back(*text);
            if (must_have) {
                out.must_have_desc.push_back(*text);
            }
        }
    }
    // Filtering runs after collection, so the must-have titles are cut by the same level as the
    // title list; description lists stay whole.
    out.title_keywords = filter_titles(out.title_keywords, out.experience_level);
    out.must_have_titles = filter_titles(out.must_have_titles, out.experience_level);
    return out;
}

MatcherSetup scan_matcher_setup(const ScanKeywords& keywords)
{
    MatcherSetup setup;
    setup.title_keywords = keywords.title_keywords;
    setup.must_have_titles = keywords.must_have_titles;
    setup.must_have_desc = keywords.must_have_desc;
    return setup;
}

} // namespace huntloom::match
