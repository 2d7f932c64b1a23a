#pragma once

// The numbered schema. Version 1 is the base script schema.sql from the resources; every later
// version is one step in the table of migration steps. `migrate` runs at every start and before
// every headless run.
//
// Adding a version: write the step as a function in the steps file of its range, list it in that
// file's table, raise CurrentVersion, and add its upgrade test. Every step from 12 on checks
// before it changes anything, so running it again changes nothing.

#include "db/database.h"

#include <filesystem>
#include <optional>
#include <span>

namespace huntloom::db {

inline constexpr int CurrentVersion = 29;

struct MigrationStep
{
    using Fn = void (*)(Connection& conn);
    int version;
    Fn apply;
};

// The steps of each range, in version order (defined beside their steps).
std::span<const MigrationStep> migration_steps_v02_v14();
std::span<const MigrationStep> migration_steps_v15_v28();
std::span<const MigrationStep> migration_steps_v29();

// Null when the database has no schema_version table or that table has no row.
[[nodiscard]] std::optional<int> get_version(Connection& conn);
void set_version(Connection& conn, int version);

// The base schema script: schema.sql in the resource folder the caller was given.
[[nodiscard]] std::filesystem::path schema_script_in(const std::filesystem::path& resource_root);

// Runs the base schema script at `schema_script` and stamps version 1.
void create_schema(Connection& conn, const std::filesystem::path& schema_script);

// Brings the connection's database to CurrentVersion in one transaction (all steps land or none
// does) and returns the version reached; a database without a schema first gets the base script.
// A database at or above CurrentVersion, written by this or a newer release, is left untouched and
// its stored version returned.
int migrate(Connection& conn, const std::filesystem::path& schema_script);

// Like migrate, but stops at `target`. For tests and tools that need a database as an older release
// left it.
int migrate_to(Connection& conn, int target, const std::filesystem::path& schema_script);

// Like migrate, for a database that already has a schema (a restored backup): throws db::Error when
// it has none.
int upgrade(Connection& conn);

// Opens the database file, migrates it, closes it; returns the version.
int init_db(const std::filesystem::path& db_path, const std::filesystem::path& schema_script);

} // namespace huntloom::db
