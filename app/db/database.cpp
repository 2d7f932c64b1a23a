/*
 * Implements the SQLite storage layer: opening and configuring connections, column-name lookups on
 * rows, nested transactions through savepoints, and query and write helpers built on `Statement`.
 * A connection shares two pieces of state with `Transaction` and `StatementRunner`.
 * `savepoint_depth_` names nested savepoints, and `transaction_lost_` marks a transaction SQLite
 * has already rolled back. Each `Transaction` ends in one commit or one rollback at scope exit.
 * Commit is refused while the transaction is lost, and only the outermost rollback clears that
 * flag.
 */
#include "db/database.h"

#include "db/detail/guard.h"
#include "db/statement.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace huntloom::db {

namespace fs = std::filesystem;

namespace {

constexpr int BusyTimeoutMs = 5000;

std::string_view skip_space(std::string_view sql)
{
    auto first = std::find_if_not(sql.begin(), sql.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return sql.substr(static_cast<std::size_t>(first - sql.begin()));
}

// Compares only the prefix, case-insensitively, without looking at what follows it.
bool starts_with_word(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) {
        return false;
    }
    return std::equal(word.begin(), word.end(), text.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

} // namespace

// SQLITE_LOCKED counts as busy too, so callers can treat both as "retry later".
bool Error::is_busy() const
{
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool Error::is_constraint() const
{
    return code_ == SQLITE_CONSTRAINT;
}

// A linear search: when a statement returns a name twice, as a join with `*` can, the first column
// wins.
const Value& Row::operator[](std::string_view column) const
{
    const auto& names = *columns_;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == column) {
            return values_[i];
        }
    }
    throw std::out_of_range("no column named " + std::string(column) + " in this row");
}

bool Row::has(std::string_view column) const
{
    return std::find(columns_->begin(), columns_->end(), column) != columns_->end();
}

void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

// Whether the file is new must be known before opening, because opening with CREATE makes it.
// Permission errors land in `ec` and are ignored.
Connection::Connection(const fs::path& path)
    : path_(path)
{
    std::error_code ec;
    bool is_new_file = path != MemoryPath && !fs::exists(path, ec);
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // NOMUTEX drops SQLite's per-connection locking, which relies on the one-thread use the header
    // states.
    int rc = sqlite3_open_v2(path.string().c_str(), &raw, flags, nullptr);
    // The handle is owned before the check, because SQLite can return a handle even on failure,
    // and it must still be closed.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        throw_sqlite(raw, rc);
    }
    if (is_new_file) {
        // The database holds secrets (the USAJOBS key among them): readable by its owner only.
        // SQLite gives its journal files the same permissions.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
    // With extended codes off, codes compare directly against primary values such as SQLITE_BUSY.
    sqlite3_extended_result_codes(raw, 0);
    sqlite3_busy_timeout(raw, BusyTimeoutMs);
    // SQLite turns foreign keys on per connection, so each connection sets this.
    exec_script("PRAGMA foreign_keys = ON");
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(db_.get()) == 0;
}

// `was_in_transaction` is read before the script runs, so `note_failure` learns whether a
// transaction was open when the failure happened. `rc & 0xff` keeps the primary code.
void Connection::exec_script(std::string_view sql)
{
    StatementRunner::refuse_if_lost(*this);
    bool was_in_transaction = in_transaction();
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string why = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        StatementRunner::note_failure(*this, was_in_transaction);
        throw Error(rc & 0xff, why);
    }
}

Connection connect(const fs::path& path)
{
    return Connection(path);
}

