#pragma once

// Questions asked of the schema's own catalogue (sqlite_master, PRAGMA table_info). Table and
// column names passed here come from fixed lists in the code, never from input.

#include "db/database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::db {

[[nodiscard]] bool table_exists(Connection& conn, std::string_view table);
[[nodiscard]] std::vector<std::string> table_columns(Connection& conn, std::string_view table);
[[nodiscard]] bool column_exists(Connection& conn, std::string_view table, std::string_view column);
// The CREATE statement stored for a table, or nullopt when there is no such table.
[[nodiscard]] std::optional<std::string> table_definition(Connection& conn, std::string_view table);

// Adds the column when the table lacks it; `definition` is the column's type and constraints.
// Returns whether it was added.
bool add_column_if_missing(
    Connection& conn, std::string_view table, std::string_view column, std::string_view definition);

} // namespace huntloom::db
