#pragma once

// The user's roles (job families such as a data analyst or a nurse): adding, renaming, the primary
// role, removing, and importing lists of roles from text or CSV.

#include "db/database.h"
#include "engine/keywords/templates.h"
#include "util/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::keywords {

struct Role
{
    std::int64_t id = 0;
    std::optional<std::string> category;
    std::string name;
    std::optional<std::string> soc_code;
    bool is_primary = false;
    std::optional<std::string> origin;
    std::optional<std::string> proven_at;
};

// Every role, in id order.
[[nodiscard]] std::vector<Role> list_roles(db::Connection& conn);

// The new role's id, or nullopt for a name that is empty after white-space clean-up. Category and
// code come from the arguments, else from the role's template. Primary when no role is. One
// transaction, seeding included.
std::optional<std::int64_t> add_role(
    std::string_view name,
    std::optional<std::string> category,
    std::optional<std::string> soc_code,
    bool load_keywords,
    db::Connection& conn,
    const TemplateLibrary& library);

// Changes only the name; false for an empty name or an unknown role.
bool rename_role(std::int64_t role_id, std::string_view name, db::Connection& conn);
// Clears every primary flag, then sets the given role's (an unknown id leaves none primary).
void set_primary_role(std::int64_t role_id, db::Connection& conn);
// Deletes the role and its keywords; the oldest remaining role becomes primary when it was.
void remove_role(std::int64_t role_id, db::Connection& conn);

struct ParsedRole
{
    std::string name;
    std::vector<std::string> title_keywords;
    std::vector<std::string> description_keywords;
};

// "name", "name: titles" or "name: titles | descriptions", one role per line.
[[nodiscard]] std::vector<ParsedRole> parse_roles_text(std::string_view text);
// A sheet of role, titles and descriptions, with or without a header row.
[[nodiscard]] std::vector<ParsedRole> parse_roles_csv(std::string_view text);

struct ImportedRoles
{
    int count = 0; // roles newly created
    std::string message;
};
// Format "csv" or anything else as text. One transaction. Refused ("no_roles") when the text holds
// no role, and then nothing is written.
[[nodiscard]] Result<ImportedRoles>
import_roles(std::string_view text, std::string_view format, db::Connection& conn, const TemplateLibrary& library);

} // namespace huntloom::keywords
