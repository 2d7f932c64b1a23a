// Schema versions 15 to 28. Every step checks before it changes anything (IF NOT EXISTS, columns
// only when missing, INSERT OR IGNORE, rebuilds only when the stored definition lacks the change),
// so running a step again on a database where it already ran, wholly or in part, changes nothing.

#include "db/migrations.h"
#include "db/schema_probe.h"

#include <array>
#include <string>

namespace huntloom::db {

namespace {

void v15_discovery(Connection& conn)
{
    // Every table uses IF NOT EXISTS, which keeps an existing table as it is even if its columns
    // differ. The CHECKs bound inputs; for example, a radius_miles of 0 or 300 is rejected, while
    // NULL is allowed. A candidate's origin also accepts 'extension', which a batch's origin does
    // not. UNIQUE (batch_id, normalized_name) lets the same company appear once per batch but in
    // several batches.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS discovery_batches (
            id           INTEGER PRIMARY KEY,
            label        TEXT NOT NULL CHECK (length(label) BETWEEN 1 AND 120),
            location     TEXT CHECK (location IS NULL OR length(location) <= 200),
            radius_miles INTEGER CHECK (radius_miles IS NULL OR radius_miles BETWEEN 1 AND 250),
            sectors_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(sectors_json)),
            origin       TEXT NOT NULL DEFAULT 'manual'
                         CHECK (origin IN ('manual', 'brief', 'source_page', 'reverse', 'more_like_this', 'similar')),
            created_at   TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at   TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE TABLE IF NOT EXISTS company_candidates (
            id                   INTEGER PRIMARY KEY,
            batch_id             INTEGER NOT NULL REFERENCES discovery_batches(id) ON DELETE CASCADE,
            origin               TEXT NOT NULL DEFAULT 'manual' CHECK (origin IN ('manual', 'brief', 'source_page',
                                     'reverse', 'more_like_this', 'similar', 'extension')),
            name                 TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 200),
            normalized_name      TEXT NOT NULL CHECK (length(normalized_name) BETWEEN 1 AND 200),
            aliases_json         TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(aliases_json)),
            discovery_source_url TEXT CHECK (discovery_source_url IS NULL OR length(discovery_source_url) <= 2048),
            company_website      TEXT CHECK (company_website IS NULL OR length(company_website) <= 2048),
            career_url           TEXT CHECK (career_url IS NULL OR length(career_url) <= 2048),
            ats_source           TEXT CHECK (ats_source IS NULL OR length(ats_source) <= 80),
            location_evidence    TEXT CHECK (location_evidence IS NULL OR length(location_evidence) <= 500),
            sector_tags          TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(sector_tags)),
            resolution_status    TEXT NOT NULL DEFAULT 'new' CHECK (resolution_status IN ('new', 'resolving',
                                     'suggested', 'verified', 'manual_needed', 'unsupported', 'dismissed', 'duplicate')),
            board_verified       INTEGER NOT NULL DEFAULT 0 CHECK (board_verified IN (0, 1)),
            url_evidence         TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(url_evidence)),
            confidence           REAL NOT NULL DEFAULT 0 CHECK (confidence BETWEEN 0 AND 1),
            fit_score            REAL CHECK (fit_score IS NULL OR fit_score BETWEEN 0 AND 1),
            fit_explanation      TEXT CHECK (fit_explanation IS NULL OR length(fit_explanation) <= 300),
            scoring_version      INTEGER,
            live_match_count     INTEGER CHECK (live_match_count IS NULL OR live_match_count >= 0),
            matched_at           TEXT,
            disposition          TEXT NOT NULL DEFAULT 'open' CHECK (disposition IN ('open', 'accepted', 'watchlist',
                                     'skipped', 'dismissed', 'promoted')),
            promoted_company_id  INTEGER REFERENCES companies(id) ON DELETE SET NULL,
            revision             INTEGER NOT NULL DEFAULT 1 CHECK (revision >= 1),
            created_at           TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at           TEXT NOT NULL DEFAULT (datetime('now')),
            UNIQUE (batch_id, normalized_name)
        );
        CREATE TABLE IF NOT EXISTS discovery_runs (
            id            TEXT PRIMARY KEY,
            batch_id      INTEGER NOT NULL REFERENCES discovery_batches(id) ON DELETE CASCADE,
            kind          TEXT NOT NULL CHECK (kind IN ('assist', 'verify_urls', 'source_page')),
            status        TEXT NOT NULL DEFAULT 'queued' CHECK (status IN ('queued', 'running', 'cancel_requested',
                              'cancelled', 'done', 'failed')),
            total         INTEGER NOT NULL DEFAULT 0 CHECK (total >= 0),
            completed     INTEGER NOT NULL DEFAULT 0 CHECK (completed >= 0),
            verified      INTEGER NOT NULL DEFAULT 0 CHECK (verified >= 0),
            suggested     INTEGER NOT NULL DEFAULT 0 CHECK (suggested >= 0),
            manual_needed INTEGER NOT NULL DEFAULT 0 CHECK (manual_needed >= 0),
            unsupported   INTEGER NOT NULL DEFAULT 0 CHECK (unsupported >= 0),
            error_code    TEXT,
            created_at    TEXT NOT NULL DEFAULT (datetime('now')),
            started_at    TEXT,
            finished_at   TEXT
        );
        CREATE TABLE IF NOT EXISTS discovery_run_items (
            run_id             TEXT NOT NULL REFERENCES discovery_runs(id) ON DELETE CASCADE,
            candidate_id       INTEGER NOT NULL REFERENCES company_candidates(id) ON DELETE CASCADE,
            candidate_revision INTEGER NOT NULL,
            status             TEXT NOT NULL DEFAULT 'queued' CHECK (status IN ('queued', 'running', 'verified',
                                   'suggested', 'manual_needed', 'unsupported', 'conflict', 'cancelled', 'failed')),
            result_json        TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(result_json)),
            started_at         TEXT,
            finished_at        TEXT,
            PRIMARY KEY (run_id, candidate_id)
        );
        CREATE TABLE IF NOT EXISTS discovery_previews (
            id          TEXT PRIMARY KEY,
            batch_id    INTEGER NOT NULL REFERENCES discovery_batches(id) ON DELETE CASCADE,
            kind        TEXT NOT NULL CHECK (kind IN ('source_page', 'brief_return', 'url_match')),
            source_url  TEXT,
            source_hash TEXT NOT NULL,
            rows_json   TEXT NOT NULL CHECK (json_valid(rows_json)),
            created_at  TEXT NOT NULL DEFAULT (datetime('now')),
            expires_at  TEXT NOT NULL,
            consumed_at TEXT
        );
        CREATE TABLE IF NOT EXISTS discovery_pairings (
            id                 TEXT PRIMARY KEY,
            token_hash         TEXT NOT NULL UNIQUE,
            extension_origin   TEXT,
            session_hash       TEXT,
            scopes_json        TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(scopes_json)),
            created_at         TEXT NOT NULL DEFAULT (datetime('now')),
            expires_at         TEXT NOT NULL,
            claimed_at         TEXT,
            session_expires_at TEXT,
            revoked_at         TEXT,
            failed_attempts    INTEGER NOT NULL DEFAULT 0 CHECK (failed_attempts >= 0)
        );
        CREATE TABLE IF NOT EXISTS candidate_promotions (
            candidate_id INTEGER PRIMARY KEY REFERENCES company_candidates(id) ON DELETE CASCADE,
            company_id   INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
            outcome      TEXT NOT NULL CHECK (outcome IN ('inserted', 'already_watching', 'alias_linked')),
            promoted_at  TEXT NOT NULL DEFAULT (datetime('now'))
        );
    )sql");
    // These columns are added to companies only after company_candidates exists, because
    // discovery_candidate_id references it. Existing companies get '[]' sector tags and NULL
    // evidence.
    add_column_if_missing(conn, "companies", "sector_tags", "TEXT NOT NULL DEFAULT '[]'");
    add_column_if_missing(conn, "companies", "location_evidence", "TEXT");
    // No DEFAULT is given, so every existing company reads NULL here, which SQLite also demands
    // for an added column carrying a REFERENCES clause.
    add_column_if_missing(
        conn, "companies", "discovery_candidate_id", "INTEGER REFERENCES company_candidates(id) ON DELETE SET NULL");
    // The indexes come last, because idx_companies_discovery_candidate needs the column added just
    // above. The other indexes need the tables created at the top of the step.
    conn.exec_script(R"sql(
        CREATE INDEX IF NOT EXISTS idx_discovery_batches_created ON discovery_batches (created_at DESC);
        CREATE INDEX IF NOT EXISTS idx_candidates_batch_status ON company_candidates (batch_id, resolution_status);
        CREATE INDEX IF NOT EXISTS idx_candidates_batch_disposition ON company_candidates (batch_id, disposition);
        CREATE INDEX IF NOT EXISTS idx_candidates_normalized ON company_candidates (normalized_name);
        CREATE INDEX IF NOT EXISTS idx_candidates_fit ON company_candidates (batch_id, fit_score DESC, id ASC);
        CREATE INDEX IF NOT EXISTS idx_runs_batch_created ON discovery_runs (batch_id, created_at DESC);
        CREATE INDEX IF NOT EXISTS idx_run_items_status ON discovery_run_items (run_id, status);
        CREATE INDEX IF NOT EXISTS idx_previews_expiry ON discovery_previews (expires_at);
        CREATE INDEX IF NOT EXISTS idx_pairings_expiry ON discovery_pairings (expires_at);
        CREATE INDEX IF NOT EXISTS idx_companies_discovery_candidate ON companies (discovery_candidate_id);
    )sql");
}

