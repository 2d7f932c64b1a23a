#pragma once

// The small per-row facts the ranked list needs for every candidate match, read once through
// one db::Statement into one compact snapshot: every match that passes the eligibility gate,
// already in the list's display order (priority rank, score as shown, newest first seen, id).
//
// A request then filters and counts over the snapshot in one pass and reads full rows only for the
// page it shows. The filters of the base query are applied here exactly as SQL applies them (LIKE
// semantics, SQLite's comparison of mixed types), so the answer is the one the SQL filters give.

#include "db/database.h"
#include "engine/priorities/priorities.h"
#include "engine/results/list_query.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::results {

enum class Decision : std::uint8_t
{
    none, // NULL
    empty,
    interested,
    applied,
    rejected,
    other
};

enum class ContextKind : std::uint8_t
{
    full,
    partial,
    title_keywords_only,
    needs_paste,
    other
};

// How a stored value compares in SQL: the storage class decides before the value does.
enum class StorageClass : std::uint8_t
{
    null,
    integer,
    real,
    text // text and blobs: greater than every number
};

// A text column as LIKE reads it, in the snapshot's text arena: NULL, or the bytes up to the first
// NUL, with ASCII letters in lower case (the arena keeps a terminating NUL after each).
struct TextRef
{
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool is_null = true;
    bool valid_utf8 = true;
};

struct LightRow
{
    std::int64_t id = 0;
    double score = 0.0;   // as stored (NULL reads 0)
    double rounded = 0.0; // to 2 decimals, as the record shows it
    std::optional<std::int64_t> seen_key;
    std::optional<std::int64_t> salary_min; // as the record shows it (a real is truncated)
    std::optional<std::int64_t> salary_max;
    double salary_min_real = 0.0; // the stored value when it is a real
    std::uint32_t company = 0;    // index into LightSnapshot::companies
    TextRef job_title;
    TextRef location;
    Decision decision = Decision::none;
    StorageClass salary_min_class = StorageClass::null;
    ContextKind context = ContextKind::other;
    bool is_new = false;     // is_new is set (the record's flag)
    bool is_new_one = false; // is_new = 1 holds in SQL
    int priority_rank = 0;
};

struct LightSnapshot
{
    bool armed = false; // the eligibility gate was applied
    std::vector<priorities::Priority> priorities;
    std::vector<LightRow> rows; // in display order
    std::vector<TextRef> companies;
    std::string text; // arena of every TextRef
};

// Every match that passes the eligibility gate, as `conn` sees the database now. `size_hint`, the
// number of rows expected (an earlier snapshot's), lets the storage be taken at once.
[[nodiscard]] LightSnapshot read_light_snapshot(db::Connection& conn, std::size_t size_hint = 0);

// `text LIKE '%' || needle || '%'` as SQLite evaluates it (ASCII case folded, `%` and `_` in the
// needle still wildcards). Built once per request, then tested against many rows.
class ContainsTest
{
public:
    explicit ContainsTest(std::string_view needle);
    [[nodiscard]] bool matches(const LightSnapshot& snapshot, const TextRef& text) const;

private:
    std::string pattern_; // the LIKE pattern, NUL-terminated for db::like
    std::string folded_;  // the needle in ASCII lower case, for plain substring search
    bool plain_ = false;  // no wildcard, no NUL, valid UTF-8: a substring search gives the same answer
};

// salary_min >= floor, as SQL compares the stored value with an integer (NULL never passes).
[[nodiscard]] bool salary_min_at_least(const LightRow& row, std::int64_t floor);

// The stored track_status as it reads in a token's keep rule.
[[nodiscard]] std::optional<std::string_view> decision_text(Decision decision);

// The ordering key of a stored first_seen text, the same key the priority order compares.
[[nodiscard]] std::optional<std::int64_t> seen_key(std::string_view text);

[[nodiscard]] std::optional<ContextKind> context_kind(std::string_view status);

} // namespace huntloom::results
