#include "db/database.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace huntloom::db {

namespace fs = std::filesystem;

namespace {

constexpr int BusyTimeoutMs = 5000;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void throw_sqlite(sqlite3* db, int rc)
{
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(rc & 0xff, message);
}

std::string_view skip_space(std::string_view sql)
{
    auto first = std::find_if_not(sql.begin(), sql.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return sql.substr(static_cast<std::size_t>(first - sql.begin()));
}

// Skips white space, semicolons and both kinds of SQL comment: what may follow the one statement
// of a call without being a second statement.
std::string_view skip_filler(std::string_view sql)
{
    for (;;) {
        sql = skip_space(sql);
        if (sql.starts_with(";")) {
            sql.remove_prefix(1);
        } else if (sql.starts_with("--")) {
            auto end = sql.find('\n');
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 1);
        } else if (sql.starts_with("/*")) {
            auto end = sql.find("*/", 2);
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 2);
        } else {
            return sql;
        }
    }
}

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

// Prepares, binds and steps statements on one connection, keeping the rule that nothing runs
// after SQLite has dropped a transaction on its own.
class StatementRunner
{
public:
    explicit StatementRunner(Connection& conn)
        : conn_(conn)
    {}

    StatementHandle prepare(std::string_view sql)
    {
        if (conn_.transaction_lost_) {
            throw Error(
                SQLITE_ABORT, "The transaction was rolled back after an earlier error; nothing more runs in it.");
        }
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(conn_.handle(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
        StatementHandle stmt(raw);
        if (rc != SQLITE_OK) {
            throw_sqlite(conn_.handle(), rc);
        }
        if (stmt == nullptr) {
            throw Error(SQLITE_MISUSE, "The SQL text holds no statement.");
        }
        std::size_t used = static_cast<std::size_t>(tail - sql.data());
        if (!skip_filler(sql.substr(used)).empty()) {
            throw Error(SQLITE_MISUSE, "You can only execute one statement at a time.");
        }
        return stmt;
    }

    void bind(sqlite3_stmt* stmt, const Params& params)
    {
        int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != static_cast<int>(params.size())) {
            throw Error(
                SQLITE_RANGE,
                "Incorrect number of bindings supplied. The statement uses " + std::to_string(expected) +
                    ", and there are " + std::to_string(params.size()) + " supplied.");
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (int i = 0; i < expected; ++i) {
            bind_one(stmt, i + 1, params[static_cast<std::size_t>(i)]);
        }
    }

    // Steps once; true while a row is available.
    bool step(sqlite3_stmt* stmt)
    {
        bool was_in_transaction = conn_.in_transaction();
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        if (was_in_transaction && !conn_.in_transaction()) {
            conn_.transaction_lost_ = true;
        }
        throw_sqlite(conn_.handle(), rc);
    }

    Rows collect(sqlite3_stmt* stmt, std::size_t limit)
    {
        Rows rows;
        Row::Columns columns;
        while (rows.size() < limit && step(stmt)) {
            int count = sqlite3_column_count(stmt);
            if (!columns) {
                auto names = std::make_shared<std::vector<std::string>>();
                for (int i = 0; i < count; ++i) {
                    names->emplace_back(sqlite3_column_name(stmt, i));
                }
                columns = std::move(names);
            }
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                values.push_back(column_value(stmt, i));
            }
            rows.emplace_back(columns, std::move(values));
        }
        return rows;
    }

private:
    void bind_one(sqlite3_stmt* stmt, int index, const Value& value)
    {
        int rc = SQLITE_OK;
        if (value.is_null()) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (value.is_int()) {
            rc = sqlite3_bind_int64(stmt, index, value.as_int());
        } else if (value.is_real()) {
            rc = sqlite3_bind_double(stmt, index, value.as_real());
        } else {
            const std::string& text = value.as_text();
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) {
            throw_sqlite(conn_.handle(), rc);
        }
    }

    static Value column_value(sqlite3_stmt* stmt, int i)
    {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, i));
        case SQLITE_NULL:
            return Value();
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return Value(
                std::string(text == nullptr ? "" : text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
        }
        }
    }

    Connection& conn_;
};