void v16_role_provenance(Connection& conn)
{
    // Each table is probed separately: a database that has keywords but no roles still gets
    // keywords.origin.
    if (table_exists(conn, "roles")) {
        add_column_if_missing(conn, "roles", "origin", "TEXT");
        add_column_if_missing(conn, "roles", "proven_at", "TEXT");
        add_column_if_missing(conn, "roles", "first_match_celebrated", "INTEGER NOT NULL DEFAULT 0");
        conn.exec_script("CREATE INDEX IF NOT EXISTS idx_roles_origin ON roles (origin)");
    }
    if (table_exists(conn, "keywords")) {
        add_column_if_missing(conn, "keywords", "origin", "TEXT");
    }
}

void v17_catalog(Connection& conn)
{
    if (!table_exists(conn, "packs")) {
        // A fresh packs table already includes version, the column step 14 would have added,
        // alongside the catalog columns.
        conn.exec_script(R"sql(
            CREATE TABLE packs (
                id              INTEGER PRIMARY KEY,
                key             TEXT NOT NULL UNIQUE,
                name            TEXT NOT NULL,
                version         INTEGER NOT NULL DEFAULT 1,
                active          INTEGER NOT NULL DEFAULT 1,
                kind            TEXT NOT NULL DEFAULT 'bundled',
                last_updated_at TEXT
            );
        )sql");
    } else {
        // An existing packs table keeps its rows and gains only the columns this step needs.
        add_column_if_missing(conn, "packs", "active", "INTEGER NOT NULL DEFAULT 1");
        add_column_if_missing(conn, "packs", "kind", "TEXT NOT NULL DEFAULT 'bundled'");
        add_column_if_missing(conn, "packs", "last_updated_at", "TEXT");
    }
    // company_search_overrides is created here with only 'include' and 'exclude' allowed. Step 25
    // rebuilds it to accept 'manual_check' as well.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS company_pack_memberships (
            company_id        INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
            pack_id           INTEGER NOT NULL REFERENCES packs(id) ON DELETE CASCADE,
            membership_source TEXT NOT NULL DEFAULT 'bundled',
            added_at          TEXT NOT NULL DEFAULT (datetime('now')),
            PRIMARY KEY (company_id, pack_id)
        );
        CREATE TABLE IF NOT EXISTS company_search_overrides (
            company_id INTEGER PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
            state      TEXT NOT NULL CHECK (state IN ('include', 'exclude')),
            updated_at TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE TABLE IF NOT EXISTS company_aliases (
            company_id       INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
            alias            TEXT NOT NULL,
            normalized_alias TEXT NOT NULL,
            kind             TEXT NOT NULL DEFAULT 'alias',
            PRIMARY KEY (company_id, normalized_alias)
        );
        CREATE TABLE IF NOT EXISTS company_collections (
            id             INTEGER PRIMARY KEY,
            name           TEXT NOT NULL,
            description    TEXT,
            is_custom_pack INTEGER NOT NULL DEFAULT 0,
            created_at     TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at     TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE TABLE IF NOT EXISTS collection_companies (
            collection_id INTEGER NOT NULL REFERENCES company_collections(id) ON DELETE CASCADE,
            company_id    INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
            added_at      TEXT NOT NULL DEFAULT (datetime('now')),
            PRIMARY KEY (collection_id, company_id)
        );
        CREATE TABLE IF NOT EXISTS pack_update_events (
            id            INTEGER PRIMARY KEY,
            pack_id       INTEGER REFERENCES packs(id) ON DELETE CASCADE,
            from_version  INTEGER,
            to_version    INTEGER NOT NULL,
            added_count   INTEGER NOT NULL DEFAULT 0,
            removed_count INTEGER NOT NULL DEFAULT 0,
            changed_count INTEGER NOT NULL DEFAULT 0,
            details_json  TEXT,
            applied_at    TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE INDEX IF NOT EXISTS idx_packs_active ON packs (active, kind);
        CREATE INDEX IF NOT EXISTS idx_memberships_pack ON company_pack_memberships (pack_id, company_id);
        CREATE INDEX IF NOT EXISTS idx_memberships_company ON company_pack_memberships (company_id, pack_id);
        CREATE INDEX IF NOT EXISTS idx_aliases_normalized ON company_aliases (normalized_alias);
        CREATE INDEX IF NOT EXISTS idx_collections_name ON company_collections (name COLLATE NOCASE);
        CREATE INDEX IF NOT EXISTS idx_collection_companies_company ON collection_companies (company_id);
        CREATE INDEX IF NOT EXISTS idx_overrides_state ON company_search_overrides (state);
    )sql");
    // Companies the user added by hand (no pack) stay in scan scope through an explicit override.
    if (column_exists(conn, "companies", "pack_id")) {
        // The primary keys (company_id, pack_id) and company_id let INSERT OR IGNORE skip rows
        // copied by an earlier partial run. Example: a company with pack_id 3 gets membership (id,
        // 3), and a company with a NULL pack_id gets an 'include' override instead.
        conn.exec_script(R"sql(
            INSERT OR IGNORE INTO company_pack_memberships (company_id, pack_id)
                SELECT id, pack_id FROM companies WHERE pack_id IS NOT NULL;
            INSERT OR IGNORE INTO company_search_overrides (company_id, state)
                SELECT id, 'include' FROM companies WHERE pack_id IS NULL;
        )sql");
    } else {
        // Without a pack_id column no company can be linked to a pack, so every company is given
        // an 'include' override.
        conn.exec_script(
            "INSERT OR IGNORE INTO company_search_overrides (company_id, state) SELECT id, 'include' FROM companies");
    }
}

// A companies column an older database may lack, read as the given fallback when absent.
std::string company_column_or(Connection& conn, const char* column, const char* fallback)
{
    // The result is spliced straight into SQL text by step 18. It is either the column's own name
    // or a literal expression: for example, with url_status absent it yields "''", and the test
    // "('' = 'confident')" is then false for every row.
    return column_exists(conn, "companies", column) ? std::string(column) : std::string(fallback);
}

void v18_source_health(Connection& conn)
{
    // company_source_health has one row per company. source_health_events keeps a history of
    // checks, indexed per company newest first.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS company_source_health (
            company_id           INTEGER PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
            state                TEXT NOT NULL,
            reason_code          TEXT,
            current_url          TEXT,
            final_url            TEXT,
            http_status          INTEGER,
            detected_source      TEXT,
            postings_found       INTEGER,
            failure_streak       INTEGER NOT NULL DEFAULT 0,
            last_success_at      TEXT,
            last_checked_at      TEXT,
            manually_verified_at TEXT,
            next_check_at        TEXT,
            confidence           TEXT,
            updated_at           TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE TABLE IF NOT EXISTS source_health_events (
            id              INTEGER PRIMARY KEY,
            company_id      INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
            checked_at      TEXT NOT NULL DEFAULT (datetime('now')),
            input_url       TEXT,
            final_url       TEXT,
            outcome         TEXT NOT NULL,
            reason_code     TEXT,
            http_status     INTEGER,
            detected_source TEXT,
            postings_found  INTEGER,
            redirect_json   TEXT,
            checker_version TEXT
        );
        CREATE INDEX IF NOT EXISTS idx_source_health_state ON company_source_health (state, next_check_at);
        CREATE INDEX IF NOT EXISTS idx_source_events_company ON source_health_events (company_id, checked_at DESC);
    )sql");
    // The run counters are added only when runs exists. They are nullable with a DEFAULT of 0.
    if (table_exists(conn, "runs")) {
        for (const char* column :
             {"companies_planned",
              "sources_successful",
              "sources_temporary",
              "sources_skipped",
              "strong_match_count"}) {
            add_column_if_missing(conn, "runs", column, "INTEGER DEFAULT 0");
        }
        add_column_if_missing(conn, "runs", "report_json", "TEXT");
    }
    // Each name below is either a real companies column or a constant fallback, so the backfill
    // works on databases that predate any of these columns.
    std::string attention = company_column_or(conn, "needs_attention", "0");
    std::string status = company_column_or(conn, "url_status", "''");
    std::string url = company_column_or(conn, "career_url", "NULL");
    std::string checked = company_column_or(conn, "last_checked", "NULL");
    // The wrapped comparisons are reused in several CASE branches of the backfill below.
    std::string confident = "(" + status + " = 'confident')";
    std::string flagged = "(" + attention + " = 1)";
    // Each company gets one health row; INSERT OR IGNORE keeps any row already present. Trace: a
    // flagged company becomes needs_review with reason legacy_attention, even if its url_status is
    // 'confident'. An unflagged confident company becomes healthy, with last_success_at copied
    // from last_checked and confidence 'high'. Any other company becomes needs_review with a NULL
    // reason and 'low' confidence.
    conn.exec_script(
        "INSERT OR IGNORE INTO company_source_health"
        " (company_id, state, reason_code, current_url, last_checked_at, last_success_at, confidence)"
        " SELECT id,"
        " CASE WHEN " +
        flagged + " THEN 'needs_review' WHEN " + confident +
        " THEN 'healthy' ELSE 'needs_review' END,"
        " CASE WHEN " +
        flagged +
        " THEN 'legacy_attention' END,"
        " " +
        url + ", " + checked +
        ","
        " CASE WHEN " +
        confident + " THEN " + checked +
        " END,"
        " CASE WHEN " +
        confident +
        " THEN 'high' ELSE 'low' END"
        " FROM companies");
}

