#include "db/schema_probe.h"

#include <algorithm>
#include <stdexcept>

namespace huntloom::db {

namespace {

// Identifiers reach SQL text only from the code's own lists; refuse anything that is not a plain
// identifier so a mistake cannot turn into injected SQL.
const std::string& checked_identifier(const std::string& name)
{
    // Only ASCII letters, digits and underscore pass, and an empty name fails. Example:
    // job_contexts passes, while a name with a space or a quote throws std::invalid_argument.
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) {
        throw std::invalid_argument("not a plain SQL identifier: " + name);
    }
    return name;
}

} // namespace

bool table_exists(Connection& conn, std::string_view table)
{
    // type = 'table' leaves out indexes, views and triggers of the same name.
    return query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}, conn).has_value();
}

std::vector<std::string> table_columns(Connection& conn, std::string_view table)
{
    std::vector<std::string> names;
    for (const Row& row : query("SELECT name FROM pragma_table_info(?)", {table}, conn)) {
        names.push_back(row["name"].as_text());
    }
    return names;
}

bool column_exists(Connection& conn, std::string_view table, std::string_view column)
{
    return query_one("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {table, column}, conn).has_value();
}

std::optional<std::string> table_definition(Connection& conn, std::string_view table)
{
    auto row = query_one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table}, conn);
    if (!row) {
        return std::nullopt;
    }
    return (*row)["sql"].to_text();
}

bool add_column_if_missing(
    Connection& conn, std::string_view table, std::string_view column, std::string_view definition)
{
    // A column that is already present means false and no change, which lets a migration step run
    // again.
    if (column_exists(conn, table, column)) {
        return false;
    }
    std::string sql = "ALTER TABLE " + checked_identifier(std::string(table)) + " ADD COLUMN " +
                      checked_identifier(std::string(column)) + " " + std::string(definition);
    conn.exec_script(sql);
    return true;
}

} // namespace huntloom::db
