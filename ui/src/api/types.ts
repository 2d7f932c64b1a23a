// Records the local API answers, by the names it uses.

export interface Keyword {
  id: number;
  text: string;
  kind: string;
  is_must_have: boolean | number;
  role_id: number | null;
  in_scope?: boolean;
}

export interface KeywordsAnswer {
  title: Keyword[];
  description: Keyword[];
  limits?: Record<string, number>;
  experience_level: string;
  counts: { title: number; description: number };
}

export interface Role {
  id: number;
  category: string | null;
  name: string;
  soc_code: string | null;
  is_primary: boolean | number;
  origin: string | null;
}

export interface RoleTemplate {
  name: string;
  soc_code?: string;
  title_keywords: string[];
  description_keywords: string[];
}

export interface TemplatesAnswer {
  categories: { category: string; roles: RoleTemplate[] }[];
  source?: string;
}

export interface LocationSetting {
  mode: string;
  cities: string[];
  include_metro: boolean;
  include_unscoped_remote: boolean;
}

export interface ScopeSummary {
  total_catalog: number;
  individually_included: number;
  excluded: number;
  effective: number;
  active_packs: number;
  source_issues: number;
}

export interface Company {
  id: number;
  name: string;
  career_url: string | null;
  ats_source: string | null;
  url_status: string | null;
  favorite: boolean;
  status_label: string;
  source_label: string;
  effective_state: string;
  searched: boolean;
  contributing_packs?: string[];
  recent_match_count?: number;
  last_match_at?: string | null;
  last_checked?: string | null;
}

export interface CompaniesAnswer {
  companies: Company[];
  count: number;
  summary: ScopeSummary;
}

export interface Collection {
  id: number;
  name: string;
  description: string;
  company_count: number;
}

export interface Blocker {
  id: string;
  message: string;
  view: string;
  target?: string;
}

export interface ScanPreview {
  active_titles: string[];
  location: LocationSetting;
  effective_company_count: number;
  active_packs: { key: string; name: string }[];
  individual_overrides: { included: number; excluded: number };
  source_health_exclusions: number;
  keyed_sources: { id: string; label: string; connected: boolean }[];
  schedule?: { next_run?: string | null; enabled?: boolean };
  blockers: Blocker[];
  warnings: Blocker[];
  can_start: boolean;
  remembered: boolean;
}

export interface ScanProgress {
  status: 'idle' | 'running' | 'done' | 'stopped' | 'failed' | string;
  total: number;
  checked: number;
  jobs_found: number;
  new_count: number;
  needs_review_count: number;
  run_id: number | null;
  token: string | null;
  current_company: string;
  message: string;
  error: string;
  percent: number;
  // Counts over the whole run, and the companies being fetched now.
  reading?: string[];
  postings_read?: number;
  title_matches?: number;
  outside_places?: number;
  location_unclear?: number;
  sources_unread?: number;
}

export interface Diagnosis {
  id: string;
  message: string;
  view: string;
}

export interface RunReport {
  id: number;
  status: string;
  started_at?: string | null;
  finished_at?: string | null;
  companies_checked?: number;
  jobs_found?: number;
  new_count?: number;
  needs_review_count?: number;
  report: Record<string, unknown>;
  diagnosis: Diagnosis;
  next_recommendation?: Diagnosis;
  [key: string]: unknown;
}

export interface DoctorAnswer {
  headline: { id: string; title: string; detail: string; action: { label: string; view: string } };
  checks: { id: string; status: 'warn' | 'ok'; note: string }[];
}

export interface ScorePart {
  label: string;
  pts: number;
}

export interface Reason {
  kind: string;
  text: string;
  token: string | null;
}

export interface MatchRecord {
  id: number;
  job_title: string;
  company: string;
  company_id: number | null;
  favorite: boolean;
  location: string | null;
  url: string;
  match_type: string;
  geo_status: string | null;
  location_badge: string | null;
  score: number;
  stars: number;
  group: 'best' | 'strong' | 'review' | 'long';
  matched_keywords: string[];
  is_new: boolean;
  first_seen: string;
  last_seen: string | null;
  seen_count: number;
  freshness: { label: string; reason: string } | null;
  pipeline_status: string | null;
  track_status: string | null;
  viewed: boolean;
  is_weak: boolean;
  salary_min: number | null;
  salary_max: number | null;
  salary: string;
  context_status: string;
  context_label: string;
  context_summary: { top_skills?: string[]; seniority?: string | null } | null;
  match_signal: {
    strong_because: string[];
    missing: string[];
    resume_proof: string[];
    caveats: string[];
    best_action: { label: string; tab: string };
    score_parts: ScorePart[];
  };
  priority_rank?: number;
  reasons?: Reason[];
}