void v19_priorities(Connection& conn)
{
    // The two partial unique indexes split the duplicate rule. A company priority is unique per
    // company_id, and every other kind is unique per (kind, value).
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS priorities (
            id         INTEGER PRIMARY KEY,
            kind       TEXT NOT NULL CHECK (kind IN ('company', 'title', 'keyword', 'pay')),
            value      TEXT NOT NULL,
            company_id INTEGER REFERENCES companies(id) ON DELETE CASCADE,
            pay_min    INTEGER,
            position   INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL DEFAULT (datetime('now'))
        );
        CREATE UNIQUE INDEX IF NOT EXISTS idx_priorities_kind_value ON priorities (kind, value) WHERE kind <> 'company';
        CREATE UNIQUE INDEX IF NOT EXISTS idx_priorities_company ON priorities (company_id) WHERE kind = 'company';
    )sql");
    if (column_exists(conn, "companies", "favorite")) {
        // Favorites become company priorities numbered from 0 in name order, with id breaking
        // ties. For example, favorites named Acme and Beta get positions 0 and 1. The unique
        // company index makes a rerun insert nothing new.
        conn.exec_script(R"sql(
            INSERT OR IGNORE INTO priorities (kind, value, company_id, position)
                SELECT 'company', name, id, ROW_NUMBER() OVER (ORDER BY name, id) - 1
                FROM companies WHERE favorite = 1 ORDER BY name, id;
        )sql");
    }
}

