/*
 * Reads the role template library from JSON and looks up a role's template by name. Parsing
 * tolerates malformed input: missing or wrongly typed fields become empty, and entries that are
 * not objects or have no name are skipped. find_role tries the library first and then the
 * custom_roles table. The title helpers choose a role's titles for an experience level from the
 * curated level lists or the level filter.
 */
#include "engine/keywords/templates.h"

#include "engine/keywords/level_filter.h"
#include "util/json.h"
#include "util/log.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>

namespace huntloom::keywords {

namespace {

// A missing key or a non-array value gives an empty list; non-string elements are skipped.
std::vector<std::string> text_list(const nlohmann::json& object, std::string_view key)
{
    std::vector<std::string> items;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return items;
    }
    for (const auto& item : *it) {
        if (item.is_string()) {
            items.push_back(item.get<std::string>());
        }
    }
    return items;
}

std::string text_field(const nlohmann::json& object, std::string_view key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns nullopt when there is no "levels" object, so a role without curated levels is told apart
// from one with empty lists.
std::optional<RoleLevels> read_levels(const nlohmann::json& role)
{
    auto it = role.find("levels");
    if (it == role.end() || !it->is_object()) {
        return std::nullopt;
    }
    return RoleLevels{text_list(*it, "entry"), text_list(*it, "mid"), text_list(*it, "senior")};
}

// A role object of the library or of a custom role's stored data.
TemplateRole read_role(const nlohmann::json& role, std::string name, std::string category)
{
    TemplateRole out;
    out.name = std::move(name);
    out.soc_code = text_field(role, "soc_code");
    out.category = std::move(category);
    out.title_keywords = text_list(role, "title_keywords");
    out.description_keywords = text_list(role, "description_keywords");
    out.levels = read_levels(role);
    return out;
}

// The comparison key for role names: trimmed, then casefolded.
std::string name_key(std::string_view name)
{
    return util::casefold(util::trim(name));
}

} // namespace

// An unparsable document or one that is not an object gives an empty library. A category with no
// valid roles is still added, with an empty role list.
TemplateLibrary parse_templates(std::string_view text)
{
    TemplateLibrary library;
    auto parsed = util::parse_json(text);
    if (!parsed || !parsed->is_object()) {
        return library;
    }
    const auto& doc = *parsed;
    if (auto it = doc.find("version"); it != doc.end() && it->is_number()) {
        library.version = it->get<int>();
    }
    library.source = text_field(doc, "source");
    auto cats = doc.find("categories");
    if (cats == doc.end() || !cats->is_array()) {
        return library;
    }
    for (const auto& cat : *cats) {
        if (!cat.is_object()) {
            continue;
        }
        TemplateCategory category{text_field(cat, "category"), {}};
        auto roles = cat.find("roles");
        if (roles != cat.end() && roles->is_array()) {
            for (const auto& role : *roles) {
                if (role.is_object() && !text_field(role, "name").empty()) {
                    category.roles.push_back(read_role(role, text_field(role, "name"), category.category));
                }
            }
        }
        library.categories.push_back(std::move(category));
    }
    return library;
}

TemplateLibrary read_templates(const std::filesystem::path& file)
{
    // The file is read in binary mode so its bytes reach the JSON parser unchanged. An unreadable
    // file logs a warning and gives an empty library.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log::warning("huntloom.keywords", "role templates not readable; the library is empty");
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_templates(text.str());
}

const std::vector<TemplateCategory>& categories(const TemplateLibrary& library)
{
    return library.categories;
}

// Copies the roles of every category into one list, in category order.
std::vector<TemplateRole> all_roles(const TemplateLibrary& library)
{
    std::vector<TemplateRole> roles;
    for (const auto& category : library.categories) {
        roles.insert(roles.end(), category.roles.begin(), category.roles.end());
    }
    return roles;
}

// Compares by name_key and returns the first match in library order; a blank name matches nothing.
std::optional<TemplateRole> find_template_role(std::string_view name, const TemplateLibrary& library)
{
    std::string wanted = name_key(name);
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const auto& category : library.categories) {
        for (const auto& role : category.roles) {
            if (name_key(role.name) == wanted) {
                return role;
            }
        }
    }
    return std::nullopt;
}

// The custom_roles table is consulted only when the library has no role of that name. Stored data
// that is unparsable or not an object reads as an empty object, giving a role with only its name
// and category.
std::optional<TemplateRole> find_role(std::string_view name, db::Connection& conn, const TemplateLibrary& library)
{
    if (auto role = find_template_role(name, library)) {
        return role;
    }
    std::string wanted = name_key(name);
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const auto& row : db::query("SELECT name, category, data FROM custom_roles ORDER BY id", {}, conn)) {
        const std::string& stored = row["name"].as_text();
        if (name_key(stored) != wanted) {
            continue;
        }
        auto data = util::parse_json(row["data"].to_text());
        return read_role(
            data && data->is_object() ? *data : nlohmann::json::object(), stored, row["category"].to_text());
    }
    return std::nullopt;
}

// Takes the base titles, then the entry, mid and senior lists, keeping the first spelling of each
// casefolded text. For example, base ["Analyst"] and entry ["analyst", "Junior Analyst"] give
// ["Analyst", "Junior Analyst"].
std::vector<std::string> all_title_keywords(const TemplateRole& role)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto take = [&](const std::vector<std::string>& items) {
        for (const auto& item : items) {
            if (seen.insert(util::casefold(item)).second) {
                out.push_back(item);
            }
        }
    };
    take(role.title_keywords);
    if (role.levels) {
        take(role.levels->entry);
        take(role.levels->mid);
        take(role.levels->senior);
    }
    return out;
}

// Returns empty for a null role and every title for level any. Otherwise the curated list for the
// level is used when it is non-empty, and the base titles go through the level filter when it is
// not.
std::vector<std::string> title_keywords_for_level(const TemplateRole* role, ExperienceLevel level)
{
    if (role == nullptr) {
        return {};
    }
    if (level == ExperienceLevel::any) {
        return all_title_keywords(*role);
    }
    if (role->levels) {
        const auto& curated = level == ExperienceLevel::entry ? role->levels->entry
                              : level == ExperienceLevel::mid ? role->levels->mid
                                                              : role->levels->senior;
        if (!curated.empty()) {
            return curated;
        }
    }
    return titles_for_level(role->title_keywords, level);
}

} // namespace huntloom::keywords
