/*
 * Wraps one sqlite3 prepared statement for repeated use on a single connection. bind resets the
 * statement and rebinds positional values, run steps it to the end and reports the rows changed,
 * and one returns its first row with shared column names. A ResetGuard in each runner resets the
 * statement on every exit, including a throw. fail turns an SQLite code into a db::Error carrying
 * the connection's message.
 */
#include "engine/scan/statement.h"

#include <sqlite3.h>

namespace huntloom::scan {

namespace {

// Leaves the statement reset however the call ends, so it never holds a read open.
struct ResetGuard
{
    sqlite3_stmt* stmt;
    ~ResetGuard() { sqlite3_reset(stmt); }
};

// Integers, floats and NULL map to their own Value kinds. Every other type, text or blob, becomes
// a string sized by column_bytes, so embedded zero bytes survive; a null pointer becomes empty
// text.
db::Value column_value(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return db::Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return db::Value(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return db::Value();
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return db::Value(
            std::string(text == nullptr ? "" : text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    }
}

} // namespace

Statement::Statement(db::Connection& conn, std::string_view sql)
    : conn_(conn)
{
    // The persistent flag tells SQLite the statement is kept for a long time. A failed prepare
    // finalizes whatever it produced before throwing.
    int rc = sqlite3_prepare_v3(
        conn.handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(rc);
    }
    // Column names are read once here and shared by every Row that one returns.
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
        names->emplace_back(sqlite3_column_name(stmt_, i));
    }
    columns_ = std::move(names);
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::fail(int rc)
{
    // Masking with 0xff keeps the primary result code of an extended one.
    throw db::Error(rc & 0xff, sqlite3_errmsg(conn_.handle()));
}

void Statement::bind(const db::Params& params)
{
    // The reset comes first because bindings cannot change on a statement that is part-way through
    // its steps.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // Values bind by position, so their count must match exactly. SQLite numbers parameters from
    // 1.
    if (sqlite3_bind_parameter_count(stmt_) != static_cast<int>(params.size())) {
        throw db::Error(SQLITE_RANGE, "wrong number of statement parameters");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const db::Value& value = params[i];
        int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        if (value.is_null()) {
            rc = sqlite3_bind_null(stmt_, index);
        } else if (value.is_int()) {
            rc = sqlite3_bind_int64(stmt_, index, value.as_int());
        } else if (value.is_real()) {
            rc = sqlite3_bind_double(stmt_, index, value.as_real());
        } else {
            const std::string& text = value.as_text();
            // SQLITE_TRANSIENT makes SQLite copy the text, so params need not outlive the call.
            rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
}

std::int64_t Statement::run(const db::Params& params)
{
    bind(params);
    ResetGuard reset{stmt_};
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt_);
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    // The rows changed by the most recent statement on the connection, read before the guard
    // resets.
    return sqlite3_changes64(conn_.handle());
}

std::optional<db::Row> Statement::one(const db::Params& params)
{
    bind(params);
    ResetGuard reset{stmt_};
    int rc = sqlite3_step(stmt_);
    // No row at all gives nullopt; the guard still resets the statement.
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        fail(rc);
    }
    std::vector<db::Value> values;
    int count = sqlite3_column_count(stmt_);
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values.push_back(column_value(stmt_, i));
    }
    // A write with RETURNING finishes its work only when stepped to the end.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    return db::Row(columns_, std::move(values));
}

} // namespace huntloom::scan
