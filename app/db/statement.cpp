/*
 * Wraps SQLite prepared statements. The constructor prepares exactly one statement and caches its
 * column names. bind() resets the statement and fills its parameters by position or by name.
 * step() refuses to run on a connection whose transaction was lost and records failures through
 * StatementRunner. The run, one and all helpers chain bind, stepping and a ResetOnExit guard, so
 * the statement is reset when the call ends, even by a throw. Column readers read the current row
 * by index, or by name through the cached names. ReadScope begins a transaction only when none is
 * open and rolls it back unless committed.
 */
#include "db/statement.h"

#include "db/detail/guard.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace huntloom::db {

namespace {

std::string_view skip_space(std::string_view sql)
{
    // The lambda takes unsigned char because std::isspace is undefined for negative values, which
    // bytes above 127 would be as plain char.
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
            // A line comment with no newline runs to the end of the text, so all the rest counts
            // as filler.
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 1);
        } else if (sql.starts_with("/*")) {
            auto end = sql.find("*/", 2);
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 2);
        } else {
            return sql;
        }
    }
}

// Leaves the statement reset however the call ends, so it never holds a read open.
struct ResetOnExit
{
    Statement& statement;
    ~ResetOnExit() { statement.reset(); }
};

huntloom::Error missing_column(std::string_view name)
{
    return huntloom::Error::make(
        ErrorKind::failed, "missing_column", "no column named " + std::string(name) + " in this row");
}

} // namespace

void throw_sqlite(sqlite3* db, int rc)
{
    // Without a connection there is no per-connection message, so the generic text for the code is
    // used. Masking with 0xff keeps the primary result code, e.g. SQLITE_IOERR_READ (266) becomes
    // SQLITE_IOERR (10).
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw db::Error(rc & 0xff, message);
}

void StatementRunner::refuse_if_lost(const Connection& conn)
{
    // This is checked before preparing and before every step, so while the flag is set nothing new
    // runs on the connection.
    if (conn.transaction_lost_) {
        throw db::Error(
            SQLITE_ABORT, "The transaction was rolled back after an earlier error; nothing more runs in it.");
    }
}

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

Statement::Statement(Connection& conn, std::string_view sql, Use use)
    : conn_(&conn)
{
    StatementRunner::refuse_if_lost(conn);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
    const unsigned flags = use == Use::reused ? SQLITE_PREPARE_PERSISTENT : 0;
    int rc = sqlite3_prepare_v3(conn.handle(), sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
    // The handle takes ownership before any check, so the throws below still finalize a prepared
    // statement.
    stmt_.reset(raw);
    if (rc != SQLITE_OK) {
        throw_sqlite(conn.handle(), rc);
    }
    // Text that holds only white space or comments prepares with SQLITE_OK but yields no
    // statement.
    if (stmt_ == nullptr) {
        throw db::Error(SQLITE_MISUSE, "The SQL text holds no statement.");
    }
    // tail points just past the first statement. "SELECT 1; SELECT 2" fails here, while "SELECT 1;
    // -- done" passes because only filler follows.
    if (!skip_filler(sql.substr(static_cast<std::size_t>(tail - sql.data()))).empty()) {
        throw db::Error(SQLITE_MISUSE, "You can only execute one statement at a time.");
    }
    // The names are built once per statement, and row() hands this same column list to each Row it
    // makes.
    auto names = std::make_shared<std::vector<std::string>>();
    const int count = sqlite3_column_count(raw);
    names->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names->emplace_back(sqlite3_column_name(raw, i));
    }
    columns_ = std::move(names);
}

int Statement::parameter_count() const
{
    return sqlite3_bind_parameter_count(stmt_.get());
}

namespace {

void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const Value& value)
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
        // SQLITE_TRANSIENT makes SQLite copy the text, so the Value need not outlive the binding.
        rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
        throw_sqlite(db, rc);
    }
}

} // namespace