bool Error::is_busy() const
{
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool Error::is_constraint() const
{
    return code_ == SQLITE_CONSTRAINT;
}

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

Connection::Connection(const fs::path& path)
    : path_(path)
{
    std::error_code ec;
    bool is_new_file = path != MemoryPath && !fs::exists(path, ec);
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.string().c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        throw_sqlite(raw, rc);
    }
    if (is_new_file) {
        // The database holds secrets (the USAJOBS key among them): readable by its owner only.
        // SQLite gives its journal files the same permissions.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
    sqlite3_extended_result_codes(raw, 0);
    sqlite3_busy_timeout(raw, BusyTimeoutMs);
    exec_script("PRAGMA foreign_keys = ON");
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(db_.get()) == 0;
}

void Connection::exec_script(std::string_view sql)
{
    if (transaction_lost_) {
        throw Error(SQLITE_ABORT, "The transaction was rolled back after an earlier error; nothing more runs in it.");
    }
    bool was_in_transaction = in_transaction();
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string why = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        if (was_in_transaction && !in_transaction()) {
            transaction_lost_ = true;
        }
        throw Error(rc & 0xff, why);
    }
}

fs::path default_db_path()
{
    auto appdata = platform::get_platform().appdata_dir();
    if (!appdata) {
        throw Error(0, appdata.error());
    }
    return *appdata / "app.db";
}

Connection connect(const std::optional<fs::path>& path)
{
    return Connection(path ? *path : default_db_path());
}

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
        conn_.exec_script("BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction()
{
    if (open_) {
        rollback();
    }
}

void Transaction::commit()
{
    if (conn_.transaction_lost_) {
        throw Error(SQLITE_ABORT, "The transaction was rolled back after an earlier error and cannot be committed.");
    }
    if (savepoint_.empty()) {
        conn_.exec_script("COMMIT");
    } else {
        conn_.exec_script("RELEASE " + savepoint_);
        --conn_.savepoint_depth_;
    }
    open_ = false;
}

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
    if (!conn_.transaction_lost_) {
        std::string sql = "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_;
        sqlite3_exec(conn_.handle(), sql.c_str(), nullptr, nullptr, nullptr);
    }
}

namespace {

// Runs `work` on the given connection, or on a fresh connection on app.db that is closed after.
template <class Work> auto with_connection(OptionalConnection given, Work&& work)
{
    if (Connection* conn = given.get()) {
        return work(*conn);
    }
    Connection own = connect();
    return work(own);
}

Rows run_query(Connection& conn, std::string_view sql, const Params& params, std::size_t limit)
{
    StatementRunner runner(conn);
    auto stmt = runner.prepare(sql);
    runner.bind(stmt.get(), params);
    return runner.collect(stmt.get(), limit);
}

} // namespace

Rows query(std::string_view sql, const Params& params, OptionalConnection conn)
{
    return with_connection(conn, [&](Connection& c) { return run_query(c, sql, params, SIZE_MAX); });
}

std::optional<Row> query_one(std::string_view sql, const Params& params, OptionalConnection conn)
{
    return with_connection(conn, [&](Connection& c) -> std::optional<Row> {
        Rows rows = run_query(c, sql, params, 1);
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    });
}

WriteOutcome write(std::string_view sql, const Params& params, OptionalConnection conn)
{
    return with_connection(conn, [&](Connection& c) {
        StatementRunner runner(c);
        auto stmt = runner.prepare(sql);
        runner.bind(stmt.get(), params);
        while (runner.step(stmt.get())) {
        }
        return WriteOutcome{sqlite3_changes64(c.handle()), sqlite3_last_insert_rowid(c.handle())};
    });
}

std::int64_t execute(std::string_view sql, const Params& params, OptionalConnection conn)
{
    WriteOutcome outcome = write(sql, params, conn);
    return is_insert_statement(sql) ? outcome.last_insert_id : outcome.changes;
}

std::int64_t executemany(std::string_view sql, const std::vector<Params>& rows, OptionalConnection conn)
{
    auto run = [&](Connection& c) -> std::int64_t {
        StatementRunner runner(c);
        auto stmt = runner.prepare(sql);
        std::int64_t total = 0;
        for (const Params& params : rows) {
            runner.bind(stmt.get(), params);
            while (runner.step(stmt.get())) {
            }
            total += sqlite3_changes64(c.handle());
        }
        return total;
    };
    if (Connection* given = conn.get()) {
        return run(*given);
    }
    return connection([&](Connection& own) { return run(own); });
}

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
