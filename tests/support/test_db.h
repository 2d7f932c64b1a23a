#pragma once

#include "db/database.h"
#include "db/migrations.h"

#include <filesystem>
#include <string>

namespace huntloom::test {

// The base schema script of the resources the tests run with.
std::filesystem::path schema_script();

// An in-memory database with every migration applied.
db::Connection migrated_db();

// An in-memory database as the release of schema `version` left it.
db::Connection db_at_version(int version);

// The schema as text (every table, index and their SQL, in name order), to compare two databases.
std::string schema_dump(db::Connection& conn);

// Inserts a company and returns its id.
std::int64_t add_company(db::Connection& conn, const std::string& name);

// Inserts a match of the company and returns its id; `last_seen_days_ago` backdates it.
std::int64_t add_match(
    db::Connection& conn,
    std::int64_t company_id,
    const std::string& title,
    int last_seen_days_ago = 0,
    const char* track_status = nullptr);

} // namespace huntloom::test
