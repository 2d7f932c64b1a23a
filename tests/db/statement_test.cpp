/*
 * Exercises the SQLite wrapper. It covers positional and named binding with exact checks, typed
 * column reads by index or by name, and the guard that refuses all work once SQLite itself has
 * rolled back a transaction. It also covers ReadScope snapshots under WAL and copy_database. Most
 * cases use in-memory connections built by memory_db. The ReadScope case opens two connections on
 * one file so that a writer and a reader can overlap.
 */
#include "db/online_backup.h"
#include "db/statement.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace huntloom::db {
namespace {

// Opens a fresh in-memory database and runs the setup script on it, so each test starts from its
// own schema.
Connection memory_db(std::string_view script)
{
    Connection conn = connect(std::string(MemoryPath));
    conn.exec_script(script);
    return conn;
}

// The table name is pasted into the SQL, so this helper only suits the fixed names used here.
// at(0) reads the single count(*) column.
std::int64_t count_rows(Connection& conn, std::string_view table)
{
    return query_one("SELECT count(*) FROM " + std::string(table), {}, conn)->at(0).as_int();
}

// Values must match the parameters exactly. A refused run throws Error and inserts nothing, as the
// count of 0 below confirms.
TEST(StatementBind, TooFewOrTooManyValuesAreRefused)
{
    Connection conn = memory_db("CREATE TABLE t (a, b)");
    Statement positional(conn, "INSERT INTO t VALUES (?, ?)");
    EXPECT_THROW(positional.run({1}), Error);
    EXPECT_THROW(positional.run({1, 2, 3}), Error);

    Statement named(conn, "INSERT INTO t VALUES (:a, :b)");
    const auto refused = [&](std::initializer_list<Named> params, const char* why) {
        EXPECT_THROW(named.run(params), Error) << why;
    };
    refused({{":a", 1}}, "a parameter left unbound");
    refused({{":a", 1}, {":b", 2}, {":c", 3}}, "a name the statement lacks");
    // The count of two matches, yet the list is refused, so binding checks each name and not just
    // the number of values.
    refused({{":a", 1}, {":a", 2}}, "one name twice, the other never");
    // Names must be written with their leading colon, as they appear in the SQL.
    refused({{"a", 1}, {":b", 2}}, "a name without its colon");
    EXPECT_EQ(count_rows(conn, "t"), 0);

    // After the refusals the statement still runs with a correct list.
    EXPECT_EQ(named.run({{":a", 1}, {":b", 2}}), 1);
    // The positional statement is also still usable after its own refusals.
    EXPECT_EQ(positional.run({3, 4}), 1);
    EXPECT_EQ(count_rows(conn, "t"), 2);
}

TEST(StatementBind, NamedValuesLandInTheirColumnsWhateverTheOrder)
{
    Connection conn = memory_db("CREATE TABLE t (a, b, c)");
    // :a appears twice in the SQL and is still one parameter.
    Statement insert(conn, "INSERT INTO t VALUES (:a, :b, :c || :a) RETURNING a, b, c");
    // Value() binds SQL NULL, and NULL || 'x' is NULL, so column c comes back null.
    auto first = insert.one({{":a", "x"}, {":b", 2}, {":c", Value()}});
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["a"].as_text(), "x");
    EXPECT_EQ((*first)["b"].as_int(), 2);
    EXPECT_TRUE((*first)["c"].is_null());
    // The same statement bound by the same names in another order, then back.
    auto second = insert.one({{":c", "c"}, {":b", 3.5}, {":a", "y"}});
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["a"].as_text(), "y");
    EXPECT_DOUBLE_EQ((*second)["b"].as_real(), 3.5);
    EXPECT_EQ((*second)["c"].as_text(), "cy");
    // Back in the first order: c is '-' || 'z' = "-z", checked as the third row below.
    ASSERT_TRUE(insert.one({{":a", "z"}, {":b", 4}, {":c", "-"}}));

    auto rows = query("SELECT a, b, c FROM t ORDER BY rowid", {}, conn);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["a"].as_text(), "z");
    EXPECT_EQ(rows[2]["c"].as_text(), "-z");
}

// One row is stepped into and then read in place. By-index reads return plain values or optionals.
// By-name reads return a Result whose error marks an unknown name instead of throwing.
TEST(StatementColumns, ReadInPlaceByIndexOrNameWithAMissingNameAsAnErrorValue)
{
    Connection conn = connect(std::string(MemoryPath));
    Statement select(conn, "SELECT 7 AS n, 2.75 AS r, 'text' AS s, NULL AS z, '12abc' AS t");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.type(0), ColumnType::integer);
    EXPECT_EQ(select.int64(0), 7);
    // Reading the real 2.75 as an integer gives 2, and int64_or_null below does the same.
    EXPECT_EQ(select.int64(1), 2);
    EXPECT_DOUBLE_EQ(select.real(1), 2.75);
    EXPECT_EQ(select.text(2), "text");
    EXPECT_TRUE(select.is_null(3));
    EXPECT_EQ(select.int64_or_null(3), std::nullopt);
    EXPECT_EQ(select.int64_or_null(1), 2);
    EXPECT_EQ(select.int64_or_null(4), std::nullopt) << "text is not a number";
    // An integer column read as a real gives 7.0.
    EXPECT_EQ(select.real_or_null(0), 7.0);
    EXPECT_EQ(select.text_or_null(3), std::nullopt);

    EXPECT_EQ(select.int64("n").value(), 7);
    EXPECT_DOUBLE_EQ(select.real("r").value(), 2.75);
    EXPECT_EQ(select.text("s").value(), "text");
    // For a known name holding NULL, the outer Result succeeds and the inner optional is empty.
    EXPECT_EQ(select.text_or_null("z").value(), std::nullopt);

    const Result<std::int64_t> missing = select.int64("missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::failed);
    EXPECT_EQ(missing.error().reason, "missing_column");
    // For an unknown name it is the outer Result that is empty.
    EXPECT_FALSE(select.text_or_null("nope").has_value());
    // The SELECT yields a single row, so a second step reports the end.
    EXPECT_FALSE(select.step());
}

