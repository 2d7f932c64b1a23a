/*
 * Exercises the SQLite database layer. It covers insert detection, what execute returns, access to
 * row values by column name and type, and the rejection of malformed statements and wrong
 * parameter counts. It also covers foreign-key behaviour on the migrated schema, transaction
 * rollback at outer and nested scope, the connection() helper that runs a callback as one write,
 * and file permissions. Most tests use an in-memory connection from MemoryPath; those that need a
 * real file use a TempDir.
 */
#include "db/database.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace huntloom::db {
namespace {

TEST(IsInsertStatement, SkipsWhiteSpaceAndCommentLines)
{
    struct Case
    {
        const char* sql;
        bool insert;
    };
    // Matching ignores case, skips leading whitespace and "--" line comments, and treats REPLACE
    // as an insert. A block comment, a truncated keyword or a WITH prefix gives false.
    constexpr std::array cases{
        Case{"INSERT INTO t VALUES (1)", true},
        Case{"  insert into t values (1)", true},
        Case{"-- add one\nINSERT INTO t VALUES (1)", true},
        Case{"-- first\n  -- second\n\treplace into t values (1)", true},
        Case{"REPLACE INTO t VALUES (1)", true},
        Case{"-- only a comment", false},
        Case{"UPDATE t SET a = 1", false},
        Case{"/* block */ INSERT INTO t VALUES (1)", false},
        Case{"INSER", false},
        Case{"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", false},
    };
    for (const auto& [sql, insert] : cases) {
        EXPECT_EQ(is_insert_statement(sql), insert) << sql;
    }
}

TEST(Execute, ReturnsTheNewRowIdForInsertsAndTheChangeCountOtherwise)
{
    Connection conn = connect(std::string(MemoryPath));
    conn.exec_script("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)");
    // For an insert, execute returns the new row id: 1 here, then 2 for "y".
    EXPECT_EQ(execute("INSERT INTO t (a) VALUES (?)", {"x"}, conn), 1);
    // The leading comment line does not hide the insert, so the row id 2 comes back.
    EXPECT_EQ(execute("-- seed\ninsert into t (a) values (?)", {"y"}, conn), 2);
    // Right after an insert, an update that touches nothing is 0, not the earlier row id.
    EXPECT_EQ(execute("UPDATE t SET a = 'z' WHERE id = 99", {}, conn), 0);
    // Both rows are changed, so the change count is 2.
    EXPECT_EQ(execute("UPDATE t SET a = 'z'", {}, conn), 2);
    // The rows get ids 3, 4 and 5, yet the result is 3, the number of rows written, not the last
    // row id.
    EXPECT_EQ(executemany("INSERT INTO t (a) VALUES (?)", {{"p"}, {"q"}, {"r"}}, conn), 3);
    // Only the two rows set to 'z' earlier match, so 2 rows are deleted.
    EXPECT_EQ(execute("DELETE FROM t WHERE a = 'z'", {}, conn), 2);
}

TEST(Query, RowsAreAddressableByNameWithSqliteTypes)
{
    Connection conn = connect(std::string(MemoryPath));
    // query_one returns an optional row whose values are read by column name with typed accessors.
    auto row = query_one("SELECT 7 AS n, 2.5 AS r, 'text' AS s, NULL AS z", {}, conn);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)["n"].as_int(), 7);
    EXPECT_DOUBLE_EQ((*row)["r"].as_real(), 2.5);
    EXPECT_EQ((*row)["s"].as_text(), "text");
    EXPECT_TRUE((*row)["z"].is_null());
    // columns() keeps the order of the SELECT list.
    EXPECT_EQ(row->columns(), (std::vector<std::string>{"n", "r", "s", "z"}));
    // An unknown column name throws std::out_of_range instead of returning a null value.
    EXPECT_THROW((void)(*row)["missing"], std::out_of_range);
    EXPECT_EQ(row_to_json(row).dump(), R"({"n":7,"r":2.5,"s":"text","z":null})");
    // An absent row becomes JSON null.
    EXPECT_EQ(row_to_json(std::nullopt).dump(), "null");

    // A query with no rows gives an empty optional.
    EXPECT_FALSE(query_one("SELECT 1 WHERE 0", {}, conn).has_value());
    // Value() binds SQL NULL, and non-ASCII text comes back unchanged.
    auto bound = query("SELECT ? AS a, ? AS b, ? AS c", {Value(), 42, std::string("é")}, conn);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(bound[0]["a"].is_null());
    EXPECT_EQ(bound[0]["b"].as_int(), 42);
    EXPECT_EQ(bound[0]["c"].as_text(), "é");
}

TEST(Query, RefusesMistakesInsteadOfIgnoringThem)
{
    Connection conn = connect(std::string(MemoryPath));
    conn.exec_script("CREATE TABLE t (a)");
    // Two statements in one call are refused, as are too few or too many bound parameters.
    EXPECT_THROW(execute("INSERT INTO t VALUES (1); DELETE FROM t", {}, conn), Error);
    EXPECT_THROW(execute("INSERT INTO t VALUES (?)", {}, conn), Error);
    EXPECT_THROW(execute("INSERT INTO t VALUES (?)", {1, 2}, conn), Error);
    EXPECT_THROW((void)query("SELECT * FROM no_such_table", {}, conn), Error);
    // A count of 0 shows that none of the rejected statements left a row behind.
    EXPECT_EQ(query_one("SELECT count(*) AS n FROM t", {}, conn).value()["n"].as_int(), 0);
    // A trailing semicolon or comment is not a second statement.
    EXPECT_EQ(execute("INSERT INTO t VALUES (1); -- done", {}, conn), 1);
}

