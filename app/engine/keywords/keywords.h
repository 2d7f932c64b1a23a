#pragma once

// The pooled target keywords (title keywords decide whether a posting matches, description keywords
// describe skills), the experience-level setting, and seeding a role's keywords from its template.

#include "db/database.h"
#include "engine/keywords/level_filter.h"
#include "engine/keywords/templates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::keywords {

// Keyword list sizes shown to the user: the recommended range and the count at which to nudge.
struct KeywordLimit
{
    std::string_view recommended;
    int nudge_at;
};
struct Limits
{
    KeywordLimit title;
    KeywordLimit description;
};
inline constexpr Limits LIMITS{{"4–10", 12}, {"6–15", 20}};

// The stored experience level (any when unset or unknown).
[[nodiscard]] ExperienceLevel experience_level(db::Connection& conn);
void set_experience_level(ExperienceLevel level, db::Connection& conn);

enum class KeywordKind
{
    title,
    description
};

struct Keyword
{
    std::int64_t id = 0;
    std::string text;
    KeywordKind kind = KeywordKind::title;
    bool is_must_have = false;
    std::optional<std::int64_t> role_id;
    // Title keywords only: whether the experience level keeps it in the search.
    bool in_scope = true;
};

struct KeywordList
{
    std::vector<Keyword> title;       // by id
    std::vector<Keyword> description; // by id
    ExperienceLevel experience_level = ExperienceLevel::any;
};

// Every keyword of the two kinds, with the stored experience level.
[[nodiscard]] KeywordList list_keywords(db::Connection& conn);

struct AddedKeyword
{
    bool added = false;
    std::int64_t id = 0; // the new row, or the row that already held the keyword (0 for an empty text)
};
// Insert-or-ignore of one keyword (white space normalised). A role id naming no role stores the
// keyword without a role.
AddedKeyword
add_keyword(std::string_view text, KeywordKind kind, std::optional<std::int64_t> role_id, db::Connection& conn);
void set_must_have(std::int64_t keyword_id, bool must_have, db::Connection& conn);
void delete_keyword(std::int64_t keyword_id, db::Connection& conn);

// Inserts the template keywords of the role named `role_name` tagged with `role_id`, titles for the
// given level. Nothing when the name has no template. Returns the number of keywords added.
int seed_role_keywords(
    std::int64_t role_id,
    std::string_view role_name,
    ExperienceLevel level,
    db::Connection& conn,
    const TemplateLibrary& library);

enum class ResetMode
{
    suggestions, // only the keywords that came with a role
    full         // every keyword
};

// Deletes the keywords the mode names, then seeds every role again for the current level. One
// transaction.
void reset_keywords(ResetMode mode, db::Connection& conn, const TemplateLibrary& library);

} // namespace huntloom::keywords