void v20_review(Connection& conn)
{
    // The column is added only when job_matches exists and lacks it, so a database without
    // job_matches is left alone here.
    if (!table_columns(conn, "job_matches").empty() && !column_exists(conn, "job_matches", "discovered_run_id")) {
        add_column_if_missing(
            conn, "job_matches", "discovered_run_id", "INTEGER REFERENCES runs(id) ON DELETE SET NULL");
    }
    bool has_index_columns = true;
    // The && stops calling column_exists after the first missing column; any missing column leaves
    // the flag false.
    for (const char* column : {"score", "first_seen", "track_status", "discovered_run_id"}) {
        has_index_columns = has_index_columns && column_exists(conn, "job_matches", column);
    }
    if (has_index_columns) {
        // The index is built only when all four columns are present, since it covers each of them.
        conn.exec_script("CREATE INDEX IF NOT EXISTS idx_matches_discovered_run"
                         " ON job_matches (discovered_run_id, track_status, score DESC, first_seen DESC)");
    }
    // The CHECK ties the two fields together: a legacy batch has no run, and a scan batch must
    // have one. Because SQLite's UNIQUE lets NULLs repeat, run_id alone cannot stop several legacy
    // batches; the partial index on source_kind allows at most one. A second partial index allows
    // only one active review session at a time.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS review_batches (
            id               INTEGER PRIMARY KEY,
            run_id           INTEGER UNIQUE REFERENCES runs(id) ON DELETE CASCADE,
            label            TEXT NOT NULL CHECK (length(label) BETWEEN 1 AND 120),
            source_kind      TEXT NOT NULL DEFAULT 'scan' CHECK (source_kind IN ('scan', 'legacy')),
            discovered_count INTEGER NOT NULL DEFAULT 0 CHECK (discovered_count >= 0),
            created_at       TEXT NOT NULL DEFAULT (datetime('now')),
            completed_at     TEXT,
            CHECK ((source_kind = 'legacy') = (run_id IS NULL))
        );
        CREATE UNIQUE INDEX IF NOT EXISTS idx_one_legacy_batch ON review_batches (source_kind) WHERE source_kind = 'legacy';
        CREATE INDEX IF NOT EXISTS idx_review_batches_created ON review_batches (created_at DESC, id DESC);
        CREATE TABLE IF NOT EXISTS review_sessions (
            id           INTEGER PRIMARY KEY,
            batch_id     INTEGER NOT NULL REFERENCES review_batches(id) ON DELETE CASCADE,
            size_mode    TEXT NOT NULL CHECK (size_mode IN ('30', '60', 'all')),
            total_count  INTEGER NOT NULL CHECK (total_count >= 1),
            status       TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'completed')),
            created_at   TEXT NOT NULL DEFAULT (datetime('now')),
            completed_at TEXT
        );
        CREATE UNIQUE INDEX IF NOT EXISTS idx_one_active_review_session ON review_sessions (status) WHERE status = 'active';
        CREATE INDEX IF NOT EXISTS idx_review_sessions_batch ON review_sessions (batch_id, created_at DESC, id DESC);
        CREATE TABLE IF NOT EXISTS review_session_items (
            session_id       INTEGER NOT NULL REFERENCES review_sessions(id) ON DELETE CASCADE,
            job_match_id     INTEGER NOT NULL REFERENCES job_matches(id) ON DELETE CASCADE,
            initial_position INTEGER NOT NULL CHECK (initial_position >= 0),
            PRIMARY KEY (session_id, job_match_id),
            UNIQUE (session_id, initial_position)
        );
        CREATE INDEX IF NOT EXISTS idx_review_items_match ON review_session_items (job_match_id, session_id);
    )sql");
    // Matches from before scans stamped their run form one legacy batch; no match row is rewritten.
    if (column_exists(conn, "job_matches", "discovered_run_id") && table_exists(conn, "runs")) {
        // The legacy batch is created only when some match has no run. The legacy-batch index
        // makes INSERT OR IGNORE skip it on a rerun.
        conn.exec_script(R"sql(
            INSERT OR IGNORE INTO review_batches (run_id, label, source_kind)
                SELECT NULL, 'Earlier matches', 'legacy'
                WHERE EXISTS (SELECT 1 FROM job_matches WHERE discovered_run_id IS NULL);
        )sql");
    }
}