// When nested, the savepoint is named from the incremented depth: inside a BEGIN the first level
// is "hl_savepoint_1" and the next "hl_savepoint_2". A failed SAVEPOINT restores the depth so the
// name can be reused.
Transaction::Transaction(Connection& conn)
    : conn_(conn)
{
    if (conn_.in_transaction()) {
        savepoint_ = "hl_savepoint_" + std::to_string(++conn_.savepoint_depth_);
        try {
            conn_.exec_script("SAVEPOINT " + savepoint_);
        } catch (...) {
            --conn_.savepoint_depth_;
            throw;
        }
    } else {
        // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout, instead of
        // failing at the first write.
        conn_.exec_script("BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction()
{
    if (open_) {
        rollback();
    }
}

// When this throws, `open_` stays true, so the destructor rolls back. The same happens when COMMIT
// or RELEASE fails.
void Transaction::commit()
{
    if (conn_.transaction_lost_) {
        throw Error(SQLITE_ABORT, "The transaction was rolled back after an earlier error and cannot be committed.");
    }
    if (savepoint_.empty()) {
        conn_.exec_script("COMMIT");
    } else {
        conn_.exec_script("RELEASE " + savepoint_);
        // The depth is lowered only after RELEASE succeeded.
        --conn_.savepoint_depth_;
    }
    open_ = false;
}

// Errors are ignored, since this runs from the destructor. The outer level clears the lost flag,
// and it sends ROLLBACK only if SQLite has not already ended the transaction.
void Transaction::rollback() noexcept
{
    open_ = false;
    if (savepoint_.empty()) {
        conn_.transaction_lost_ = false;
        if (conn_.in_transaction()) {
            sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return;
    }
    --conn_.savepoint_depth_;
    // A lost transaction no longer holds this savepoint, so nothing is sent. The flag stays set
    // for the outer scope to clear.
    if (!conn_.transaction_lost_) {
        std::string sql = "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_;
        sqlite3_exec(conn_.handle(), sql.c_str(), nullptr, nullptr, nullptr);
    }
}

Rows query(std::string_view sql, const Params& params, Connection& conn)
{
    return Statement(conn, sql, Statement::Use::once).all(params);
}

std::optional<Row> query_one(std::string_view sql, const Params& params, Connection& conn)
{
    // The row limit of 1 stops stepping after the first row.
    Rows rows = Statement(conn, sql, Statement::Use::once).all(params, 1);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

WriteOutcome write(std::string_view sql, const Params& params, Connection& conn)
{
    Statement(conn, sql, Statement::Use::once).run(params);
    // Both counts are read from the same handle right after the statement, before anything else
    // can run on it.
    return WriteOutcome{sqlite3_changes64(conn.handle()), sqlite3_last_insert_rowid(conn.handle())};
}

std::int64_t execute(std::string_view sql, const Params& params, Connection& conn)
{
    WriteOutcome outcome = write(sql, params, conn);
    return is_insert_statement(sql) ? outcome.last_insert_id : outcome.changes;
}

std::int64_t executemany(std::string_view sql, const std::vector<Params>& rows, Connection& conn)
{
    // One prepared statement serves every parameter list; the total adds up what each `run`
    // returns.
    Statement statement(conn, sql);
    std::int64_t total = 0;
    for (const Params& params : rows) {
        total += statement.run(params);
    }
    return total;
}

// NULL values, and any type other than integer, real or text, stay JSON null. A repeated column
// name keeps the later value.
nlohmann::ordered_json row_to_json(const std::optional<Row>& row)
{
    if (!row) {
        return nullptr;
    }
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < row->size(); ++i) {
        const Value& value = row->at(i);
        nlohmann::ordered_json& slot = record[row->columns()[i]];
        if (value.is_int()) {
            slot = value.as_int();
        } else if (value.is_real()) {
            slot = value.as_real();
        } else if (value.is_text()) {
            slot = value.as_text();
        }
    }
    return record;
}

// Example: "  -- note\n insert into t …" skips the comment line and answers true. A comment with
// no newline after it leaves nothing to test, so the answer is false.
bool is_insert_statement(std::string_view sql)
{
    sql = skip_space(sql);
    while (sql.starts_with("--")) {
        auto end = sql.find('\n');
        sql = end == std::string_view::npos ? std::string_view{} : skip_space(sql.substr(end + 1));
    }
    return starts_with_word(sql, "INSERT") || starts_with_word(sql, "REPLACE");
}

} // namespace huntloom::db
