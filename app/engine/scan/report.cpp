/*
 * Builds a run's stored report and the messages shown to the user. encode_report writes the run's
 * inputs as one ordered JSON object. unread_sources counts the companies that could not be read
 * and keeps up to UnreadNamesKept of their names. done_message and reading_message phrase counts
 * and names through name_list.
 */
#include "engine/scan/report.h"

#include "db/database.h"
#include "engine/location/settings.h"
#include "engine/scan/checkpoint.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::scan {

namespace {

// "A", "A and B", "A, B and C", "A, B, C and 4 more": at most `shown` names, then the rest counted.
std::string name_list(const std::vector<std::string>& names, std::int64_t total, std::size_t shown)
{
    const std::size_t listed = std::min(names.size(), shown);
    // more is taken from total rather than names.size(), so unread companies that were not named
    // are still counted.
    const std::int64_t more = total - static_cast<std::int64_t>(listed);
    std::string text;
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) {
            // " and " joins only the last listed name, and only when nothing follows it. Example:
            // names A, B, C, D with total 26 and shown 3 gives listed 3 and more 23, so the text
            // is "A, B, C and 23 more".
            text += (i + 1 == listed && more <= 0) ? " and " : ", ";
        }
        text += names[i];
    }
    if (more > 0) {
        // When no name is listed the text is only the count, for example "5 companies".
        text += listed > 0 ? fmt::format(" and {} more", more) : fmt::format("{} companies", more);
    }
    return text;
}

} // namespace

std::string encode_report(const ReportInputs& inputs)
{
    // ordered_json keeps the keys in the dumped text in insertion order.
    nlohmann::ordered_json report;
    report["active_titles"] = inputs.active_titles;
    report["location"] = location::to_json(inputs.location);
    report["effective_scope"] = inputs.effective_scope;
    report["active_packs"] = inputs.active_packs;
    report["playwright_fallbacks"] = inputs.playwright_fallbacks;
    report["geo_status"] = inputs.geo.counts_json();
    report["evidence_sources"] = inputs.geo.evidence_sources;
    report["title_matches"] = inputs.title_matches.to_json();
    report["unread_sources"] = {{"count", inputs.unread.count}, {"companies", inputs.unread.names}};
    return report.dump();
}

std::vector<std::string> active_pack_names(db::Connection& conn)
{
    std::vector<std::string> names;
    for (const db::Row& row : db::query("SELECT name FROM packs WHERE active = 1 ORDER BY name", {}, conn)) {
        names.push_back(row["name"].to_text());
    }
    return names;
}

UnreadSources unread_sources(db::Connection& conn, const std::set<std::int64_t>& ids, std::int64_t checked)
{
    UnreadSources unread;
    unread.count = static_cast<std::int64_t>(ids.size());
    unread.of = checked;
    for (std::int64_t id : ids) {
        // Stops at UnreadNamesKept names; ids is a std::set, so the names come in ascending id
        // order.
        if (unread.names.size() >= UnreadNamesKept) {
            break;
        }
        // A company deleted since its fetch is still counted, just not named.
        if (auto row = db::query_one("SELECT name FROM companies WHERE id = ?", {id}, conn)) {
            unread.names.push_back(row->at(0).to_text());
        }
    }
    return unread;
}

std::string done_message(std::int64_t new_count, const UnreadSources& unread)
{
    std::string message =
        new_count > 0 ? fmt::format("Done — {} new", new_count) : std::string("All caught up — no new matches.");
    // With no unread sources the message is just its first part.
    if (unread.count <= 0) {
        return message;
    }
    // The total shown is at least the unread count, so the text never reads "5 of 3". Example: new
    // 4 with X and Y unread of 10 gives "Done — 4 new. 2 of 10 sources could not be read: X and
    // Y."; with new 0 the join is a space, because the first part already ends with a period.
    return fmt::format(
        "{}{}{} of {} sources could not be read: {}.",
        message,
        new_count > 0 ? ". " : " ",
        unread.count,
        std::max(unread.of, unread.count),
        name_list(unread.names, unread.count, 3));
}

std::string reading_message(const std::vector<std::string>& names)
{
    // Shows at most two names, and total is the vector size, so "and N more" counts the rest.
    return fmt::format("Reading {}…", name_list(names, static_cast<std::int64_t>(names.size()), 2));
}

} // namespace huntloom::scan
