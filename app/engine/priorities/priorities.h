#pragma once

// The user's priorities: companies they follow, title phrases, keywords and one pay floor. They
// only order matches at read time and never change a stored score.

#include "db/database.h"
#include "util/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::priorities {

// What a priority is about; stored in priorities.kind by these names.
enum class PriorityKind
{
    company,
    title,
    keyword,
    pay
};

[[nodiscard]] std::string_view kind_name(PriorityKind kind);
// The kind a stored or requested name gives, or nullopt for any other text.
[[nodiscard]] std::optional<PriorityKind> parse_priority_kind(std::string_view name);

// Counts title, keyword and pay rows only; company rows are not capped.
inline constexpr int MaxPriorities = 30;
inline constexpr std::size_t MaxReasons = 3;

struct Priority
{
    std::int64_t id = 0;
    PriorityKind kind = PriorityKind::title;
    std::string value; // for a company row with a company: the company's current name
    std::optional<std::int64_t> company_id;
    std::optional<std::int64_t> pay_min;
    std::int64_t position = 0;
};

// Every priority in position, then id order.
[[nodiscard]] std::vector<Priority> list_priorities(db::Connection& conn);

// Validates, then in one transaction (a savepoint inside the caller's) returns an existing duplicate
// or inserts; the new or the already existing record. A refusal leaves nothing behind, also when an
// old pay floor was already removed. Refusals: `invalid` "empty", "too_short" or "too_broad";
// `conflict` "too_many"; `not_found` "not_found" for a company that does not exist. An insert that
// a concurrent add or a company's deletion makes fail on a key is tried again, and then sees the
// committed row as a duplicate, or the company as gone.
[[nodiscard]] Result<Priority> add_priority(
    PriorityKind kind,
    const std::optional<std::string>& value,
    std::optional<std::int64_t> company_id,
    std::optional<std::int64_t> pay_min,
    db::Connection& conn);

// Whether a row was deleted; a followed company loses its star first.
bool remove_priority(std::int64_t id, db::Connection& conn);

[[nodiscard]] std::optional<std::int64_t> pay_floor(db::Connection& conn);

// Mirrors a company's star: a star adds its company priority, removing the star deletes it.
void sync_from_favorite(std::int64_t company_id, bool favorite, db::Connection& conn);

struct CompanySuggestion
{
    std::int64_t id = 0;
    std::string name;
};

struct Suggestions
{
    std::vector<CompanySuggestion> companies; // at most 8
    std::vector<std::string> titles;          // at most 8
};

// Companies not yet followed and stored match titles whose text contains `q` (any case for plain
// letters; "%" and "_" match themselves).
[[nodiscard]] Suggestions suggest(std::string_view q, db::Connection& conn);

// `q` with the pattern characters of LIKE escaped by "\", wrapped in "%".
[[nodiscard]] std::string like_contains_pattern(std::string_view q);

} // namespace huntloom::priorities
