#pragma once

// Whole-database copies through SQLite's online backup: readers and writers of the source may go
// on while it runs, and the destination ends up with one consistent, committed state of it.

#include "db/database.h"

namespace huntloom::db {

// Replaces the content of `to` with the content of `from`. Waits out locks held by others; throws
// db::Error when the copy cannot start or fails (the destination is then left as SQLite leaves a
// failed backup: unchanged unless the failure came while writing it).
void copy_database(Connection& from, Connection& to);

} // namespace huntloom::db
