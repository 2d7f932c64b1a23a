#pragma once

// What SQLite makes of the statements the app runs: the texts run on a connection while a trace
// lives, and the plan SQLite chooses for a text. Tests use them to hold the hot statements to the
// indexes they search.

#include "db/database.h"

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::db {

// Records the SQL text of every statement run on the connection while it lives, once per text, in
// the order first run.
class StatementTrace
{
public:
    explicit StatementTrace(Connection& conn);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    [[nodiscard]] const std::vector<std::string>& statements() const { return statements_; }

private:
    static int on_statement(unsigned kind, void* self, void* statement, void* text);

    Connection& conn_;
    std::vector<std::string> statements_;
};

// The plan of one statement, a line per step as EXPLAIN QUERY PLAN words it ("SCAN m",
// "SEARCH c USING INTEGER PRIMARY KEY (rowid=?)"). Parameters stay unbound.
[[nodiscard]] std::vector<std::string> query_plan(Connection& conn, std::string_view sql);

} // namespace huntloom::db
