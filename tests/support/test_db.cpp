/*
 * Builds in-memory databases migrated to a chosen version with the schema script under the
 * platform's resource root, and inserts test rows; schema_dump lists sqlite_master sorted, so two
 * schemas compare as plain strings.
 */
#include "support/test_db.h"

#include "platform/platform.h"

namespace huntloom::test {

std::filesystem::path schema_script()
{
    return db::schema_script_in(platform::get_platform().resource_root());
}

db::Connection migrated_db()
{
    return db_at_version(db::CurrentVersion);
}

db::Connection db_at_version(int version)
{
    db::Connection conn = db::connect(std::string(db::MemoryPath));
    db::migrate_to(conn, version, schema_script());
    return conn;
}

std::string schema_dump(db::Connection& conn)
{
    std::string dump;
    for (const db::Row& row :
         db::query("SELECT type, name, COALESCE(sql, '') AS sql FROM sqlite_master ORDER BY type, name", {}, conn)) {
        dump += row["type"].as_text() + " " + row["name"].as_text() + ": " + row["sql"].as_text() + "\n";
    }
    return dump;
}

std::int64_t add_company(db::Connection& conn, const std::string& name)
{
    // The name is bound twice: stored as given, and lowered by SQL for normalized_name.
    return db::execute("INSERT INTO companies (name, normalized_name) VALUES (?, lower(?))", {name, name}, conn);
}

std::int64_t add_match(
    db::Connection& conn,
    std::int64_t company_id,
    const std::string& title,
    int last_seen_days_ago,
    const char* track_status)
{
    // A days value of 3 binds '-3 days', so datetime('now', ?) backdates last_seen by three days;
    // a null track_status binds SQL NULL.
    return db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, track_status, last_seen)"
        " VALUES (?, ?, ?, ?, datetime('now', ?))",
        {company_id,
         title,
         "https://jobs.example.com/" + title,
         track_status == nullptr ? db::Value() : db::Value(track_status),
         "-" + std::to_string(last_seen_days_ago) + " days"},
        conn);
}

} // namespace huntloom::test
