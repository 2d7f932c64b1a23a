#pragma once

// Inside app/db only. The rule every statement, scope and script on a connection keeps: once
// SQLite has rolled back an open transaction by itself after a failed statement, nothing more runs
// on the connection until the scope that opened the transaction ends. `StatementRunner` is the name
// database.h lets reach the connection's flag.

#include "db/database.h"

struct sqlite3;

namespace huntloom::db {

class StatementRunner
{
public:
    // Throws db::Error when the connection's transaction was lost.
    static void refuse_if_lost(const Connection& conn);
    // After a failed statement: the transaction that was open before it is gone, so it was lost.
    static void note_failure(Connection& conn, bool was_in_transaction)
    {
        if (was_in_transaction && !conn.in_transaction()) {
            conn.transaction_lost_ = true;
        }
    }
    // The scope that opened the transaction has ended.
    static void forget_loss(Connection& conn) { conn.transaction_lost_ = false; }
};

// Throws db::Error with the connection's message for SQLite result code `rc`.
[[noreturn]] void throw_sqlite(sqlite3* db, int rc);

} // namespace huntloom::db