TEST(Connection, ForeignKeysAreEnforcedOnEveryConnection)
{
    // Uses the fully migrated schema, whose foreign keys are checked here.
    Connection conn = test::migrated_db();
    auto company = test::add_company(conn, "Acme");
    auto match = test::add_match(conn, company, "Engineer");
    execute("INSERT INTO job_contexts (job_match_id, description_text) VALUES (?, 'x')", {match}, conn);
    auto resume = execute("INSERT INTO resumes (label) VALUES ('cv')", {}, conn);
    auto document = execute(
        "INSERT INTO documents (job_match_id, resume_id, kind) VALUES (?, ?, 'cover_letter')", {match, resume}, conn);

    // Deleting a résumé or a match never fails because a document was written from it.
    EXPECT_EQ(execute("DELETE FROM resumes WHERE id = ?", {resume}, conn), 1);
    // Deleting the company cascades to its matches and their job contexts, while documents keep
    // their row with both references set to NULL.
    EXPECT_EQ(execute("DELETE FROM companies WHERE id = ?", {company}, conn), 1);
    EXPECT_EQ(query_one("SELECT count(*) AS n FROM job_matches", {}, conn).value()["n"].as_int(), 0);
    EXPECT_EQ(query_one("SELECT count(*) AS n FROM job_contexts", {}, conn).value()["n"].as_int(), 0);
    auto kept = query_one("SELECT job_match_id, resume_id FROM documents WHERE id = ?", {document}, conn);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE((*kept)["job_match_id"].is_null());
    EXPECT_TRUE((*kept)["resume_id"].is_null());

    // A match for a company id that does not exist violates the foreign key and throws.
    EXPECT_THROW(test::add_match(conn, 12345, "Orphan"), Error);
}

TEST(Transaction, CommitsWhenTheScopeEndsNormallyAndRollsBackOnError)
{
    Connection conn = connect(std::string(MemoryPath));
    conn.exec_script("CREATE TABLE t (a INTEGER UNIQUE)");

    // transaction(conn, fn) commits when fn returns.
    transaction(conn, [&] { execute("INSERT INTO t VALUES (1)", {}, conn); });
    // The UNIQUE failure rolls back the whole callback, including the insert of 2, and the Error
    // reaches the caller.
    EXPECT_THROW(
        transaction(
            conn,
            [&] {
                execute("INSERT INTO t VALUES (2)", {}, conn);
                execute("INSERT INTO t VALUES (1)", {}, conn); // violates UNIQUE
            }),
        Error);
    {
        Transaction tx(conn);
        execute("INSERT INTO t VALUES (3)", {}, conn);
        // no commit(): the scope ends and the insert is undone
    }
    EXPECT_FALSE(conn.in_transaction());
    // Only the first committed row, 1, remains.
    EXPECT_EQ(query("SELECT a FROM t", {}, conn).size(), 1u);
}

TEST(Transaction, NestedScopeRollsBackOnlyItsOwnWork)
{
    Connection conn = connect(std::string(MemoryPath));
    conn.exec_script("CREATE TABLE t (a INTEGER)");
    // The inner failure undoes only the insert of 2. The original std::runtime_error still reaches
    // the caller, and the outer transaction goes on to commit 1 and 3.
    transaction(conn, [&] {
        execute("INSERT INTO t VALUES (1)", {}, conn);
        EXPECT_THROW(
            transaction(
                conn,
                [&] {
                    execute("INSERT INTO t VALUES (2)", {}, conn);
                    throw std::runtime_error("inner failure");
                }),
            std::runtime_error);
        transaction(conn, [&] { execute("INSERT INTO t VALUES (3)", {}, conn); });
    });
    auto rows = query("SELECT a FROM t ORDER BY a", {}, conn);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["a"].as_int(), 1);
    EXPECT_EQ(rows[1]["a"].as_int(), 3);
}

TEST(ScopedConnection, LandsAllOfAMultiStatementWriteOrNothing)
{
    test::TempDir tmp;
    auto file = tmp.path() / "app.db";
    // The schema is written through a temporary connection that closes at the end of this
    // statement.
    connect(file).exec_script("CREATE TABLE t (a INTEGER UNIQUE)");

    connection([](Connection& conn) { execute("INSERT INTO t VALUES (1)", {}, conn); }, file);
    // The insert of 2 is rolled back with the failing insert of 1.
    EXPECT_THROW(
        connection(
            [](Connection& conn) {
                execute("INSERT INTO t VALUES (2)", {}, conn);
                execute("INSERT INTO t VALUES (1)", {}, conn);
            },
            file),
        Error);
    // executemany fails on its third parameter set, and 5 and 6 are rolled back too.
    EXPECT_THROW(
        connection(
            [](Connection& conn) {
                executemany("INSERT INTO t VALUES (?)", {{5}, {6}, {1}}, conn);
            },
            file),
        Error);

    // A fresh connection sees only the row from the first successful call.
    Connection reader = connect(file);
    EXPECT_EQ(query("SELECT a FROM t", {}, reader).size(), 1u);
}

TEST(Connection, ADatabaseFileIsReadableByItsOwnerOnly)
{
    test::TempDir tmp;
    auto file = tmp.path() / "app.db";
    Connection conn = connect(file);
    conn.exec_script("CREATE TABLE t (a)");
    EXPECT_EQ(execute("INSERT INTO t VALUES (1)", {}, conn), 1);
    namespace fs = std::filesystem;
    // Masking with perms::all keeps only the permission bits, and the expectation is exactly owner
    // read and write, with nothing for group or others.
    auto perms = fs::status(file).permissions() & fs::perms::all;
    EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write) << "app.db holds secrets";
}

} // namespace
} // namespace huntloom::db
