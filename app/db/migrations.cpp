/*
 * Brings a database's stored schema version up to a target by running registered steps in order.
 * step_table merges the per-range step lists into one map keyed by version, built once. run_steps
 * reads the stored version, lays down the base script when none is stored, then applies each
 * missing version and stamps it, all inside one transaction call. The public entry points differ
 * only in target and in whether a base script may be run.
 */
#include "db/migrations.h"

#include "db/schema_probe.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace huntloom::db {

namespace fs = std::filesystem;

namespace {

const std::map<int, MigrationStep::Fn>& step_table()
{
    // Built on first use and then kept; map::emplace keeps the first step seen for a version, so a
    // version listed in two ranges runs the earlier range's step.
    static const std::map<int, MigrationStep::Fn> table = [] {
        std::map<int, MigrationStep::Fn> steps;
        for (auto range : {migration_steps_v02_v14(), migration_steps_v15_v28(), migration_steps_v29()}) {
            for (const MigrationStep& step : range) {
                steps.emplace(step.version, step.apply);
            }
        }
        return steps;
    }();
    return table;
}

std::string read_schema_script(const fs::path& path)
{
    // Binary mode passes the script's bytes to exec_script as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(0, "The base schema script is missing: " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The steps from the stored version up to `target`; a database without a schema first gets the
// base script, when there is one to run.
int run_steps(Connection& conn, int target, const fs::path* schema_script)
{
    return transaction(conn, [&] {
        std::optional<int> stored = get_version(conn);
        if (!stored) {
            if (schema_script == nullptr) {
                throw Error(0, "The database has no schema to upgrade.");
            }
            create_schema(conn, *schema_script);
            // create_schema has just stamped 1, so counting starts there without reading the
            // version back.
            stored = 1;
        }
        int version = *stored;
        const auto& steps = step_table();
        // Example: stored 27 with target 29 runs step 28 and then 29, stamping after each; a
        // stored version at or above the target runs nothing and is returned as it is.
        for (int next = version + 1; next <= target; ++next) {
            auto step = steps.find(next);
            // A gap in the table stops the run by throwing before any later step runs.
            if (step == steps.end()) {
                throw Error(0, "No migration registered for version " + std::to_string(next) + ".");
            }
            step->second(conn);
            set_version(conn, next);
            version = next;
        }
        return version;
    });
}

} // namespace

fs::path schema_script_in(const fs::path& resource_root)
{
    return resource_root / "schema.sql";
}

std::optional<int> get_version(Connection& conn)
{
    if (!table_exists(conn, "schema_version")) {
        return std::nullopt;
    }
    auto row = query_one("SELECT version FROM schema_version LIMIT 1", {}, conn);
    if (!row || (*row)["version"].is_null()) {
        return std::nullopt;
    }
    return static_cast<int>((*row)["version"].as_int());
}

void set_version(Connection& conn, int version)
{
    // Delete then insert keeps at most one row, the one get_version reads with LIMIT 1.
    execute("DELETE FROM schema_version", {}, conn);
    execute("INSERT INTO schema_version (version) VALUES (?)", {version}, conn);
}

void create_schema(Connection& conn, const fs::path& schema_script)
{
    conn.exec_script(read_schema_script(schema_script));
    set_version(conn, 1);
}

int migrate_to(Connection& conn, int target, const fs::path& schema_script)
{
    return run_steps(conn, target, &schema_script);
}

int migrate(Connection& conn, const fs::path& schema_script)
{
    return migrate_to(conn, CurrentVersion, schema_script);
}

int upgrade(Connection& conn)
{
    // No script path is given, so a database without a stored version throws instead of being
    // created.
    return run_steps(conn, CurrentVersion, nullptr);
}

int init_db(const fs::path& db_path, const fs::path& schema_script)
{
    Connection conn = connect(db_path);
    return migrate(conn, schema_script);
}

} // namespace huntloom::db
