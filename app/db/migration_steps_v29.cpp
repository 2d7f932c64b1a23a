// Schema versions from 29 on. As in the earlier ranges, every step checks before it changes
// anything, so running it again changes nothing.

#include "db/migrations.h"
#include "db/schema_probe.h"

#include <array>

namespace huntloom::db {

namespace {

// The results list reads the context status of every match; through this covering index it never
// touches the job descriptions stored beside it.
void v29_context_status_index(Connection& conn)
{
    if (column_exists(conn, "job_contexts", "job_match_id") && column_exists(conn, "job_contexts", "context_status")) {
        conn.exec_script("CREATE INDEX IF NOT EXISTS idx_job_contexts_match_status"
                         " ON job_contexts (job_match_id, context_status)");
    }
}

constexpr std::array Steps{
    MigrationStep{29, v29_context_status_index},
};

} // namespace

std::span<const MigrationStep> migration_steps_v29()
{
    return Steps;
}

} // namespace huntloom::db
