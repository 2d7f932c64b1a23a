// Process entry. For now it prepares the database in the app-data folder and reports the schema
// version; the run modes (window, --serve, --scan, --verify-sources, --mcp-server) build on this.

#include "db/database.h"
#include "db/migrations.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        auto path = huntloom::db::default_db_path();
        int version = huntloom::db::init_db(path);
        std::printf("Huntloom database %s is at schema version %d.\n", path.string().c_str(), version);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Huntloom could not prepare its database: %s\n", error.what());
        return 1;
    }
}