TEST(StatementGuard, NothingRunsAfterSqliteRolledBackTheTransactionUntilItsScopeEnds)
{
    Connection conn = memory_db("CREATE TABLE t (a INTEGER UNIQUE)");
    Statement insert(conn, "INSERT INTO t VALUES (:a)");
    // OR ROLLBACK makes SQLite end the whole transaction when the statement fails, as it does on
    // a full disk or an I/O error.
    Statement insert_or_rollback(conn, "INSERT OR ROLLBACK INTO t VALUES (?)");
    {
        Transaction tx(conn);
        EXPECT_EQ(insert.run({{":a", 1}}), 1);
        EXPECT_THROW(insert_or_rollback.run({1}), Error);
        // The failed statement ended the whole transaction, even though tx is still in scope.
        EXPECT_FALSE(conn.in_transaction());

        // Without the guard this insert would run in autocommit mode and land on its own.
        try {
            insert.run({{":a", 2}});
            ADD_FAILURE() << "a statement ran after the transaction was lost";
        } catch (const Error& refused) {
            // The refusal carries SQLite's abort code, so callers can tell it apart from other
            // errors.
            EXPECT_EQ(refused.code(), 4 /* SQLITE_ABORT */);
        }
        // Preparing a statement, the query helper, exec_script and commit are all refused while
        // the lost transaction's scope is open.
        EXPECT_THROW(Statement(conn, "SELECT 1"), Error);
        EXPECT_THROW((void)query("SELECT a FROM t", {}, conn), Error);
        EXPECT_THROW(conn.exec_script("INSERT INTO t VALUES (3)"), Error);
        EXPECT_THROW(tx.commit(), Error);
    }
    // Row 1, inserted before the failure, was rolled back with the rest.
    EXPECT_EQ(count_rows(conn, "t"), 0) << "nothing of the lost transaction landed";
    // Destroying tx lifted the guard, so plain autocommit work runs again.
    EXPECT_EQ(insert.run({{":a", 4}}), 1) << "the connection works again once the scope ended";
}

// With two connections on one file, a ReadScope on the reader keeps one snapshot until it ends,
// whether or not commit is called. Opened inside the writer's own transaction, it neither ends nor
// commits that transaction.
TEST(ReadScope, ReadsOneStateOfTheDatabaseUntilTheScopeEnds)
{
    test::TempDir tmp;
    const auto file = tmp.path() / "app.db";
    Connection writer = connect(file);
    (void)query_one("PRAGMA journal_mode=WAL", {}, writer);
    writer.exec_script("CREATE TABLE t (a); INSERT INTO t VALUES (1)");
    Connection reader = connect(file);
    {
        ReadScope scope(reader);
        EXPECT_EQ(count_rows(reader, "t"), 1);
        execute("INSERT INTO t VALUES (2)", {}, writer);
        EXPECT_EQ(count_rows(reader, "t"), 1) << "a commit of another connection stays out of the scope";
        scope.commit();
    }
    EXPECT_FALSE(reader.in_transaction());
    // A new read after the scope sees the writer's second row.
    EXPECT_EQ(count_rows(reader, "t"), 2);
    {
        ReadScope scope(reader);
        EXPECT_EQ(count_rows(reader, "t"), 2);
        // No commit: ending the scope ends the read all the same.
    }
    EXPECT_FALSE(reader.in_transaction());

    // Inside a write transaction the scope leaves the transaction to its owner.
    Transaction tx(writer);
    execute("INSERT INTO t VALUES (3)", {}, writer);
    {
        ReadScope scope(writer);
        // Inside the writer's transaction the scope sees the uncommitted third row.
        EXPECT_EQ(count_rows(writer, "t"), 3);
        scope.commit();
    }
    // The scope's commit did not end the writer's transaction; tx still owns it.
    EXPECT_TRUE(writer.in_transaction());
    tx.commit();
    // The reader sees row 3 only after tx commits.
    EXPECT_EQ(count_rows(reader, "t"), 3);
}

// After the copy, the destination holds the source's table t, and its own table other is gone.
TEST(OnlineBackup, CopiesTheCommittedContentIntoAnotherDatabase)
{
    Connection from = memory_db("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2)");
    Connection to = memory_db("CREATE TABLE other (b)");
    copy_database(from, to);
    EXPECT_EQ(count_rows(to, "t"), 2);
    EXPECT_THROW((void)query("SELECT b FROM other", {}, to), Error) << "the copy replaces what was there";
}

} // namespace
} // namespace huntloom::db
