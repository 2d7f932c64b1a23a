// One tracked job: stage, notes, dates and contact; its application progress; the search
// report once it became an offer.

import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { downloadFile, openExternal } from '../../api/bridge';
import type { TrackerRow } from '../../api/types';
import { STAGES } from '../../api/types';
import { Loading, Notice, useToast, useUnsavedGuard } from '../../components/ui';
import { plural } from '../../lib/format';
import { changedKeys } from '../../lib/unsaved';

interface Progress {
  ok: boolean;
  current: string;
  completed: string[];
  next_action: string;
  missing_requirement: string;
  next_view: string;
}

// Screens this UI has for the next step; a step on any other (the apply kit, auto-apply) is not
// suggested, since there is nowhere to take it yet.
const GUIDED_VIEWS = new Set(['results', 'tracker']);

interface SearchReport {
  totals: { saved: number; applied: number; interviewing: number; offers: number };
  total_applications: number;
  days_to_hire: number | null;
  best_week: { start: string; count: number } | null;
  top_companies: { company: string; count: number }[];
}

// The key under which the open job's unsaved edits are registered; closing the panel asks about them.
export const UNSAVED_KEY = 'tracker-row';

type Draft = Pick<TrackerRow, 'status' | 'notes'> &
  Record<'follow_up_date' | 'deadline' | 'contact' | 'application_method' | 'document_status', string>;

function toDraft(row: TrackerRow): Draft {
  return {
    status: row.status,
    notes: row.notes ?? '',
    follow_up_date: row.follow_up_date ?? '',
    deadline: row.deadline ?? '',
    contact: row.contact ?? '',
    application_method: row.application_method ?? '',
    document_status: row.document_status ?? '',
  };
}

function Report({ id }: { id: number }) {
  const [report, setReport] = useState<SearchReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    api
      .get<{ ok: boolean; report: SearchReport }>('/api/tracker/search-report', { match_id: id })
      .then((answer) => setReport(answer.report))
      .catch((err) => setError(String(err.message ?? err)));
  }, [id]);
  if (error) return <Notice kind="error">{error}</Notice>;
  if (!report) return <Loading what="Building your search report" />;
  return (
    <div className="stack">
      <h3>Search report</h3>
      <p className="muted">
        {report.totals.saved} saved or reviewing · {report.totals.applied} applied · {report.totals.interviewing} interviewing ·{' '}
        {plural(report.totals.offers, 'offer')}
      </p>
      <p className="muted">
        {plural(report.total_applications, 'application')} logged
        {report.days_to_hire !== null ? ` · ${plural(report.days_to_hire, 'day')} from application to offer` : ''}
        {report.best_week ? ` · busiest week of ${report.best_week.start} (${plural(report.best_week.count, 'application')})` : ''}
      </p>
      <div className="row">
        <button type="button" onClick={() => downloadFile(`/api/tracker/search-report/export?match_id=${id}`, `search-report-${id}.docx`)}>
          Download the report (Word)
        </button>
      </div>
    </div>
  );
}

export function RowEditor({ id, onClose, onSaved }: { id: number; onClose: () => void; onSaved: () => void }) {
  const [row, setRow] = useState<TrackerRow | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [missing, setMissing] = useState(false);
  const [saving, setSaving] = useState(false);
  const toast = useToast();

  // Another row clears the old one during render, so it never shows under the new id.
  const [shownId, setShownId] = useState(id);
  if (shownId !== id) {
    setShownId(id);
    setRow(null);
    setMissing(false);
  }

  useEffect(() => {
    api
      .get<{ ok: boolean; row?: TrackerRow }>(`/api/tracker/${id}`)
      .then((answer) => {
        if (!answer.ok || !answer.row) {
          setMissing(true);
          return;
        }
        setRow(answer.row);
        setDraft(toDraft(answer.row));
      })
      .catch((err) => toast.error(err));
    api
      .get<Progress>(`/api/tracker/progress/${id}`)
      .then((p) => setProgress(p.ok ? p : null))
      .catch(() => setProgress(null));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id]);

  const changed = row && draft ? changedKeys(toDraft(row), draft) : [];
  useUnsavedGuard(UNSAVED_KEY, changed.length > 0, 'Your changes to this job are not saved yet. Leave without saving them?');

  if (missing) return <Notice kind="warn">This job is no longer in your tracker.</Notice>;
  if (!row || !draft)
    return (
      <div className="card detail">
        <Loading />
      </div>
    );

  const save = async () => {
    if (changed.length === 0) return;
    setSaving(true);
    const body: Record<string, string> = {};
    for (const key of changed) body[key] = draft[key];
    try {
      const answer = await api.patch<{ ok: boolean; row?: TrackerRow }>(`/api/tracker/${id}`, body);
      if (answer.ok && answer.row) {
        setRow(answer.row);
        setDraft(toDraft(answer.row));
        toast.info('Saved.');
        onSaved();
      } else {
        toast.error('Nothing was changed.');
      }
    } catch (err) {
      toast.error(err);
    } finally {
      setSaving(false);
    }
  };
  const field = (key: keyof Draft, label: string, type = 'text') => (
    <label className="field">
      {label}
      <input type={type} value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} />
    </label>
  );
  return (
    <article className="card detail" aria-labelledby="tracked-title">
      <div className="row between">
        <h2 id="tracked-title">{row.job_title}</h2>
        <button type="button" className="ghost small" onClick={onClose} aria-label="Close the job panel">
          Close
        </button>
      </div>
      <p className="muted">
        {row.company}
        {row.location ? ` · ${row.location}` : ''}
      </p>
      <div className="row">
        {row.history.map((h) => (
          <span key={h.label} className={`badge${h.live ? ' accent' : ''}`}>
            {h.label}
            {h.date ? ` ${h.date.slice(0, 10)}` : ''}
          </span>
        ))}
        <button type="button" className="small" onClick={() => openExternal(row.url)}>
          Open posting ↗
        </button>
      </div>
      {progress && GUIDED_VIEWS.has(progress.next_view) && (
        <Notice kind="info">
          <strong>Next: {progress.next_action}.</strong> <span className="muted">{progress.missing_requirement}</span>
        </Notice>
      )}
      <form
        className="stack"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className="field">
          Stage
          <select value={draft.status} onChange={(e) => setDraft({ ...draft, status: e.target.value as TrackerRow['status'] })}>
            {STAGES.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        <div className="grid2" style={{ gridTemplateColumns: 'repeat(auto-fit, minmax(150px, 1fr))', gap: 8 }}>
          {field('follow_up_date', 'Follow-up date', 'date')}
          {field('deadline', 'Deadline', 'date')}
          {field('contact', 'Contact')}
          {field('application_method', 'Applied through')}
          {field('document_status', 'Documents')}
        </div>
        <label className="field">
          Notes
          <textarea value={draft.notes} onChange={(e) => setDraft({ ...draft, notes: e.target.value })} rows={4} />
        </label>
        <div className="row">
          <button type="submit" className="primary" disabled={saving}>
            {saving ? 'Saving…' : 'Save changes'}
          </button>
          {changed.length > 0 && !saving && <span className="faint">Not saved yet</span>}
        </div>
      </form>
      {row.status === 'Offer' && <Report id={row.id} />}
    </article>
  );
}
