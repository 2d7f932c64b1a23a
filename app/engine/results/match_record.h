#pragma once

// The one JSON shape of a stored job match: the results list, the export and the batch preview all
// build it here, so every field is always present and the export can read its columns by name.

#include "db/database.h"
#include "engine/results/ghost.h"

#include <nlohmann/json_fwd.hpp>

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

// The columns serialize_match reads, for `SELECT <columns> FROM job_matches m JOIN companies c ...
// LEFT JOIN job_contexts jc ...`.
[[nodiscard]] std::string_view record_columns();

// "$120k", "$120k–$160k" or "" (a bound of 0 counts as not published).
[[nodiscard]] std::string salary_label(std::optional<std::int64_t> low, std::optional<std::int64_t> high);
// "best", "strong", "review" or "long".
[[nodiscard]] std::string_view group_of(double score);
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

// The match record of one joined row (columns of record_columns()).
[[nodiscard]] nlohmann::ordered_json serialize_match(const db::Row& row, const RecordContext& context);

// The Match Signal panel's score breakdown: one part per known matched keyword, then the rest.
[[nodiscard]] nlohmann::ordered_json
score_parts(double rounded_score, const std::vector<std::string>& matched, const RecordContext& context);

} // namespace huntloom::results