Statement& Statement::bind(const Params& params)
{
    sqlite3_stmt* stmt = stmt_.get();
    // SQLite accepts new bindings only on a reset statement, so a statement left mid-result is
    // reset first.
    sqlite3_reset(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    // Rejecting a count mismatch means no parameter keeps an earlier value or stays unbound as
    // NULL.
    if (expected != static_cast<int>(params.size())) {
        throw db::Error(
            SQLITE_RANGE,
            "Incorrect number of bindings supplied. The statement uses " + std::to_string(expected) +
                ", and there are " + std::to_string(params.size()) + " supplied.");
    }
    for (int i = 0; i < expected; ++i) {
        // SQLite numbers parameters from 1, so params[0] binds index 1.
        bind_value(conn_->handle(), stmt, i + 1, params[static_cast<std::size_t>(i)]);
    }
    return *this;
}

void Statement::resolve_names(std::initializer_list<Named> params)
{
    // Names equal to the cached slots, in the same order, reuse the earlier lookups. Binding
    // {":a", ":b"} twice resolves once, while {":b", ":a"} after it resolves again.
    const bool same =
        named_.size() == params.size() &&
        std::equal(params.begin(), params.end(), named_.begin(), [](const Named& given, const NamedSlot& slot) {
            return given.name == slot.name;
        });
    if (same) {
        return;
    }
    // The cache is cleared before resolving, so a throw below leaves no stale slots and the next
    // call resolves again.
    named_.clear();
    sqlite3_stmt* stmt = stmt_.get();
    const int expected = sqlite3_bind_parameter_count(stmt);
    // The vector is indexed by parameter number 1..expected, and entry 0 is unused. A
    // sqlite3_bind_parameter_index result of 0 means the name was not found.
    std::vector<bool> bound(static_cast<std::size_t>(expected) + 1, false);
    std::vector<NamedSlot> slots;
    slots.reserve(params.size());
    for (const Named& param : params) {
        NamedSlot slot{std::string(param.name), 0};
        slot.index = sqlite3_bind_parameter_index(stmt, slot.name.c_str());
        if (slot.index == 0) {
            throw db::Error(SQLITE_RANGE, "The statement has no parameter named " + slot.name + ".");
        }
        if (bound[static_cast<std::size_t>(slot.index)]) {
            throw db::Error(SQLITE_RANGE, "The parameter " + slot.name + " is bound twice.");
        }
        bound[static_cast<std::size_t>(slot.index)] = true;
        slots.push_back(std::move(slot));
    }
    // Every name here was found and none was repeated, so a shortfall means some parameter was
    // left unnamed. For example, SQL with :a and :b given only :a fails with 2 against 1.
    if (static_cast<int>(slots.size()) != expected) {
        throw db::Error(
            SQLITE_RANGE,
            "Incorrect number of bindings supplied. The statement uses " + std::to_string(expected) +
                ", and there are " + std::to_string(slots.size()) + " supplied.");
    }
    named_ = std::move(slots);
}

Statement& Statement::bind(std::initializer_list<Named> params)
{
    sqlite3_stmt* stmt = stmt_.get();
    sqlite3_reset(stmt);
    resolve_names(params);
    // named_ holds the slots in the order of params, so walking both together pairs each value
    // with its index.
    auto slot = named_.begin();
    for (const Named& param : params) {
        bind_value(conn_->handle(), stmt, slot->index, param.value);
        ++slot;
    }
    return *this;
}

bool Statement::step()
{
    StatementRunner::refuse_if_lost(*conn_);
    // This is captured before stepping, because a failed step can make SQLite roll back the
    // transaction and change what in_transaction reports.
    const bool was_in_transaction = conn_->in_transaction();
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    StatementRunner::note_failure(*conn_, was_in_transaction);
    throw_sqlite(conn_->handle(), rc);
}

void Statement::reset()
{
    sqlite3_reset(stmt_.get());
}

void Statement::run_to_end()
{
    while (step()) {
    }
}

std::int64_t Statement::run(const Params& params)
{
    bind(params);
    // The guard resets even when a step throws, so the statement does not keep a read open after
    // the call.
    ResetOnExit reset{*this};
    run_to_end();
    // sqlite3_changes64 counts rows changed by the most recently completed INSERT, UPDATE or
    // DELETE on the connection.
    return sqlite3_changes64(conn_->handle());
}

std::int64_t Statement::run(std::initializer_list<Named> params)
{
    bind(params);
    ResetOnExit reset{*this};
    run_to_end();
    return sqlite3_changes64(conn_->handle());
}

std::optional<Row> Statement::one(const Params& params)
{
    bind(params);
    ResetOnExit reset{*this};
    if (!step()) {
        return std::nullopt;
    }
    // The row is copied out before stepping on, because the next step invalidates the current
    // column values.
    Row first = row();
    // A write with RETURNING finishes its work only when stepped to the end.
    run_to_end();
    return first;
}

std::optional<Row> Statement::one(std::initializer_list<Named> params)
{
    bind(params);
    ResetOnExit reset{*this};
    if (!step()) {
        return std::nullopt;
    }
    Row first = row();
    run_to_end();
    return first;
}

Rows Statement::all(const Params& params, std::size_t limit)
{
    bind(params);
    ResetOnExit reset{*this};
    Rows rows;
    // The limit is tested before stepping. With a limit of 0 the statement is never stepped, and
    // with a limit of 2 a third row is never fetched.
    while (rows.size() < limit && step()) {
        rows.push_back(row());
    }
    return rows;
}

int Statement::column_count() const
{
    return sqlite3_column_count(stmt_.get());
}

ColumnType Statement::type(int column) const
{
    // SQLITE_TEXT reaches the default branch.
    switch (sqlite3_column_type(stmt_.get(), column)) {
    case SQLITE_NULL:
        return ColumnType::null;
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_BLOB:
        return ColumnType::blob;
    default:
        return ColumnType::text;
    }
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_.get(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(stmt_.get(), column);
}

std::string_view Statement::text(int column) const
{
    // SQLite gives a null pointer for a NULL column. sqlite3_column_bytes is called after
    // sqlite3_column_text, so the length is that of the text form, e.g. an integer 42 reads as
    // "42".
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (chars == nullptr) {
        return {};
    }
    return {chars, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

std::optional<std::int64_t> Statement::int64_or_null(int column) const
{
    switch (type(column)) {
    case ColumnType::integer:
        return sqlite3_column_int64(stmt_.get(), column);
    case ColumnType::real:
        // A real is truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(sqlite3_column_double(stmt_.get(), column));
    default:
        return std::nullopt;
    }
}

std::optional<double> Statement::real_or_null(int column) const
{
    switch (type(column)) {
    case ColumnType::integer:
    case ColumnType::real:
        return sqlite3_column_double(stmt_.get(), column);
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> Statement::text_or_null(int column) const
{
    // NULL is tested first because text() answers "" for NULL just as for an empty string.
    if (is_null(column)) {
        return std::nullopt;
    }
    return text(column);
}

Value Statement::value(int column) const
{
    switch (type(column)) {
    case ColumnType::integer:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_.get(), column)));
    case ColumnType::real:
        return Value(sqlite3_column_double(stmt_.get(), column));
    case ColumnType::null:
        return Value();
    // A blob reaches this branch and comes back as text of its bytes, since Value has no blob
    // alternative.
    default:
        return Value(std::string(text(column)));
    }
}

Row Statement::row() const
{
    const int count = column_count();
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values.push_back(value(i));
    }
    return Row(columns_, std::move(values));
}

Result<int> Statement::column(std::string_view name) const
{
    // This is a linear search over the names cached at prepare time. If two columns share a name,
    // e.g. both aliased id, the first one wins.
    const auto& names = *columns_;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return tl::unexpected(missing_column(name));
}

Result<std::int64_t> Statement::int64(std::string_view name) const
{
    // A failed lookup passes its error through unchanged; only a found index is read.
    return column(name).map([this](int i) { return int64(i); });
}

Result<double> Statement::real(std::string_view name) const
{
    return column(name).map([this](int i) { return real(i); });
}

Result<std::string_view> Statement::text(std::string_view name) const
{
    return column(name).map([this](int i) { return text(i); });
}

Result<std::optional<std::int64_t>> Statement::int64_or_null(std::string_view name) const
{
    return column(name).map([this](int i) { return int64_or_null(i); });
}

Result<std::optional<double>> Statement::real_or_null(std::string_view name) const
{
    return column(name).map([this](int i) { return real_or_null(i); });
}

Result<std::optional<std::string_view>> Statement::text_or_null(std::string_view name) const
{
    return column(name).map([this](int i) { return text_or_null(i); });
}

ReadScope::ReadScope(Connection& conn)
    : conn_(conn)
{
    // Inside a transaction that is already open, open_ stays false, so commit() and the destructor
    // leave that transaction alone.
    if (!conn_.in_transaction()) {
        conn_.exec_script("BEGIN");
        open_ = true;
    }
}

ReadScope::~ReadScope()
{
    if (!open_) {
        return;
    }
    StatementRunner::forget_loss(conn_);
    // SQLite may already have rolled the transaction back after an error, so ROLLBACK is sent only
    // while one is open. Its result is ignored, since a destructor must not throw.
    if (conn_.in_transaction()) {
        sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void ReadScope::commit()
{
    if (!open_) {
        return;
    }
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    conn_.exec_script("COMMIT");
    open_ = false;
}

std::int64_t total_changes(const Connection& conn)
{
    return sqlite3_total_changes64(conn.handle());
}

bool like(const char* pattern, const char* text)
{
    // sqlite3_strlike returns 0 on a match, and its last argument 0 means no escape character.
    return sqlite3_strlike(pattern, text, 0) == 0;
}

} // namespace huntloom::db
