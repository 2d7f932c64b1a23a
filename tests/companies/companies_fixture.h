/*
 * Tests derive from CompaniesTest to get a new connection per test, because gtest builds a fixture
 * object for each test. They use its helpers to shape rows directly in SQL, bypassing the store's
 * own validation.
 */
#pragma once

// A migrated in-memory database and a few ways to shape its catalog.

#include "db/database.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <string>

namespace huntloom::test {

class CompaniesTest : public ::testing::Test
{
protected:
    db::Connection conn = migrated_db();

    // The key is only SQL lower() of the name, with no trimming or space collapsing, so padded
    // names keep their padding in the key.
    std::int64_t company(const std::string& name)
    {
        return db::write("INSERT INTO companies (name, normalized_name) VALUES (?, lower(?))", {name, name}, conn)
            .last_insert_id;
    }
    // The stored pack name is the key followed by " pack".
    std::int64_t pack(const std::string& key, bool active)
    {
        return db::write(
                   "INSERT INTO packs (key, name, active, kind) VALUES (?, ?, ?, 'bundled')",
                   {key, key + " pack", active},
                   conn)
            .last_insert_id;
    }
    void member(std::int64_t company_id, std::int64_t pack_id)
    {
        db::execute(
            "INSERT INTO company_pack_memberships (company_id, pack_id) VALUES (?, ?)", {company_id, pack_id}, conn);
    }
    // The helper writes with INSERT OR REPLACE, so calling it again for a company writes the new
    // state rather than failing.
    void override_state(std::int64_t company_id, const std::string& state)
    {
        db::execute(
            "INSERT OR REPLACE INTO company_search_overrides (company_id, state) VALUES (?, ?)",
            {company_id, state},
            conn);
    }
    void health(std::int64_t company_id, const std::string& state)
    {
        db::execute(
            "INSERT OR REPLACE INTO company_source_health (company_id, state) VALUES (?, ?)",
            {company_id, state},
            conn);
    }
    // Returns the first column of the first row. The query must return a row, because the optional
    // is dereferenced unchecked.
    std::int64_t scalar(const std::string& sql, const db::Params& params = {})
    {
        return db::query_one(sql, params, conn)->at(0).as_int();
    }
};

} // namespace huntloom::test
