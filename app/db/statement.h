#pragma once

// Prepared statements and read scopes: the one way SQL reaches SQLite outside database.cpp's
// one-shot helpers (which run on it too).
//
// A Statement is prepared once and run many times: storing a scan's postings runs the same few
// statements for every posting, and preparing them each time would cost more than running them.
// Binding is checked against the statement's parameters (a value too many or too few is an
// error, never a silently unbound NULL), statements with many parameters bind them by name next
// to their SQL, and the columns of the row a statement stands on are read in place by index, or by
// name with a missing name answered as an error value. Every step keeps the connection's rule that
// nothing runs after SQLite rolled back the open transaction by itself.

#include "db/database.h"
#include "util/error.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace huntloom::db {

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* stmt) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// One named parameter: the name as the SQL writes it, with its colon (":title").
struct Named
{
    std::string_view name;
    Value value;
};

enum class ColumnType
{
    null,
    integer,
    real,
    text,
    blob
};

class Statement
{
public:
    // `reused` keeps the prepared form for many runs; `once` is for a statement run a single time.
    enum class Use
    {
        reused,
        once
    };

    // Prepares exactly one statement; throws db::Error for bad SQL, a second statement in the text
    // or a connection whose transaction was lost.
    Statement(Connection& conn, std::string_view sql, Use use = Use::reused);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Binding resets the statement and replaces every earlier value. Positional values must match
    // the statement's parameter count; named values must name each parameter exactly once.
    // Either mismatch throws db::Error.
    Statement& bind(const Params& params);
    Statement& bind(std::initializer_list<Named> params);

    // Steps once: true while a row is available. Throws db::Error when the statement fails.
    bool step();
    // Back to before the first row (bindings kept), so it holds no read open.
    void reset();

    // Bind, run to the end and reset: the number of rows changed.
    std::int64_t run(const Params& params);
    std::int64_t run(std::initializer_list<Named> params);
    // Bind, read the first row (a write with RETURNING still runs to its end) and reset.
    [[nodiscard]] std::optional<Row> one(const Params& params);
    [[nodiscard]] std::optional<Row> one(std::initializer_list<Named> params);
    // Bind and read up to `limit` rows, then reset.
    [[nodiscard]] Rows all(const Params& params, std::size_t limit = SIZE_MAX);

    // The current row, valid after step() returned true and until the next step or reset.
    [[nodiscard]] int column_count() const;
    [[nodiscard]] const std::vector<std::string>& column_names() const { return *columns_; }
    [[nodiscard]] ColumnType type(int column) const;
    [[nodiscard]] bool is_null(int column) const { return type(column) == ColumnType::null; }
    // As SQLite converts: a real truncated, NULL as 0, text by its leading number.
    [[nodiscard]] std::int64_t int64(int column) const;
    [[nodiscard]] double real(int column) const;
    // The bytes as stored ("" for NULL); the view lasts until the next step or reset.
    [[nodiscard]] std::string_view text(int column) const;
    // Numbers only: an integer or a real (truncated for int64); nullopt for NULL, text and blobs.
    [[nodiscard]] std::optional<std::int64_t> int64_or_null(int column) const;
    [[nodiscard]] std::optional<double> real_or_null(int column) const;
    [[nodiscard]] std::optional<std::string_view> text_or_null(int column) const;
    [[nodiscard]] Value value(int column) const;
    // The current row as a Row (values copied).
    [[nodiscard]] Row row() const;

    // The index of a result column by name or alias; an error value when the statement has none.
    [[nodiscard]] Result<int> column(std::string_view name) const;
    [[nodiscard]] Result<std::int64_t> int64(std::string_view name) const;
    [[nodiscard]] Result<double> real(std::string_view name) const;
    [[nodiscard]] Result<std::string_view> text(std::string_view name) const;
    [[nodiscard]] Result<std::optional<std::int64_t>> int64_or_null(std::string_view name) const;
    [[nodiscard]] Result<std::optional<double>> real_or_null(std::string_view name) const;
    [[nodiscard]] Result<std::optional<std::string_view>> text_or_null(std::string_view name) const;

    [[nodiscard]] int parameter_count() const;

private:
    struct NamedSlot
    {
        std::string name;
        int index = 0;
    };

    void run_to_end();
    void resolve_names(std::initializer_list<Named> params);

    Connection* conn_;
    StatementHandle stmt_;
    Row::Columns columns_;
    // The parameter indexes of the last list of names bound, in the order given: a statement bound
    // by the same names row after row looks each one up once.
    std::vector<NamedSlot> named_;
};

// A consistent view for several reads: a deferred BEGIN on construction, COMMIT by commit(), and
// ROLLBACK when the scope ends otherwise. Inside a transaction that is already open the reads are
// consistent anyway, and the scope does nothing.
class ReadScope
{
public:
    explicit ReadScope(Connection& conn);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    void commit();

private:
    Connection& conn_;
    bool open_ = false; // this scope began the transaction and has not ended it
};

// Rows changed by every write through the connection since it opened.
[[nodiscard]] std::int64_t total_changes(const Connection& conn);

// `text LIKE pattern` as SQLite evaluates it (no escape character); both NUL-terminated.
[[nodiscard]] bool like(const char* pattern, const char* text);

} // namespace huntloom::db
