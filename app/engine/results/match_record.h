#pragma once

// The one record of a stored job match: the results list, the export and the batch preview all
// build it here, so every field is always present. Fields are named as the keys of its answer.

#include "db/database.h"
#include "engine/priorities/job_context.h"
#include "engine/priorities/ordering.h"
#include "engine/results/ghost.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace huntloom::results {

struct KeywordInfo
{
    bool is_title = false;
    bool is_must_have = false;
};

// What every record of one request needs, read once per request rather than per row.
struct RecordContext
{
    std::vector<std::string> must_haves;                   // texts of must-have keywords, ordered by text
    std::string resume_text;                               // the default résumé, lower-cased; empty without one
    std::unordered_map<std::string, KeywordInfo> keywords; // by case-folded text
    bool armed = false;                                    // location scoping is armed
    std::chrono::system_clock::time_point now;
    GhostScores ghost;
};

[[nodiscard]] RecordContext load_record_context(db::Connection& conn, std::chrono::system_clock::time_point now);

// The columns build_match reads, for `SELECT <columns> FROM job_matches m JOIN companies c ...
// LEFT JOIN job_contexts jc ...`.
[[nodiscard]] std::string_view record_columns();

// "$120k", "$120k–$160k" or "" (a bound of 0 counts as not published).
[[nodiscard]] std::string salary_label(std::optional<std::int64_t> low, std::optional<std::int64_t> high);

// The score band a match is shown in.
enum class MatchGroup
{
    best,
    strong,
    review,
    long_shot // "long"
};

[[nodiscard]] MatchGroup group_of(double score);
// "best", "strong", "review" or "long".
[[nodiscard]] std::string_view group_name(MatchGroup group);
[[nodiscard]] std::string_view context_label(std::string_view status);
[[nodiscard]] bool is_thin_context(std::string_view status);
// A score rounded to 2 decimals, halves of the last place to even as decimal arithmetic would.
[[nodiscard]] double round2(double value);

// The stored keyword list; anything that is not a JSON list of text gives an empty list, and
// elements that are not text are dropped.
[[nodiscard]] std::vector<std::string> decode_keywords(const db::Value& stored);
[[nodiscard]] std::vector<std::string> decode_keywords(std::string_view stored);

// The context status of a row: the stored one, or the one an empty description and the matched
// keywords give when nothing is stored.
[[nodiscard]] std::string effective_context_status(const db::Value& stored, const std::vector<std::string>& keywords);

struct Freshness
{
    std::string label;
    std::string reason;

    friend bool operator==(const Freshness&, const Freshness&) = default;
};

// The detail tab a suggested next step opens.
enum class ActionTab
{
    review,
    cover,
    tailor
};

[[nodiscard]] std::string_view tab_name(ActionTab tab);

struct BestAction
{
    std::string label;
    ActionTab tab = ActionTab::review;

    friend bool operator==(const BestAction&, const BestAction&) = default;
};

struct ScorePart
{
    std::string label;
    double pts = 0.0;

    friend bool operator==(const ScorePart&, const ScorePart&) = default;
};

// The Match Signal panel: why the match is strong, what it lacks and what to do next.
struct MatchSignal
{
    std::vector<std::string> strong_because;
    std::vector<std::string> missing;
    std::vector<std::string> resume_proof;
    std::string context_status;
    std::string context_label;
    std::vector<std::string> caveats;
    BestAction best_action;
    std::vector<ScorePart> score_parts;

    friend bool operator==(const MatchSignal&, const MatchSignal&) = default;
};

struct MatchRecord
{
    std::int64_t id = 0;
    std::string job_title;
    std::optional<std::string> company;
    std::optional<std::string> location;
    std::optional<std::string> url;
    std::optional<std::string> match_type;
    std::optional<std::int64_t> company_id;
    bool favorite = false;
    // Shown only for a decided match once location scoping is armed.
    std::optional<std::string> geo_status;
    std::optional<std::string> location_badge;
    double score = 0.0; // rounded to 2 decimals
    int stars = 1;
    MatchGroup group = MatchGroup::long_shot;
    std::vector<std::string> matched_keywords;
    bool is_new = false;
    std::optional<std::string> first_seen;
    std::optional<std::string> last_seen;
    std::optional<std::int64_t> seen_count; // a stored text reads as none
    Freshness freshness;
    std::optional<std::string> pipeline_status;
    std::optional<std::string> track_status;
    bool viewed = false;
    bool is_weak = false;
    std::optional<std::int64_t> salary_min;
    std::optional<std::int64_t> salary_max;
    std::string salary;
    std::string context_status;
    std::string context_label;
    priorities::ContextSummary context_summary;
    MatchSignal match_signal;
    // Set when the record was ordered by the user's priorities (the list), not for the export.
    std::optional<int> priority_rank;
    std::vector<priorities::Reason> reasons;

    friend bool operator==(const MatchRecord&, const MatchRecord&) = default;
};

// The match record of one joined row (columns of record_columns()).
[[nodiscard]] MatchRecord build_match(const db::Row& row, const RecordContext& context);

// The records of these joined rows, with one ghost lookup for all their addresses.
[[nodiscard]] std::vector<MatchRecord>
build_matches(db::Connection& conn, const db::Rows& rows, std::chrono::system_clock::time_point now);

// The Match Signal panel's score breakdown: one part per known matched keyword, then the rest.
[[nodiscard]] std::vector<ScorePart>
score_parts(double rounded_score, const std::vector<std::string>& matched, const RecordContext& context);

// The records in display order by the user's priorities, each with its rank and reasons.
[[nodiscard]] std::vector<MatchRecord>
order_records(std::vector<MatchRecord> records, const std::vector<priorities::Priority>& priorities);

// The full records of these matches, in the order of `ids` (ids not stored are left out).
[[nodiscard]] std::vector<MatchRecord>
records_by_id(db::Connection& conn, const std::vector<std::int64_t>& ids, std::chrono::system_clock::time_point now);

} // namespace huntloom::results
