#pragma once

// A statement prepared once and run many times on one connection: storing a company's postings
// runs the same few statements for every posting, and preparing them each time would cost more
// than running them.

#include "db/database.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace huntloom::scan {

class Statement
{
public:
    Statement(db::Connection& conn, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs to completion; the number of rows changed.
    std::int64_t run(const db::Params& params);
    // The first row, or nullopt.
    [[nodiscard]] std::optional<db::Row> one(const db::Params& params);

private:
    void bind(const db::Params& params);
    [[noreturn]] void fail(int rc);

    db::Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
    db::Row::Columns columns_;
};

} // namespace huntloom::scan
