#pragma once

// The read-only library of role templates (role_templates.json in the resources folder): for each
// known role its category, occupation code, title keywords (with curated lists per experience
// level) and description keywords. The caller reads it once and passes it in; a missing or
// unreadable file is an empty library.

#include "db/database.h"
#include "engine/keywords/level_filter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::keywords {

struct RoleLevels
{
    std::vector<std::string> entry;
    std::vector<std::string> mid;
    std::vector<std::string> senior;
};

struct TemplateRole
{
    std::string name;
    std::string soc_code;
    std::string category; // the name of the category that lists it
    std::vector<std::string> title_keywords;
    std::vector<std::string> description_keywords;
    std::optional<RoleLevels> levels;
};

struct TemplateCategory
{
    std::string category;
    std::vector<TemplateRole> roles;
};

struct TemplateLibrary
{
    int version = 0;
    std::string source;
    std::vector<TemplateCategory> categories;
};

// The library in a JSON text; anything that is not the expected shape reads as empty parts (a
// role without a name is skipped, a list that is not a list of texts is empty).
[[nodiscard]] TemplateLibrary parse_templates(std::string_view text);
// The library in a file, uncached; an empty library when it cannot be read or parsed.
[[nodiscard]] TemplateLibrary read_templates(const std::filesystem::path& file);

// The library's file name in the resources folder.
inline constexpr std::string_view TemplatesFile = "role_templates.json";

[[nodiscard]] const std::vector<TemplateCategory>& categories(const TemplateLibrary& library);
// Every role of every category, in file order, each carrying its category's name.
[[nodiscard]] std::vector<TemplateRole> all_roles(const TemplateLibrary& library);

// The template role of that name (trimmed, case-folded); failing that the user's custom role of
// that name; else nullopt.
[[nodiscard]] std::optional<TemplateRole>
find_role(std::string_view name, db::Connection& conn, const TemplateLibrary& library);
// Only the built-in library.
[[nodiscard]] std::optional<TemplateRole> find_template_role(std::string_view name, const TemplateLibrary& library);

// The role's title keywords, then its entry, mid and senior lists; de-duplicated without regard to
// case, first spelling and order kept.
[[nodiscard]] std::vector<std::string> all_title_keywords(const TemplateRole& role);

// For "any" (or no role) every title keyword; for another level the curated list of that level
// when it has one, else the base title keywords that fit the level.
[[nodiscard]] std::vector<std::string> title_keywords_for_level(const TemplateRole* role, ExperienceLevel level);

} // namespace huntloom::keywords
