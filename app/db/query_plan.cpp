/*
 * Collects statement texts through SQLite's trace hook, and reads plans by prefixing EXPLAIN QUERY
 * PLAN.
 */
#include "db/query_plan.h"

#include "db/statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace huntloom::db {

StatementTrace::StatementTrace(Connection& conn)
    : conn_(conn)
{
    // Passes this as the callback context, which is why the class cannot be copied.
    sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, &StatementTrace::on_statement, this);
}

StatementTrace::~StatementTrace()
{
    // A zero mask and a null callback remove the trace from the connection.
    sqlite3_trace_v2(conn_.handle(), 0, nullptr, nullptr);
}

int StatementTrace::on_statement(unsigned kind, void* self, void* statement, void* /*text*/)
{
    if (kind != SQLITE_TRACE_STMT) {
        return 0;
    }
    // The statement's own text: the trace's text is a trigger's comment for statements run inside one.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql == nullptr) {
        return 0;
    }
    auto& statements = static_cast<StatementTrace*>(self)->statements_;
    // A linear search keeps each text once, in first-run order; a repeated statement adds nothing.
    if (std::find(statements.begin(), statements.end(), sql) == statements.end()) {
        statements.emplace_back(sql);
    }
    return 0;
}

std::vector<std::string> query_plan(Connection& conn, std::string_view sql)
{
    Statement explain(conn, "EXPLAIN QUERY PLAN " + std::string(sql), Statement::Use::once);
    // The detail column is looked up by name once and then read from every row.
    const int detail = explain.column("detail").value();
    std::vector<std::string> lines;
    while (explain.step()) {
        lines.emplace_back(explain.text(detail));
    }
    return lines;
}

} // namespace huntloom::db
