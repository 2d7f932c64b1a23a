#pragma once

// Storing one company's postings: each posting is classified for location, matched to the row it
// already has (by canonical address and title) and then updated in place, restamped or upserted,
// so a job seen again never becomes a second row. The company's stored rows are read once, with
// what they hold; every posting after that costs no query beyond its own writes, and a job seen
// again unchanged writes only the moment it was seen.

#include "db/statement.h"
#include "engine/ats/posting.h"
#include "engine/match/matcher.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::location {
class GeoContext;
}

namespace huntloom::scan {

struct GeoTally;
struct TitleMatchTally;
struct PostingSignal;

inline constexpr double StrongMatchScore = 6.0;

// The statements storing runs. The storing benchmark replays what a store ran through these same
// texts, without the work around them, as the reference for what the writes alone cost.
enum class StoreStatement
{
    snapshot,         // a company's stored rows and their job contexts
    update,           // a stored row the posting changed
    seen,             // a stored row seen again unchanged
    upsert,           // a posting without a stored row (or one the snapshot did not know)
    restamp,          // a stored row whose place is no longer eligible
    stored_context,   // a job context the snapshot did not read
    context,          // a new or changed description
    context_if_empty, // a posting without a description, over a row that has none either
};
[[nodiscard]] std::string_view store_sql(StoreStatement statement);

// One statement run while storing, with its values in the order of the statement's parameters.
struct StatementRun
{
    StoreStatement statement;
    db::Params values;
};

struct StoreCounts
{
    std::int64_t new_count = 0;    // eligible rows seen for the first time
    std::int64_t strong_count = 0; // of those, scoring at least 6
    std::int64_t jobs = 0;         // postings stored or refreshed
};

// What storing needs besides the postings: which company, and how its postings are treated.
struct StoreTarget
{
    std::int64_t company_id = 0;
    std::string ats_source;     // as stored on the company, for posting signals
    bool search_source = false; // search results are kept even without a title match
};

class PostingStore
{
public:
    // Statements are prepared here and reused for every company of the run.
    PostingStore(
        db::Connection& conn,
        const match::PostingMatcher& matcher,
        const location::GeoContext& geo,
        std::int64_t run_id);

    // Inside the caller's transaction. Counts accumulate in `counts` as postings are stored, so a
    // failure part-way leaves the counts of what was written. Every posting is counted in `tally`
    // by geography; the ones kept by title (a title match, or any posting of a search source) also
    // in `titles`, so the run can say how many of them the location rules set aside.
    void store(
        const StoreTarget& target,
        const std::vector<ats::Posting>& postings,
        GeoTally& tally,
        TitleMatchTally& titles,
        std::vector<PostingSignal>* signals,
        StoreCounts& counts);

    // Every statement run from now on is appended to `log` (none: stop). For the benchmark's replay.
    void record_to(std::vector<StatementRun>* log) { log_ = log; }

private:
    struct StoredRow
    {
        std::int64_t id = 0;
        std::string title;
        std::string url;
        std::string folded; // title with white space collapsed and case folded
        // The row's values as the update writes them (empty when not known), so that a posting that
        // changes none of them only marks the row seen.
        db::Params columns;
        // The stored job context's text and status; no text when there is no row or it holds NULL.
        std::optional<std::string> description;
        std::string context_status;
        bool context_known = false; // the two above were read (or written) in this run
    };
    using Group = std::vector<StoredRow>;

    [[nodiscard]] std::map<std::string, Group> snapshot(std::int64_t company_id);
    // The job context of a stored match, from the posting's plain-text description; nothing is
    // written when the stored one has the same text and status.
    void write_context(
        StoredRow& row, bool seen_before, std::string_view raw_description, const std::vector<std::string>& keywords);
    [[nodiscard]] static StoredRow* find_target(Group& group, const ats::Posting& posting, const std::string& folded);
    void note(StoreStatement statement, db::Params values);
    void note(StoreStatement statement, std::initializer_list<db::Named> values);

    db::Connection& conn_;
    const match::PostingMatcher& matcher_;
    const location::GeoContext& geo_;
    std::int64_t run_id_;
    match::MatchHits hits_; // reused between postings
    std::vector<StatementRun>* log_ = nullptr;
    db::Statement snapshot_;
    db::Statement update_;
    db::Statement seen_;
    db::Statement upsert_;
    db::Statement restamp_;
    db::Statement context_;
    db::Statement context_if_empty_;
    db::Statement stored_context_;
};

// Readies the scan's connection for storing: write-ahead logging, so readers never block the
// writer, and commits that reach the disk at each WAL checkpoint instead of each company. A process
// killed mid-scan loses nothing committed; a power cut may undo the last companies, whose
// checkpoint rows go with them, so the next scan simply fetches them again.
void prepare_for_storing(db::Connection& conn);

// The key postings are grouped by: the canonical address, or the raw address marked as its own
// group when it cannot be canonicalised.
[[nodiscard]] std::string group_key(std::string_view url);

} // namespace huntloom::scan
