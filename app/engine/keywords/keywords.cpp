/*
 * Keeps the pooled keyword rows and the stored experience level in the database. A role's template
 * keywords are inserted through the same insert-or-ignore statement that add_keyword uses, so a
 * text already stored for its kind is not duplicated. list_keywords reads the level first and
 * marks which title keywords that level keeps. reset_keywords deletes, then reseeds every role,
 * inside one transaction.
 */
#include "engine/keywords/keywords.h"

#include "db/settings.h"
#include "engine/keywords/level_filter.h"
#include "engine/text/normalize.h"

#include <nlohmann/json.hpp>

#include <set>

namespace huntloom::keywords {

namespace {

// Builds the public record from a row. in_scope keeps its default here; list_keywords sets it for
// titles only.
Keyword keyword_record(const db::Row& row, KeywordKind kind)
{
    Keyword record;
    record.id = row["id"].as_int();
    record.text = row["text"].as_text();
    record.kind = kind;
    record.is_must_have = row["is_must_have"].as_int() != 0;
    record.role_id = row["role_id"].int_or_null();
    return record;
}

bool role_exists(std::int64_t role_id, db::Connection& conn)
{
    return db::query_one("SELECT 1 FROM roles WHERE id = ?", {role_id}, conn).has_value();
}

// Returns the rows actually inserted, summed from each write's change count. For example, texts
// {"Analyst", "  ", "Data Analyst"} with "Analyst" already stored add 1: the blank text is skipped
// and the ignored insert reports 0 changes.
int insert_keywords(
    const std::vector<std::string>& texts, std::string_view kind, std::int64_t role_id, db::Connection& conn)
{
    int added = 0;
    for (const auto& raw : texts) {
        std::string text = text::normalize_whitespace(raw);
        if (text.empty()) {
            continue;
        }
        auto outcome = db::write(
            "INSERT OR IGNORE INTO keywords (text, kind, role_id) VALUES (?, ?, ?)", {text, kind, role_id}, conn);
        added += static_cast<int>(outcome.changes);
    }
    return added;
}

} // namespace

ExperienceLevel experience_level(db::Connection& conn)
{
    // A missing or non-string setting becomes an empty string, which parse_level reads as any.
    auto stored = db::get_setting("experience_level", conn);
    return parse_level(stored.is_string() ? stored.get<std::string>() : std::string());
}

void set_experience_level(ExperienceLevel level, db::Connection& conn)
{
    db::set_setting("experience_level", std::string(level_name(level)), conn);
}

KeywordList list_keywords(db::Connection& conn)
{
    const ExperienceLevel level = experience_level(conn);
    auto rows = db::query("SELECT id, text, kind, is_must_have, role_id FROM keywords ORDER BY id", {}, conn);

    // All title texts are gathered first because the level filter works on the whole list.
    // Membership is then tested by exact text, so titles sharing a text share the result.
    std::vector<std::string> titles;
    for (const auto& row : rows) {
        if (row["kind"].as_text() == "title") {
            titles.push_back(row["text"].as_text());
        }
    }
    std::vector<std::string> kept = titles_for_level(titles, level);
    std::set<std::string> in_scope(kept.begin(), kept.end());

    KeywordList list;
    for (const auto& row : rows) {
        if (row["kind"].as_text() == "title") {
            Keyword record = keyword_record(row, KeywordKind::title);
            // At level any every title is in scope, without consulting the filter.
            record.in_scope = level == ExperienceLevel::any || in_scope.count(record.text) > 0;
            list.title.push_back(std::move(record));
        } else if (row["kind"].as_text() == "description") {
            list.description.push_back(keyword_record(row, KeywordKind::description));
        }
    }
    list.experience_level = level;
    return list;
}

AddedKeyword
add_keyword(std::string_view text, KeywordKind kind, std::optional<std::int64_t> role_id, db::Connection& conn)
{
    std::string clean = text::normalize_whitespace(text);
    if (clean.empty()) {
        return {};
    }
    std::string stored_kind = kind == KeywordKind::description ? "description" : "title";
    std::optional<std::int64_t> role;
    // A role id that names no existing role is dropped, and the keyword is stored with a NULL
    // role.
    if (role_id && role_exists(*role_id, conn)) {
        role = role_id;
    }
    auto outcome = db::write(
        "INSERT OR IGNORE INTO keywords (text, kind, role_id) VALUES (?, ?, ?)", {clean, stored_kind, role}, conn);
    // Zero changes means the insert was ignored. The id is then looked up by text and kind, and is
    // 0 when no such row is found.
    if (outcome.changes > 0) {
        return {true, outcome.last_insert_id};
    }
    auto existing = db::query_one("SELECT id FROM keywords WHERE text = ? AND kind = ?", {clean, stored_kind}, conn);
    return {false, existing ? existing->at(0).as_int() : 0};
}

void set_must_have(std::int64_t keyword_id, bool must_have, db::Connection& conn)
{
    db::execute("UPDATE keywords SET is_must_have = ? WHERE id = ?", {must_have, keyword_id}, conn);
}

void delete_keyword(std::int64_t keyword_id, db::Connection& conn)
{
    db::execute("DELETE FROM keywords WHERE id = ?", {keyword_id}, conn);
}

int seed_role_keywords(
    std::int64_t role_id,
    std::string_view role_name,
    ExperienceLevel level,
    db::Connection& conn,
    const TemplateLibrary& library)
{
    auto role = find_role(role_name, conn, library);
    if (!role) {
        return 0;
    }
    // Titles are chosen for the level, while every description keyword is taken. The result is the
    // sum of rows added by both calls.
    return insert_keywords(title_keywords_for_level(&*role, level), "title", role_id, conn) +
           insert_keywords(role->description_keywords, "description", role_id, conn);
}

void reset_keywords(ResetMode mode, db::Connection& conn, const TemplateLibrary& library)
{
    // Deleting and reseeding share one transaction, so a failure leaves the old keywords in place.
    // Suggestions mode keeps keywords with no role, such as those added by hand. The level is read
    // inside the transaction and applied to every role.
    db::transaction(conn, [&] {
        if (mode == ResetMode::full) {
            db::execute("DELETE FROM keywords", {}, conn);
        } else {
            db::execute("DELETE FROM keywords WHERE role_id IS NOT NULL", {}, conn);
        }
        const ExperienceLevel level = experience_level(conn);
        for (const auto& row : db::query("SELECT id, name FROM roles ORDER BY id", {}, conn)) {
            seed_role_keywords(row["id"].as_int(), row["name"].as_text(), level, conn, library);
        }
    });
}

} // namespace huntloom::keywords
