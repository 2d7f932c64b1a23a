/*
 * Clears user data for a named reset scope. reset_data checks the scope against reset_scopes and
 * maps it to a list of tables. It then deletes every row of each table that exists, inside one
 * database transaction, and only after that transaction returns does it remove the user file
 * folders for the full and résumé scopes. The full scope takes its tables from sqlite_master,
 * skipping SQLite's internal tables and schema_version, so the schema and its version survive.
 * Folder removal resolves both paths and refuses any target that is not strictly below the
 * app-data folder.
 */
#include "appdata/reset.h"

#include "db/database.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace huntloom::appdata {

namespace {

namespace fs = std::filesystem;

constexpr const char* OutsideAppData = "Refusing to touch a path outside Huntloom app data.";

// Shared by the match and company scopes; companies_results appends companies to a copy of it.
const std::vector<std::string> MatchTables = {
    "job_contexts", "job_matches", "review_session_items", "review_sessions", "review_batches"};

// Any key other than the three named ones falls through to every user table; reset_data has
// already rejected unknown keys, so only "full" reaches the query.
std::vector<std::string> tables_of(std::string_view scope, db::Connection& conn)
{
    if (scope == "matches_only") {
        return MatchTables;
    }
    if (scope == "companies_results") {
        std::vector<std::string> tables = MatchTables;
        tables.emplace_back("companies");
        return tables;
    }
    if (scope == "resumes_documents") {
        return {"documents", "resumes"};
    }
    std::vector<std::string> tables;
    // The sqlite_% filter skips SQLite's own tables such as sqlite_sequence, and excluding
    // schema_version keeps the recorded schema version.
    for (const db::Row& row : db::query(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "AND name <> 'schema_version' ORDER BY name",
             {},
             conn)) {
        tables.push_back(row["name"].as_text());
    }
    return tables;
}

// A table from a fixed list may not exist in this database; reset_data skips it rather than let a
// DELETE fail and abort the whole transaction.
bool table_exists(const std::string& table, db::Connection& conn)
{
    return db::query_one("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?", {table}, conn)
        .has_value();
}

// Table names come from the fixed lists above or from sqlite_master, never from the request; they
// are quoted all the same.
std::string quoted(const std::string& identifier)
{
    // Doubles each embedded double quote, so job"x becomes "job""x".
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Compares path components, not characters, so /data/app2 is not inside /data/app; the candidate
// must contain every component of base and differ from it, so base itself is refused.
bool inside(const fs::path& base, const fs::path& candidate)
{
    auto [base_end, ignored] = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
    (void)ignored;
    return base_end == base.end() && candidate != base;
}

} // namespace

const std::vector<ResetScope>& reset_scopes()
{
    static const std::vector<ResetScope> scopes = {
        {"matches_only", "Clear matches and saved job descriptions only."},
        {"companies_results", "Clear companies, matches, and saved job descriptions only."},
        {"resumes_documents", "Clear resumes, generated documents, and tailored drafts only."},
        {"full", "Clear all local app data and return the database to a fresh-install state."},
    };
    return scopes;
}

bool is_reset_scope(std::string_view key)
{
    const auto& scopes = reset_scopes();
    return std::any_of(scopes.begin(), scopes.end(), [&](const ResetScope& s) { return s.key == key; });
}

const std::vector<std::string>& user_file_folders()
{
    static const std::vector<std::string> folders = {"resumes", "documents", "apply-kit"};
    return folders;
}

void remove_appdata_folder(const fs::path& appdata, std::string_view name)
{
    // weakly_canonical resolves links in the existing part of the path and removes dot-dot
    // segments, so a name like ../x or a link pointing elsewhere yields a target outside base.
    const fs::path base = fs::weakly_canonical(appdata);
    const fs::path target = fs::weakly_canonical(appdata / fs::path(name));
    if (!inside(base, target)) {
        throw std::runtime_error(OutsideAppData);
    }
    std::error_code error;
    // remove_all on a path that does not exist reports no error, so a folder that was never
    // created is not a failure.
    fs::remove_all(target, error);
    if (error) {
        throw std::runtime_error("could not delete an app-data folder: " + error.message());
    }
}

void reset_data(std::string_view scope, const fs::path& db_path, const fs::path& appdata)
{
    if (!is_reset_scope(scope)) {
        throw std::invalid_argument("unknown reset scope");
    }
    db::Connection conn = db::connect(db_path);
    // Folders are deleted only after this call returns, so a database failure throws before any
    // file is touched.
    db::transaction(conn, [&] {
        // Tables are emptied in name order; the foreign-key checks wait for the commit, by which
        // time every dependent row of the scope is gone too.
        db::execute("PRAGMA defer_foreign_keys = ON", {}, conn);
        for (const std::string& table : tables_of(scope, conn)) {
            if (table_exists(table, conn)) {
                db::execute("DELETE FROM " + quoted(table), {}, conn);
            }
        }
    });
    if (scope == "full" || scope == "resumes_documents") {
        for (const std::string& folder : user_file_folders()) {
            remove_appdata_folder(appdata, folder);
        }
    }
}

} // namespace huntloom::appdata
