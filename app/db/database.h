#pragma once

// The storage layer: connections on a database file, rows addressable by column name, write
// transactions as scope objects, and the handful of operations every router and engine function
// uses. Callers write their own SQL with `?` placeholders; values are always bound.
//
// SQL failures are thrown as db::Error with SQLite's message, so that a transaction scope can roll
// back as the failure leaves it.

#include "db/value.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace huntloom::db {

inline constexpr std::string_view MemoryPath = ":memory:";

class Error : public std::runtime_error
{
public:
    Error(int code, const std::string& message)
        : std::runtime_error(message)
        , code_(code)
    {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, …), or 0 for our own failures.
    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] bool is_busy() const;
    [[nodiscard]] bool is_constraint() const;

private:
    int code_;
};

// A result row. Values are in the statement's column order and can be looked up by column name
// (or alias); looking up a name the statement does not return throws std::out_of_range.
class Row
{
public:
    using Columns = std::shared_ptr<const std::vector<std::string>>;

    Row(Columns columns, std::vector<Value> values)
        : columns_(std::move(columns))
        , values_(std::move(values))
    {}

    [[nodiscard]] const Value& operator[](std::string_view column) const;
    [[nodiscard]] const Value& at(std::size_t index) const { return values_.at(index); }
    [[nodiscard]] bool has(std::string_view column) const;
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] const std::vector<std::string>& columns() const { return *columns_; }
    [[nodiscard]] const std::vector<Value>& values() const { return values_; }

private:
    Columns columns_;
    std::vector<Value> values_;
};

using Rows = std::vector<Row>;

struct SqliteCloser
{
    void operator()(sqlite3* db) const;
};

// An open, configured connection: foreign keys on, a 5-second wait for locks held elsewhere.
// Used only by the thread that opened it. Movable, not copyable; closes on destruction.
class Connection
{
public:
    explicit Connection(const std::filesystem::path& path);

    [[nodiscard]] sqlite3* handle() const { return db_.get(); }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // True while a transaction (ours or the caller's raw BEGIN) is open.
    [[nodiscard]] bool in_transaction() const;

    // Runs a script of several statements without parameters (schema files, migrations).
    void exec_script(std::string_view sql);

private:
    friend class Transaction;
    friend class StatementRunner;
    std::unique_ptr<sqlite3, SqliteCloser> db_;
    std::filesystem::path path_;
    int savepoint_depth_ = 0;
    // Set when SQLite rolled back an open transaction by itself after a failed statement: every
    // later statement is refused until the transaction scope ends, so nothing after the failure
    // can commit on its own.
    bool transaction_lost_ = false;
};

// A configured connection on `path` (a file, or ":memory:"). The caller always names the file:
// app.db's place is the app's to look up, once, and pass on.
Connection connect(const std::filesystem::path& path);

// A write transaction as a scope object: BEGIN IMMEDIATE on construction (a savepoint when the
// connection is already inside a transaction), COMMIT by commit(), and ROLLBACK when the scope ends
// without commit(), including when an exception leaves it. The connection itself stays open.
class Transaction
{
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    void rollback() noexcept;

    Connection& conn_;
    std::string savepoint_; // empty for an outer transaction
    bool open_ = true;
};

// Runs fn() inside one transaction on conn: commits when fn returns, rolls back and rethrows when
// it throws.
template <class Fn> decltype(auto) transaction(Connection& conn, Fn&& fn)
{
    Transaction tx(conn);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        decltype(auto) result = fn();
        tx.commit();
        return result;
    }
}

// The scoped connection: opens one on `path`, runs fn(conn) inside one write transaction, commits
// when fn returns, rolls back and rethrows when it throws, and always closes. Multi-statement writes
// use this so that all of them land or none does.
template <class Fn> decltype(auto) connection(Fn&& fn, const std::filesystem::path& path)
{
    Connection conn = connect(path);
    return transaction(conn, [&]() -> decltype(auto) { return fn(conn); });
}

// Every operation runs on the connection it is given and commits nothing itself: the caller owns
// the connection and any transaction around it.
[[nodiscard]] Rows query(std::string_view sql, const Params& params, Connection& conn);
[[nodiscard]] std::optional<Row> query_one(std::string_view sql, const Params& params, Connection& conn);

// For an INSERT or REPLACE statement the row id of the inserted row; for any other statement the
// number of rows it changed (the last insert id would still hold an earlier insert's value).
std::int64_t execute(std::string_view sql, const Params& params, Connection& conn);

// What a write did: rows changed, and the connection's last inserted row id (meaningful only when
// an insert changed a row: an INSERT OR IGNORE that was ignored leaves the earlier id).
struct WriteOutcome
{
    std::int64_t changes = 0;
    std::int64_t last_insert_id = 0;
};

// Runs one statement and reports both counts, for callers such as insert-or-ignore that must tell
// "added" from "already present".
WriteOutcome write(std::string_view sql, const Params& params, Connection& conn);

// Runs one statement once per parameter list; the total number of rows changed.
std::int64_t executemany(std::string_view sql, const std::vector<Params>& rows, Connection& conn);

// The record of a row as a JSON object (columns in order), or JSON null for no row.
[[nodiscard]] nlohmann::ordered_json row_to_json(const std::optional<Row>& row);

// Whether the statement counts as an insert for `execute`: after leading white space and whole
// "--" comment lines, it starts with INSERT or REPLACE, in any case.
[[nodiscard]] bool is_insert_statement(std::string_view sql);

} // namespace huntloom::db