// Companies flagged only because their board listed nothing are not in trouble: their health row
// becomes "no_postings" and the flag is cleared.
void clear_attention_for_no_postings(Connection& conn)
{
    if (column_exists(conn, "companies", "needs_attention")) {
        // This must run before the health rows are rewritten, because it finds companies through
        // state 'needs_review' with reason 'no_postings', and the following UPDATE changes exactly
        // those rows to 'no_postings'.
        conn.exec_script(R"sql(
            UPDATE companies SET needs_attention = 0 WHERE id IN (
                SELECT company_id FROM company_source_health
                WHERE state = 'needs_review' AND reason_code = 'no_postings');
        )sql");
    }
}

void v21_no_postings_state(Connection& conn)
{
    if (!table_exists(conn, "company_source_health")) {
        return;
    }
    clear_attention_for_no_postings(conn);
    // Resetting failure_streak and falling back to last_checked_at gives every converted row a
    // last success time, unless both values were NULL.
    conn.exec_script(R"sql(
        UPDATE company_source_health
            SET state = 'no_postings', failure_streak = 0, last_success_at = COALESCE(last_success_at, last_checked_at)
            WHERE state = 'needs_review' AND reason_code = 'no_postings';
    )sql");
}

void v22_freshness(Connection& conn)
{
    // Neither table is probed here, so a database without job_matches fails this step. Existing
    // matches count as seen once.
    add_column_if_missing(conn, "job_matches", "seen_count", "INTEGER NOT NULL DEFAULT 1");
    add_column_if_missing(conn, "job_matches", "posted_at", "TEXT");
}