export type StatusKey = 'undecided' | 'saved' | 'applied' | 'rejected' | 'everything';

export interface ResultsAnswer {
  matches: MatchRecord[];
  strong_count: number;
  weak_count: number;
  group_counts: { best: number; strong: number; review: number; long: number };
  salary_filter_active: boolean;
  unlisted_hidden: number;
  top: number[];
  counts: {
    visible: number;
    visible_undecided: number;
    fresh: number;
    density: string;
    status: Record<StatusKey, number>;
  };
  session?: ReviewSession;
  page?: number;
  page_size?: number;
  has_more?: boolean;
}

export interface UnclearLane {
  matches: MatchRecord[];
  count: number;
}

// A match's decision columns as they stood before a decision was written; sent back to undo it.
export interface PreviousDecision {
  track_status: string | null;
  pipeline_status: string | null;
  date_saved: string | null;
  date_applied: string | null;
}

export interface DecisionResult {
  ok: boolean;
  match_id: number;
  track_status: string | null;
  session: ReviewSession | null;
  batch: ReviewBatch | null;
  previous: PreviousDecision | null;
}

export interface FilterSet {
  q: string;
  company: string;
  location: string;
  context: string;
  min_salary: number;
  include_unlisted: boolean;
  new_only: boolean;
}

export interface FilterSearch {
  id: number;
  name: string;
  filters: FilterSet;
  created_at: string;
}

export interface ReviewBatch {
  id: number;
  run_id: number | null;
  label: string;
  source_kind: string;
  created_at: string;
  completed_at: string | null;
  discovered_count: number;
  undecided_count: number;
  decided_count: number;
  status: 'active' | 'waiting' | 'completed';
  paused_session_id: number | null;
}

export interface ReviewSession {
  id: number;
  batch_id: number;
  size_mode: string;
  status: 'active' | 'paused' | 'completed';
  created_at: string;
  completed_at: string | null;
  total_count: number;
  decided_count: number;
  remaining_count: number;
  progress_percent: number;
  decision_counts: { saved: number; applied: number; rejected: number };
  match_ids: number[];
}

export interface BatchesAnswer {
  ok: boolean;
  active_session: ReviewSession | null;
  active_batch: ReviewBatch | null;
  waiting: ReviewBatch[];
  completed: ReviewBatch[];
}

export const STAGES = ['Saved', 'Reviewing', 'Applied', 'Interviewing', 'Offer', 'Rejected', 'Passed'] as const;
export type Stage = (typeof STAGES)[number];

export interface TrackerRow {
  id: number;
  job_title: string;
  company: string;
  location: string | null;
  url: string;
  match_type: string;
  track_status: string | null;
  score: number;
  stars: number;
  status: Stage;
  notes: string;
  date_saved: string | null;
  date_applied: string | null;
  follow_up_date: string | null;
  deadline: string | null;
  contact: string | null;
  application_method: string | null;
  document_status: string | null;
  matched_keywords: string[];
  history: { label: string; date: string | null; live?: boolean }[];
}

export interface NeedsTodayEntry {
  id: number;
  company: string;
  title: string;
  detail: string;
  action?: string;
}

export interface TrackerAnswer {
  rows: TrackerRow[];
  counts: Record<string, number>;
  views: Record<string, number>;
  needs_today: { follow_ups: NeedsTodayEntry[]; waiting: NeedsTodayEntry[] };
  total: number;
}

export interface Momentum {
  apps_this_week: number;
  apps_last_week: number;
  pipeline_count: number;
  applied_this_week: number;
  delta: number;
}

export interface ScheduleAnswer {
  enabled: boolean;
  cadence: string;
  time_of_day: string;
  weekly_day: string;
  weekdays: string[];
  scan_on_open: boolean;
  toast: boolean;
  only_strong: boolean;
  healthcheck: boolean;
  cadences: string[];
  weekday_options: string[];
  last_run: string | null;
  next_run: string | null;
  status: { registered: boolean; last_error: string; last_run: string | null; next_run: string | null; next_copy: string };
}
