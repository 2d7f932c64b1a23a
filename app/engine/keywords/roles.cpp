/*
 * Stores and edits the user's roles, keeping the primary flag consistent as roles are added, moved
 * and removed. Adding or importing a role can fill its keywords from the template library through
 * seed_role_keywords. An import parses text or CSV into ParsedRole records, reuses existing roles
 * matched by name without regard to case, and writes everything in one transaction.
 */
#include "engine/keywords/roles.h"

#include "engine/keywords/keywords.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

namespace huntloom::keywords {

namespace {

std::optional<std::string> nullable_text(const db::Value& value)
{
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.to_text());
}

// A category or code that is blank after trimming counts as absent, so the template's value can
// take its place.
std::optional<std::string> non_empty(std::optional<std::string> text)
{
    if (text && util::trim(*text).empty()) {
        return std::nullopt;
    }
    return text;
}

bool any_primary(db::Connection& conn)
{
    return db::query_one("SELECT 1 FROM roles WHERE is_primary = 1 LIMIT 1", {}, conn).has_value();
}

std::int64_t insert_role(
    const std::string& name,
    const std::optional<std::string>& category,
    const std::optional<std::string>& soc_code,
    db::Connection& conn)
{
    // The new role becomes primary only when no role is primary yet, so the first role added is
    // primary.
    bool primary = !any_primary(conn);
    return db::write(
               "INSERT INTO roles (name, category, soc_code, is_primary) VALUES (?, ?, ?, ?)",
               {name, db::Value(category), db::Value(soc_code), primary},
               conn)
        .last_insert_id;
}

// The id of an existing role of that name, compared without regard to case.
std::optional<std::int64_t> role_named(const std::string& name, db::Connection& conn)
{
    // Scans every role in id order and compares names by casefold, so the oldest match wins.
    std::string wanted = util::casefold(name);
    for (const auto& row : db::query("SELECT id, name FROM roles ORDER BY id", {}, conn)) {
        if (util::casefold(row["name"].as_text()) == wanted) {
            return row["id"].as_int();
        }
    }
    return std::nullopt;
}

// Stores the keywords a parsed role brought with it, after white-space normalisation. Empty texts
// are skipped, and duplicates of stored keywords are ignored by the insert.
void insert_own_keywords(const ParsedRole& role, std::int64_t role_id, db::Connection& conn)
{
    auto insert = [&](const std::vector<std::string>& items, std::string_view kind) {
        for (const auto& item : items) {
            std::string text = text::normalize_whitespace(item);
            if (!text.empty()) {
                db::execute(
                    "INSERT OR IGNORE INTO keywords (text, kind, role_id) VALUES (?, ?, ?)",
                    {text, kind, role_id},
                    conn);
            }
        }
    };
    insert(role.title_keywords, "title");
    insert(role.description_keywords, "description");
}

} // namespace

std::vector<Role> list_roles(db::Connection& conn)
{
    std::vector<Role> roles;
    for (const auto& row : db::query(
             "SELECT id, category, name, soc_code, is_primary, origin, proven_at FROM roles ORDER BY id", {}, conn)) {
        roles.push_back(
            {row["id"].as_int(),
             nullable_text(row["category"]),
             row["name"].as_text(),
             nullable_text(row["soc_code"]),
             row["is_primary"].as_int() != 0,
             nullable_text(row["origin"]),
             nullable_text(row["proven_at"])});
    }
    return roles;
}

std::optional<std::int64_t> add_role(
    std::string_view name,
    std::optional<std::string> category,
    std::optional<std::string> soc_code,
    bool load_keywords,
    db::Connection& conn,
    const TemplateLibrary& library)
{
    std::string clean = text::normalize_whitespace(name);
    if (clean.empty()) {
        return std::nullopt;
    }
    // The template is looked up before the insert. Non-blank arguments win, and blank or missing
    // ones fall back to the template's category and code.
    return db::transaction(conn, [&]() -> std::int64_t {
        auto found = find_role(clean, conn, library);
        category = non_empty(std::move(category));
        soc_code = non_empty(std::move(soc_code));
        if (!category && found) {
            category = found->category;
        }
        if (!soc_code && found) {
            soc_code = found->soc_code;
        }
        std::int64_t id = insert_role(clean, category, soc_code, conn);
        if (load_keywords) {
            // Seeding uses the stored experience level, read inside the same transaction.
            seed_role_keywords(id, clean, experience_level(conn), conn, library);
        }
        return id;
    });
}

bool rename_role(std::int64_t role_id, std::string_view name, db::Connection& conn)
{
    std::string clean = text::normalize_whitespace(name);
    if (clean.empty()) {
        return false;
    }
    // The update's changed-row count is 0 for an unknown id, which gives false.
    return db::execute("UPDATE roles SET name = ? WHERE id = ?", {clean, role_id}, conn) > 0;
}

void set_primary_role(std::int64_t role_id, db::Connection& conn)
{
    db::transaction(conn, [&] {
        // Clearing every flag first means the second update leaves at most the one chosen row
        // primary.
        db::execute("UPDATE roles SET is_primary = 0 WHERE is_primary <> 0", {}, conn);
        db::execute("UPDATE roles SET is_primary = 1 WHERE id = ?", {role_id}, conn);
    });
}

void remove_role(std::int64_t role_id, db::Connection& conn)
{
    db::transaction(conn, [&] {
        // The flag is read before the delete, because the row is gone afterwards. The role's
        // keywords are removed first. The oldest remaining role, by id, becomes primary only if
        // the removed one was, and nothing is updated when no role remains.
        auto row = db::query_one("SELECT is_primary FROM roles WHERE id = ?", {role_id}, conn);
        db::execute("DELETE FROM keywords WHERE role_id = ?", {role_id}, conn);
        db::execute("DELETE FROM roles WHERE id = ?", {role_id}, conn);
        if (row && row->at(0).as_int() != 0) {
            db::execute("UPDATE roles SET is_primary = 1 WHERE id = (SELECT MIN(id) FROM roles)", {}, conn);
        }
    });
}

Result<ImportedRoles>
import_roles(std::string_view text, std::string_view format, db::Connection& conn, const TemplateLibrary& library)
{
    // Any format other than "csv" is read as the line format.
    std::vector<ParsedRole> parsed = format == "csv" ? parse_roles_csv(text) : parse_roles_text(text);
    if (parsed.empty()) {
        return fail(ErrorKind::refused, "no_roles", "No valid roles parsed.");
    }
    int created = db::transaction(conn, [&] {
        int count = 0;
        const ExperienceLevel level = experience_level(conn);
        for (const auto& role : parsed) {
            std::string name = text::normalize_whitespace(role.name);
            if (name.empty()) {
                continue;
            }
            // An existing role with the same name, ignoring case, is reused and not counted. Its
            // keywords are still added or seeded.
            auto id = role_named(name, conn);
            if (!id) {
                id = insert_role(name, std::nullopt, std::nullopt, conn);
                ++count;
            }
            // A role listed with no keywords is seeded from its template at the current level;
            // otherwise only its own keywords are stored.
            if (role.title_keywords.empty() && role.description_keywords.empty()) {
                seed_role_keywords(*id, name, level, conn, library);
            } else {
                insert_own_keywords(role, *id, conn);
            }
        }
        return count;
    });
    // The message counts every parsed entry, including reused roles. For example, three lines, one
    // naming an existing role, give a count of 2 and a message saying 3.
    return ImportedRoles{created, "Successfully processed " + std::to_string(parsed.size()) + " roles."};
}

} // namespace huntloom::keywords