void v23_evidence(Connection& conn)
{
    // updated_at is stored with fractional seconds ('%f'), unlike created_at, which has
    // whole-second datetime('now') text.
    conn.exec_script(R"sql(
        CREATE TABLE IF NOT EXISTS evidence_nuggets (
            id           INTEGER PRIMARY KEY,
            label        TEXT NOT NULL UNIQUE,
            text         TEXT NOT NULL,
            source       TEXT NOT NULL DEFAULT 'manual',
            job_match_id INTEGER REFERENCES job_matches(id) ON DELETE SET NULL,
            created_at   TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now'))
        );
        CREATE INDEX IF NOT EXISTS idx_evidence_nuggets_updated ON evidence_nuggets (updated_at);
    )sql");
}

void v24_snooze_normalisation(Connection& conn)
{
    if (!table_exists(conn, "company_source_health")) {
        return;
    }
    // As in step 21, the flags are cleared before the UPDATE below moves the rows they are found
    // by.
    clear_attention_for_no_postings(conn);
    // COALESCE keeps any existing next_check_at. Rows still lacking one get a recheck 30 days out
    // if they are no_postings, or 7 days out if they are temporarily_unreachable.
    conn.exec_script(R"sql(
        UPDATE company_source_health
            SET state = 'no_postings', failure_streak = 0,
                last_success_at = COALESCE(last_success_at, last_checked_at),
                next_check_at = COALESCE(next_check_at, datetime('now', '+30 days'))
            WHERE state = 'needs_review' AND reason_code = 'no_postings';
        UPDATE company_source_health SET next_check_at = datetime('now', '+30 days')
            WHERE state = 'no_postings' AND next_check_at IS NULL;
        UPDATE company_source_health SET next_check_at = datetime('now', '+7 days')
            WHERE state = 'temporarily_unreachable' AND next_check_at IS NULL;
    )sql");
    if (column_exists(conn, "companies", "needs_attention")) {
        // The flag is also cleared for unreachable sources, not only for those with no postings.
        // Only companies still flagged are touched.
        conn.exec_script(R"sql(
            UPDATE companies SET needs_attention = 0 WHERE needs_attention = 1 AND id IN (
                SELECT company_id FROM company_source_health
                WHERE state IN ('no_postings', 'temporarily_unreachable'));
        )sql");
    }
    // ISO times with a "T" separator never compare equal to datetime('now') text; rewrite them. A
    // value SQLite cannot read as a time is left as it is rather than wiped.
    conn.exec_script(R"sql(
        UPDATE company_source_health SET next_check_at = strftime('%Y-%m-%d %H:%M:%S', next_check_at)
            WHERE next_check_at IS NOT NULL AND next_check_at LIKE '%T%'
              AND strftime('%Y-%m-%d %H:%M:%S', next_check_at) IS NOT NULL;
    )sql");
}

