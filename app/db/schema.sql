-- Huntloom database, version 1. Later versions are numbered migration steps that run after this
-- script on every fresh database, so nothing that a step adds with a plain ADD COLUMN or
-- CREATE TABLE may appear here.

CREATE TABLE IF NOT EXISTS schema_version (
    version INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS settings (
    key   TEXT PRIMARY KEY,
    value TEXT
);

CREATE TABLE IF NOT EXISTS packs (
    id   INTEGER PRIMARY KEY,
    key  TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS companies (
    id              INTEGER PRIMARY KEY,
    name            TEXT NOT NULL,
    normalized_name TEXT NOT NULL UNIQUE,
    career_url      TEXT,
    ats_source      TEXT,
    url_status      TEXT,              -- null until the first check
    url_confirmed   INTEGER NOT NULL DEFAULT 0,
    last_checked    TEXT,
    pack_id         INTEGER REFERENCES packs(id) ON DELETE SET NULL,
    created_at      TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS job_matches (
    id               INTEGER PRIMARY KEY,
    company_id       INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
    job_title        TEXT NOT NULL,
    location         TEXT,
    url              TEXT NOT NULL,
    match_type       TEXT,
    matched_keywords TEXT,
    score            REAL,
    is_new           INTEGER NOT NULL DEFAULT 1,
    first_seen       TEXT DEFAULT (datetime('now')),
    last_seen        TEXT DEFAULT (datetime('now')),
    track_status     TEXT,
    notes            TEXT,
    date_saved       TEXT,
    date_applied     TEXT,
    UNIQUE (job_title, company_id, url)
);
CREATE INDEX IF NOT EXISTS idx_matches_company ON job_matches (company_id);
CREATE INDEX IF NOT EXISTS idx_matches_last_seen ON job_matches (last_seen);

CREATE TABLE IF NOT EXISTS roles (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    category   TEXT,
    soc_code   TEXT,
    is_primary INTEGER NOT NULL DEFAULT 0
);

-- A role's keywords go with it.
CREATE TABLE IF NOT EXISTS keywords (
    id           INTEGER PRIMARY KEY,
    text         TEXT NOT NULL,
    kind         TEXT NOT NULL,
    is_must_have INTEGER NOT NULL DEFAULT 0,
    role_id      INTEGER REFERENCES roles(id) ON DELETE CASCADE,
    UNIQUE (text, kind)
);
CREATE INDEX IF NOT EXISTS idx_keywords_role ON keywords (role_id);

CREATE TABLE IF NOT EXISTS resumes (
    id          INTEGER PRIMARY KEY,
    label       TEXT,
    source_path TEXT,
    parsed_text TEXT,
    is_default  INTEGER NOT NULL DEFAULT 0,
    created_at  TEXT DEFAULT (datetime('now')),
    updated_at  TEXT DEFAULT (datetime('now'))
);

-- Documents outlive the match and the résumé they were written for: the retention purge deletes
-- old matches, and deleting a résumé must never be blocked by a letter written from it.
CREATE TABLE IF NOT EXISTS documents (
    id           INTEGER PRIMARY KEY,
    job_match_id INTEGER REFERENCES job_matches(id) ON DELETE SET NULL,
    resume_id    INTEGER REFERENCES resumes(id) ON DELETE SET NULL,
    kind         TEXT,
    tier         TEXT,
    title        TEXT,
    content      TEXT,
    meta         TEXT,
    created_at   TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_documents_job ON documents (job_match_id);
CREATE INDEX IF NOT EXISTS idx_documents_resume ON documents (resume_id);

CREATE TABLE IF NOT EXISTS runs (
    id                 INTEGER PRIMARY KEY,
    trigger            TEXT,
    status             TEXT NOT NULL DEFAULT 'running' CHECK (status IN ('running', 'done', 'failed')),
    started_at         TEXT DEFAULT (datetime('now')),
    finished_at        TEXT,
    companies_checked  INTEGER DEFAULT 0,
    jobs_found         INTEGER DEFAULT 0,
    new_count          INTEGER DEFAULT 0,
    needs_review_count INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS confirmed_urls (
    normalized_name TEXT NOT NULL UNIQUE,
    career_url      TEXT NOT NULL,
    ats_source      TEXT,
    confirmed_at    TEXT DEFAULT (datetime('now')),
    origin          TEXT NOT NULL DEFAULT 'user'
);
