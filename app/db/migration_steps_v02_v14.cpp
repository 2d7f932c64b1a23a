// Schema versions 2 to 14. Steps 2 to 11 are plain additions that rely on the version stamp;
// from 12 on every step checks before it changes anything.

#include "db/migrations.h"
#include "db/schema_probe.h"

#include <array>

namespace huntloom::db {

namespace {

void v2_company_name_lock(Connection& conn)
{
    conn.exec_script("ALTER TABLE companies ADD COLUMN name_locked INTEGER NOT NULL DEFAULT 0");
}

// Adds companies.needs_attention. SQLite refuses ADD COLUMN with NOT NULL unless a non-null
// default is given, so the DEFAULT 0 is required. Existing companies start unflagged. Like every
// step up to 11, a second run fails on the duplicate column name instead of skipping.
void v3_company_needs_attention(Connection& conn)
{
    conn.exec_script("ALTER TABLE companies ADD COLUMN needs_attention INTEGER NOT NULL DEFAULT 0");
}

void v4_match_salary(Connection& conn)
{
    // The three columns have no DEFAULT, so every existing match reads NULL for salary_min,
    // salary_max and salary_raw until something writes them.
    conn.exec_script(R"sql(
        ALTER TABLE job_matches ADD COLUMN salary_min INTEGER;
        ALTER TABLE job_matches ADD COLUMN salary_max INTEGER;
        ALTER TABLE job_matches ADD COLUMN salary_raw TEXT;
    )sql");
}

void v5_saved_searches(Connection& conn)
{
    // A plain CREATE TABLE errors if saved_searches already exists. Step 12 later adds kind and
    // filters to this table, and rows written before that read kind as 'location'.
    conn.exec_script(R"sql(
        CREATE TABLE saved_searches (
            id         INTEGER PRIMARY KEY,
            name       TEXT NOT NULL,
            location   TEXT NOT NULL,
            is_active  INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL DEFAULT (datetime('now'))
        );
    )sql");
}

void v6_auto_apply(Connection& conn)
{
    // The CHECK (id = 1) limits apply_profile to one row: an insert with any other id fails. An
    // application row outlives a deleted match, resume or document, because those references are
    // set to NULL rather than cascading. idx_applications_job serves lookups of applications by
    // match.
    conn.exec_script(R"sql(
        CREATE TABLE apply_profile (
            id                   INTEGER PRIMARY KEY CHECK (id = 1),
            first_name           TEXT,
            last_name            TEXT,
            full_legal_name      TEXT,
            preferred_name       TEXT,
            email                TEXT,
            phone                TEXT,
            city                 TEXT,
            state                TEXT,
            country              TEXT,
            postal_code          TEXT,
            address              TEXT,
            linkedin_url         TEXT,
            portfolio_url        TEXT,
            github_url           TEXT,
            website_url          TEXT,
            work_authorization   TEXT,
            requires_sponsorship TEXT,
            earliest_start_date  TEXT,
            desired_salary       TEXT,
            willing_to_relocate  TEXT,
            work_mode_pref       TEXT,
            years_experience     TEXT,
            education_level      TEXT,
            school               TEXT,
            degree               TEXT,
            major                TEXT,
            grad_year            TEXT,
            work_history         TEXT,
            veteran_status       TEXT,
            disability_status    TEXT,
            gender               TEXT,
            race_ethnicity       TEXT,
            updated_at           TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE TABLE saved_answers (
            id                  INTEGER PRIMARY KEY,
            question_text       TEXT NOT NULL,
            normalized_question TEXT NOT NULL UNIQUE,
            answer              TEXT NOT NULL,
            answer_type         TEXT NOT NULL DEFAULT 'text',
            reusable            INTEGER NOT NULL DEFAULT 1,
            requires_review     INTEGER NOT NULL DEFAULT 0,
            sensitive           INTEGER NOT NULL DEFAULT 0,
            created_at          TEXT NOT NULL DEFAULT (datetime('now')),
            last_used_at        TEXT
        );
        CREATE TABLE applications (
            id                  INTEGER PRIMARY KEY,
            job_match_id        INTEGER REFERENCES job_matches(id) ON DELETE SET NULL,
            status              TEXT NOT NULL DEFAULT 'prepared',
            platform            TEXT,
            adapter             TEXT,
            resume_id           INTEGER REFERENCES resumes(id) ON DELETE SET NULL,
            cover_letter_doc_id INTEGER REFERENCES documents(id) ON DELETE SET NULL,
            final_url           TEXT,
            started_at          TEXT NOT NULL DEFAULT (datetime('now')),
            submitted_at        TEXT,
            confirmation_text   TEXT,
            confirmation_url    TEXT,
            screenshot_dir      TEXT,
            filled_fields       TEXT,
            error               TEXT
        );
        CREATE INDEX idx_applications_job ON applications (job_match_id);
    )sql");
}

void v7_custom_roles(Connection& conn)
{
    // COLLATE NOCASE on the unique name makes "Analyst" and "analyst" collide, so the second
    // insert of such a pair fails.
    conn.exec_script(R"sql(
        CREATE TABLE custom_roles (
            id         INTEGER PRIMARY KEY,
            name       TEXT NOT NULL UNIQUE COLLATE NOCASE,
            category   TEXT NOT NULL DEFAULT 'Custom',
            data       TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now'))
        );
    )sql");
}

void v8_job_contexts(Connection& conn)
{
    // Unlike its neighbours this step uses IF NOT EXISTS, so a job_contexts table that already
    // exists is kept as it is. Keying on job_match_id allows at most one context per match, and
    // the cascade deletes the context along with its match.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS job_contexts (
            job_match_id       INTEGER PRIMARY KEY REFERENCES job_matches(id) ON DELETE CASCADE,
            description_text   TEXT,
            description_source TEXT NOT NULL DEFAULT 'unknown',
            context_status     TEXT NOT NULL DEFAULT 'needs_paste',
            decoded_json       TEXT,
            updated_at         TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE INDEX IF NOT EXISTS idx_job_contexts_status ON job_contexts (context_status);
    )sql");
}

void v9_pipeline(Connection& conn)
{
    // These six columns are added without any check, so they must not exist yet. All of them start
    // NULL.
    conn.exec_script(R"sql(
        ALTER TABLE job_matches ADD COLUMN pipeline_status TEXT;
        ALTER TABLE job_matches ADD COLUMN follow_up_date TEXT;
        ALTER TABLE job_matches ADD COLUMN contact TEXT;
        ALTER TABLE job_matches ADD COLUMN deadline TEXT;
        ALTER TABLE job_matches ADD COLUMN application_method TEXT;
        ALTER TABLE job_matches ADD COLUMN document_status TEXT;
    )sql");
    // The old tracking values are copied only when the older track_status column is present. A
    // database without it keeps every pipeline_status NULL.
    if (column_exists(conn, "job_matches", "track_status")) {
        // Example: 'applied' becomes 'Applied', while an unlisted value such as 'archived' falls
        // to 'Saved'. Rows whose track_status is NULL are left untouched.
        conn.exec_script(R"sql(
            UPDATE job_matches SET pipeline_status = CASE track_status
                WHEN 'interested' THEN 'Saved'
                WHEN 'applied' THEN 'Applied'
                WHEN 'rejected' THEN 'Rejected'
                ELSE 'Saved' END
            WHERE track_status IS NOT NULL;
        )sql");
    }
    // The index is created after the ALTERs because it needs pipeline_status to exist.
    conn.exec_script("CREATE INDEX IF NOT EXISTS idx_matches_pipeline ON job_matches (pipeline_status)");
}

void v10_viewed(Connection& conn)
{
    // The DEFAULT 0 means every match that exists at upgrade time counts as not yet viewed.
    conn.exec_script("ALTER TABLE job_matches ADD COLUMN viewed INTEGER NOT NULL DEFAULT 0");
}

void v11_score_index(Connection& conn)
{
    // The index needs both columns. If either is missing, the step does nothing and raises no
    // error.
    if (column_exists(conn, "job_matches", "score") && column_exists(conn, "job_matches", "first_seen")) {
        conn.exec_script("CREATE INDEX IF NOT EXISTS idx_matches_score ON job_matches (score DESC, first_seen DESC)");
    }
}

void v12_saved_search_kinds(Connection& conn)
{
    // This is the first step that probes the schema first. Without saved_searches it returns
    // having changed nothing.
    if (!table_exists(conn, "saved_searches")) {
        return;
    }
    add_column_if_missing(conn, "saved_searches", "kind", "TEXT NOT NULL DEFAULT 'location'");
    add_column_if_missing(conn, "saved_searches", "filters", "TEXT");
}

void v13_favorite_companies(Connection& conn)
{
    // An empty column list is taken to mean that companies does not exist. Returning early when
    // favorite is already present also skips the index, so a database that gained the column some
    // other way gets no idx_companies_favorite from this step.
    if (table_columns(conn, "companies").empty() || column_exists(conn, "companies", "favorite")) {
        return;
    }
    add_column_if_missing(conn, "companies", "favorite", "INTEGER NOT NULL DEFAULT 0");
    conn.exec_script("CREATE INDEX IF NOT EXISTS idx_companies_favorite ON companies (favorite)");
}

void v14_pack_version(Connection& conn)
{
    // packs may not exist yet at this version. Step 17 creates packs with version already in it,
    // so skipping here loses nothing.
    if (table_exists(conn, "packs")) {
        add_column_if_missing(conn, "packs", "version", "INTEGER NOT NULL DEFAULT 1");
    }
}

// Each entry pairs a schema version with the function that brings the database up to it. The
// versions run 2 to 14 without gaps, in ascending order.
constexpr std::array Steps{
    MigrationStep{2, v2_company_name_lock},
    MigrationStep{3, v3_company_needs_attention},
    MigrationStep{4, v4_match_salary},
    MigrationStep{5, v5_saved_searches},
    MigrationStep{6, v6_auto_apply},
    MigrationStep{7, v7_custom_roles},
    MigrationStep{8, v8_job_contexts},
    MigrationStep{9, v9_pipeline},
    MigrationStep{10, v10_viewed},
    MigrationStep{11, v11_score_index},
    MigrationStep{12, v12_saved_search_kinds},
    MigrationStep{13, v13_favorite_companies},
    MigrationStep{14, v14_pack_version},
};

} // namespace

std::span<const MigrationStep> migration_steps_v02_v14()
{
    // The span views a namespace-scope array with static storage, so it stays valid for the whole
    // run of the program.
    return Steps;
}

} // namespace huntloom::db