void v25_manual_check_override(Connection& conn)
{
    // The stored CREATE TABLE text decides whether this step still has work to do.
    auto definition = table_definition(conn, "company_search_overrides");
    // Any occurrence of "manual_check" in the stored definition counts as already done, and so
    // does a missing table.
    if (!definition || definition->find("manual_check") != std::string::npos) {
        return;
    }
    // SQLite cannot change a CHECK in place, so the table is rebuilt.
    conn.exec_script(R"sql(
        ALTER TABLE company_search_overrides RENAME TO company_search_overrides_old;
        CREATE TABLE company_search_overrides (
            company_id INTEGER PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
            state      TEXT NOT NULL CHECK (state IN ('include', 'exclude', 'manual_check')),
            updated_at TEXT NOT NULL DEFAULT (datetime('now'))
        );
        INSERT INTO company_search_overrides (company_id, state, updated_at)
            SELECT company_id, state, updated_at FROM company_search_overrides_old;
        DROP TABLE company_search_overrides_old;
        CREATE INDEX IF NOT EXISTS idx_overrides_state ON company_search_overrides (state);
    )sql");
}

void v26_paused_review_sessions(Connection& conn)
{
    // No guard for a missing table: a database without review_sessions fails here loudly rather
    // than being stamped past this step.
    auto definition = table_definition(conn, "review_sessions");
    // The quotes make the search look for the 'paused' value in the CHECK list rather than for the
    // word anywhere in the text. A missing table passes on to the rebuild.
    if (definition && definition->find("'paused'") != std::string::npos) {
        return;
    }
    // Renaming the parent makes SQLite point the items' foreign key at the old name, and dropping
    // the old parent would then cascade-delete every item; so the items table is rebuilt too.
    conn.exec_script("SAVEPOINT v26_review_sessions_paused");
    try {
        // paused_at is not copied from the old rows, so every existing session reads NULL there.
        // Ids are copied as they are, so the items still point at the right sessions. The indexes
        // are created again because dropping the old tables dropped the indexes they carried.
        conn.exec_script(R"sql(
            ALTER TABLE review_sessions RENAME TO review_sessions_old;
            CREATE TABLE review_sessions (
                id           INTEGER PRIMARY KEY,
                batch_id     INTEGER NOT NULL REFERENCES review_batches(id) ON DELETE CASCADE,
                size_mode    TEXT NOT NULL CHECK (size_mode IN ('30', '60', 'all')),
                total_count  INTEGER NOT NULL CHECK (total_count >= 1),
                status       TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'completed', 'paused')),
                created_at   TEXT NOT NULL DEFAULT (datetime('now')),
                completed_at TEXT,
                paused_at    TEXT
            );
            INSERT INTO review_sessions (id, batch_id, size_mode, total_count, status, created_at, completed_at)
                SELECT id, batch_id, size_mode, total_count, status, created_at, completed_at FROM review_sessions_old;
            ALTER TABLE review_session_items RENAME TO review_session_items_old;
            CREATE TABLE review_session_items (
                session_id       INTEGER NOT NULL REFERENCES review_sessions(id) ON DELETE CASCADE,
                job_match_id     INTEGER NOT NULL REFERENCES job_matches(id) ON DELETE CASCADE,
                initial_position INTEGER NOT NULL CHECK (initial_position >= 0),
                PRIMARY KEY (session_id, job_match_id),
                UNIQUE (session_id, initial_position)
            );
            INSERT INTO review_session_items (session_id, job_match_id, initial_position)
                SELECT session_id, job_match_id, initial_position FROM review_session_items_old;
            DROP TABLE review_session_items_old;
            DROP TABLE review_sessions_old;
            CREATE UNIQUE INDEX IF NOT EXISTS idx_one_active_review_session ON review_sessions (status) WHERE status = 'active';
            CREATE INDEX IF NOT EXISTS idx_review_sessions_batch ON review_sessions (batch_id, created_at DESC, id DESC);
            CREATE INDEX IF NOT EXISTS idx_review_items_match ON review_session_items (job_match_id, session_id);
        )sql");
    } catch (...) {
        // ROLLBACK TO undoes whatever part of the script ran, and RELEASE then removes the
        // savepoint. If the failure already cost the open transaction, this cleanup may throw too,
        // which the inner catch absorbs.
        try {
            conn.exec_script("ROLLBACK TO v26_review_sessions_paused; RELEASE v26_review_sessions_paused");
        } catch (...) {
            // The outer upgrade transaction rolls back anyway; the original error is the one to report.
        }
        // The error from the rebuild is rethrown unchanged, so the caller sees why the step
        // failed.
        throw;
    }
    // On success, RELEASE folds the savepoint's changes into the surrounding transaction.
    conn.exec_script("RELEASE v26_review_sessions_paused");
}

