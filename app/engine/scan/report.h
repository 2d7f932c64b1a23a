#pragma once

// What a finished run records about itself (runs.report_json) and says to the user.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace huntloom::db {
class Connection;
}
namespace huntloom::location {
struct LocationSettings;
}

namespace huntloom::scan {

struct GeoTally;
struct TitleMatchTally;

// The companies whose postings could not be read in a run.
struct UnreadSources
{
    std::int64_t count = 0;
    std::int64_t of = 0;            // companies the run checked
    std::vector<std::string> names; // the first of them by company id, at most UnreadNamesKept
};

inline constexpr std::size_t UnreadNamesKept = 50;

struct ReportInputs
{
    const std::vector<std::string>& active_titles;
    const location::LocationSettings& location;
    std::int64_t effective_scope = 0;
    std::vector<std::string> active_packs; // names, by name
    std::int64_t playwright_fallbacks = 0;
    const GeoTally& geo;
    const TitleMatchTally& title_matches;
    const UnreadSources& unread;
};

// The report as stored in runs.report_json (a JSON text): `active_titles`, `location`, `effective_scope`, `active_packs`,
// `playwright_fallbacks`, `geo_status` and `evidence_sources`, then
//   `title_matches`: postings kept by title (a title match, or any posting of a search source) by
//     geography status, {`eligible`, `ineligible`, `unresolved`}: `ineligible` ones were outside the
//     user's places and never stored, `unresolved` ones had no usable location and wait undecided;
//   `unread_sources`: {`count`, `companies`}: how many companies' postings could not be read, and
//     the names of the first 50 of them by company id.
[[nodiscard]] std::string encode_report(const ReportInputs& inputs);

// Names of the active packs, by name.
[[nodiscard]] std::vector<std::string> active_pack_names(db::Connection& conn);

// The unread companies of a run that checked `checked` companies, with the names kept.
[[nodiscard]] UnreadSources
unread_sources(db::Connection& conn, const std::set<std::int64_t>& ids, std::int64_t checked);

// "Done — {count} new", or "All caught up — no new matches." when nothing new was found; when some
// sources could not be read it goes on to say how many and names the first three:
// "… 26 of 99 sources could not be read: Acme, Globex, Initech and 23 more."
[[nodiscard]] std::string done_message(std::int64_t new_count, const UnreadSources& unread = {});

// The live line while companies are being fetched: "Reading Acme…", "Reading Acme and Globex…",
// "Reading Acme, Globex and 3 more…".
[[nodiscard]] std::string reading_message(const std::vector<std::string>& names);

} // namespace huntloom::scan