void v27_cache_origin_and_fingerprints(Connection& conn)
{
    // confirmed_urls is not probed, so a database without it fails here. Existing URLs are marked
    // as coming from the user.
    add_column_if_missing(conn, "confirmed_urls", "origin", "TEXT NOT NULL DEFAULT 'user'");
    if (!table_exists(conn, "company_source_health")) {
        return;
    }
    // The three fingerprint columns start NULL for every source.
    for (const char* column : {"etag", "last_modified", "content_hash"}) {
        add_column_if_missing(conn, "company_source_health", column, "TEXT");
    }
    // Sources that listed nothing are visited by the next scan again.
    conn.exec_script("UPDATE company_source_health SET next_check_at = NULL WHERE state = 'no_postings'");
}

void v28_geography(Connection& conn)
{
    // All four columns are nullable TEXT, so existing matches read NULL until something writes
    // them.
    for (const char* column : {"geo_status", "geo_reason", "location_source", "location_confidence"}) {
        add_column_if_missing(conn, "job_matches", column, "TEXT");
    }
}

// This array continues the one for steps 2 to 14, with versions 15 to 28 in ascending order and no
// gaps.
constexpr std::array Steps{
    MigrationStep{15, v15_discovery},
    MigrationStep{16, v16_role_provenance},
    MigrationStep{17, v17_catalog},
    MigrationStep{18, v18_source_health},
    MigrationStep{19, v19_priorities},
    MigrationStep{20, v20_review},
    MigrationStep{21, v21_no_postings_state},
    MigrationStep{22, v22_freshness},
    MigrationStep{23, v23_evidence},
    MigrationStep{24, v24_snooze_normalisation},
    MigrationStep{25, v25_manual_check_override},
    MigrationStep{26, v26_paused_review_sessions},
    MigrationStep{27, v27_cache_origin_and_fingerprints},
    MigrationStep{28, v28_geography},
};

} // namespace

std::span<const MigrationStep> migration_steps_v15_v28()
{
    // As with the earlier group, the span views a static array and never dangles.
    return Steps;
}

} // namespace huntloom::db
