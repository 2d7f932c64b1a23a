// The application tracker: the seven stages as a board or a sortable list, notes and dates,
// the needs-today panel, bulk moves, weekly progress and the search report. Jobs the user rejected
// while reviewing are kept apart from applications an employer turned down, behind a closed group.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Momentum, Stage, TrackerAnswer, TrackerRow } from '../../api/types';
import { STAGES } from '../../api/types';
import { Loading, Notice, useLoad, useToast } from '../../components/ui';
import { plural } from '../../lib/format';
import { pursuingCount, splitOwnRejects, todayItems, type TodayOffers } from '../../lib/tracker';
import { confirmDiscard } from '../../lib/unsaved';
import { RowEditor, UNSAVED_KEY } from './RowEditor';

// This UI has no apply-kit screen yet, so nothing here suggests tailoring a résumé.
const OFFERS: TodayOffers = { tailor: false };

const VIEWS: Record<string, string> = {
  follow_ups_due: 'Follow-ups due',
  applied_week: 'Applied this week',
  interview_prep: 'Interviewing',
  ...(OFFERS.tailor ? { not_tailored: 'Not tailored', saved_not_tailored: 'Saved, not tailored' } : {}),
};

const SORTS: Record<string, string> = {
  '': 'Recently saved',
  deadline: 'Deadline',
  follow_up: 'Follow-up date',
  updated: 'Last seen',
  stage: 'Stage',
};

function Board({
  rows,
  onMove,
  onOpen,
  selectedId,
}: {
  rows: TrackerRow[];
  onMove: (row: TrackerRow, stage: Stage) => void;
  onOpen: (row: TrackerRow) => void;
  selectedId: number | null;
}) {
  const [dragging, setDragging] = useState<number | null>(null);
  const [over, setOver] = useState<Stage | null>(null);
  return (
    <div className="board" aria-label="Pipeline board">
      {STAGES.map((stage) => {
        const items = rows.filter((r) => r.status === stage);
        return (
          <section
            key={stage}
            className={`column${over === stage ? ' drop' : ''}`}
            aria-label={stage}
            onDragOver={(e) => {
              e.preventDefault();
              setOver(stage);
            }}
            onDragLeave={() => setOver(null)}
            onDrop={(e) => {
              e.preventDefault();
              setOver(null);
              const row = rows.find((r) => r.id === dragging);
              if (row && row.status !== stage) onMove(row, stage);
              setDragging(null);
            }}
          >
            <h3>
              <span>{stage}</span>
              <span>{items.length}</span>
            </h3>
            {stage === 'Rejected' && <span className="faint column-note">Applications turned down</span>}
            {items.map((row) => (
              <button
                key={row.id}
                type="button"
                className="tcard"
                draggable
                aria-current={row.id === selectedId}
                onDragStart={() => setDragging(row.id)}
                onClick={() => onOpen(row)}
              >
                <strong>{row.job_title}</strong>
                <span className="muted">{row.company}</span>
                {(row.follow_up_date || row.deadline) && (
                  <span className="faint">
                    {row.follow_up_date ? `follow up ${row.follow_up_date}` : ''}
                    {row.follow_up_date && row.deadline ? ' · ' : ''}
                    {row.deadline ? `due ${row.deadline}` : ''}
                  </span>
                )}
              </button>
            ))}
          </section>
        );
      })}
    </div>
  );
}

function ListView({
  rows,
  selected,
  setSelected,
  onOpen,
  sort,
  setSort,
}: {
  rows: TrackerRow[];
  selected: number[];
  setSelected: (ids: number[]) => void;
  onOpen: (row: TrackerRow) => void;
  sort: string;
  setSort: (sort: string) => void;
}) {
  const toggle = (id: number) => setSelected(selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id]);
  const header = (key: string, label: string) => (
    <th aria-sort={sort === key ? 'ascending' : 'none'}>
      <button type="button" onClick={() => setSort(key)}>
        {label}
        {sort === key ? ' ▾' : ''}
      </button>
    </th>
  );
  return (
    <div className="table-wrap">
      <table>
        <thead>
          <tr>
            <th>
              <input
                type="checkbox"
                aria-label="Select every row"
                checked={rows.length > 0 && selected.length === rows.length}
                onChange={(e) => setSelected(e.target.checked ? rows.map((r) => r.id) : [])}
              />
            </th>
            <th>Job</th>
            {header('stage', 'Stage')}
            {header('saved', 'Saved')}
            {header('follow_up', 'Follow-up')}
            {header('deadline', 'Deadline')}
            <th>Notes</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.id} className={selected.includes(row.id) ? 'selected' : undefined}>
              <td>
                <input
                  type="checkbox"
                  aria-label={`Select ${row.job_title} at ${row.company}`}
                  checked={selected.includes(row.id)}
                  onChange={() => toggle(row.id)}
                />
              </td>
              <td>
                <button
                  type="button"
                  className="ghost"
                  style={{ padding: 0, textAlign: 'left', whiteSpace: 'normal' }}
                  onClick={() => onOpen(row)}
                >
                  <strong>{row.job_title}</strong>
                </button>
                <div className="faint">{row.company}</div>
              </td>
              <td>{row.status}</td>
              <td className="muted">{row.date_saved?.slice(0, 10) ?? ''}</td>
              <td className="muted">{row.follow_up_date ?? ''}</td>
              <td className="muted">{row.deadline ?? ''}</td>
              <td className="muted" style={{ maxWidth: 220, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                {row.notes}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function NeedsToday({
  data,
  saved,
  onOpen,
  onShowSaved,
}: {
  data: TrackerAnswer['needs_today'];
  saved: number;
  onOpen: (id: number) => void;
  onShowSaved: () => void;
}) {
  const { items, hidden } = todayItems(data, OFFERS);
  return (
    <section className="card" aria-labelledby="today-heading">
      <h2 id="today-heading">Needs you today</h2>
      {items.length === 0 && hidden === 0 ? (
        <p className="faint">Nothing is waiting on you.</p>
      ) : (
        <ul className="list today" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
          {items.map((item) => (
            <li key={item.key} className="row between">
              <span>
                <span className="badge">{item.kind}</span> <strong>{item.title}</strong>{' '}
                <span className="muted">
                  at {item.company} · {item.detail}
                </span>
              </span>
              <button type="button" className="small" onClick={() => onOpen(item.id)} aria-label={`Open ${item.title} at ${item.company}`}>
                {item.action === 'followup' ? 'Set a follow-up' : 'Open'}
              </button>
            </li>
          ))}
          {hidden > 0 && (
            <li className="row between">
              <span className="muted">{plural(saved, 'saved job')} waiting for you to decide whether to apply.</span>
              <button type="button" className="small" onClick={onShowSaved}>
                Show saved jobs
              </button>
            </li>
          )}
        </ul>
      )}
    </section>
  );
}

// The jobs the user rejected while reviewing: out of the board and the pipeline count, closed by
// default, each still one click from its panel (where its stage can be changed back).
function OwnRejects({ rows, onOpen }: { rows: TrackerRow[]; onOpen: (row: TrackerRow) => void }) {
  if (rows.length === 0) return null;
  return (
    <details className="card tight own-rejects">
      <summary>
        You rejected {plural(rows.length, 'job')} while reviewing <span className="faint">· not in your pipeline</span>
      </summary>
      <p className="faint">Rejected in Review or Results, never applied to. Open one to move it back into your pipeline.</p>
      <ul aria-label="Jobs you rejected">
        {rows.map((row) => (
          <li key={row.id}>
            <button type="button" className="ghost small" onClick={() => onOpen(row)}>
              <strong>{row.job_title}</strong> <span className="muted">{row.company}</span>
            </button>
          </li>
        ))}
      </ul>
    </details>
  );
}

// The open job beside the board. It takes the focus when it opens (and when another job replaces
// it), closes on Escape, and gives the focus back to what opened it.
function Drawer({ id, onClose, onSaved }: { id: number; onClose: () => void; onSaved: () => void }) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);
  useEffect(() => {
    panel.current?.focus();
  }, [id]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div ref={panel} className="drawer" role="dialog" aria-label="Tracked job" tabIndex={-1}>
      <RowEditor id={id} onClose={onClose} onSaved={onSaved} />
    </div>
  );
}

export function TrackerScreen() {
  const [layout, setLayout] = useState<'board' | 'list'>('board');
  const [stage, setStage] = useState('all');
  const [view, setView] = useState('');
  const [q, setQ] = useState('');
  const [sort, setSort] = useState('');
  const [answer, setAnswer] = useState<TrackerAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [openId, setOpenId] = useState<number | null>(null);
  const [selected, setSelected] = useState<number[]>([]);
  const [bulkStage, setBulkStage] = useState('');
  const [bulkDate, setBulkDate] = useState('');
  const momentum = useLoad(() => api.get<Momentum>('/api/tracker/momentum'));
  const toast = useToast();

  const load = useCallback(async () => {
    try {
      const query: Record<string, string> = { status: stage, sort };
      if (view) query.view = view;
      if (q.trim()) query.q = q.trim();
      setAnswer(await api.get<TrackerAnswer>('/api/tracker', query));
      setError(null);
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    }
  }, [stage, view, q, sort]);

  useEffect(() => {
    const timer = window.setTimeout(() => void load(), 150);
    return () => window.clearTimeout(timer);
  }, [load]);

  // Opening another job or closing the panel would drop the open job's unsaved edits: ask first.
  const open = (id: number | null) => {
    if (id !== openId && confirmDiscard(UNSAVED_KEY)) setOpenId(id);
  };

  const refresh = async () => {
    await load();
    void momentum.reload();
  };

  const move = async (row: TrackerRow, to: Stage) => {
    try {
      const result = await api.patch<{ ok: boolean }>(`/api/tracker/${row.id}`, { status: to });
      if (!result.ok) toast.error('That job is no longer in your tracker.');
      else toast.info(`Moved to ${to}.`);
      await refresh();
    } catch (err) {
      toast.error(err);
    }
  };

  const bulk = async () => {
    const body: Record<string, unknown> = { ids: selected };
    if (bulkStage) body.status = bulkStage;
    if (bulkDate) body.follow_up_date = bulkDate;
    try {
      const result = await api.post<{ ok: boolean; results: unknown[]; failed: unknown[] }>('/api/tracker/bulk', body);
      toast.info(
        `Updated ${plural(result.results.length, 'job')}${result.failed.length ? `; ${result.failed.length} no longer tracked` : ''}.`,
      );
      setSelected([]);
      setBulkStage('');
      setBulkDate('');
      await refresh();
    } catch (err) {
      toast.error(err);
    }
  };

  const { pipeline: rows, ownRejects } = splitOwnRejects(answer?.rows ?? []);
  const m = momentum.data;
  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Tracker</h1>
          {m && answer && (
            <p>
              {plural(pursuingCount(answer.counts), 'job')} in your pipeline · {m.apps_this_week} applied this week (
              {m.delta >= 0 ? '+' : ''}
              {m.delta} on last week)
            </p>
          )}
        </div>
        <div className="tabs" role="group" aria-label="Layout">
          <button type="button" aria-pressed={layout === 'board'} onClick={() => setLayout('board')}>
            Board
          </button>
          <button type="button" aria-pressed={layout === 'list'} onClick={() => setLayout('list')}>
            List
          </button>
        </div>
      </div>
      {answer && (
        <NeedsToday
          data={answer.needs_today}
          saved={answer.counts.Saved ?? 0}
          onOpen={open}
          onShowSaved={() => {
            setLayout('board');
            setView('');
            setStage('Saved');
          }}
        />
      )}
      <section className="card tight" aria-label="Filter the tracker">
        <div className="row" style={{ alignItems: 'flex-end' }}>
          <label className="field grow">
            Search title, company, notes or contact
            <input type="search" value={q} onChange={(e) => setQ(e.target.value)} />
          </label>
          <label className="field">
            Stage
            <select value={stage} onChange={(e) => setStage(e.target.value)}>
              <option value="all">All stages ({answer?.counts.all ?? 0})</option>
              {STAGES.map((s) => (
                <option key={s} value={s}>
                  {s} ({answer?.counts[s] ?? 0})
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            Sort
            <select value={sort} onChange={(e) => setSort(e.target.value)}>
              {Object.entries(SORTS).map(([key, label]) => (
                <option key={key} value={key}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        </div>
        <div className="tabs" role="group" aria-label="Views">
          {Object.entries(VIEWS).map(([key, label]) => (
            <button key={key} type="button" className="small" aria-pressed={view === key} onClick={() => setView(view === key ? '' : key)}>
              {label} <span className="faint">{answer?.views[key] ?? 0}</span>
            </button>
          ))}
        </div>
      </section>
      {selected.length > 0 && layout === 'list' && (
        <section className="card tight" aria-label="Change the selected jobs">
          <div className="row" style={{ alignItems: 'flex-end' }}>
            <span className="muted">{selected.length} selected</span>
            <label className="field">
              Move to
              <select value={bulkStage} onChange={(e) => setBulkStage(e.target.value)}>
                <option value="">Keep stage</option>
                {STAGES.map((s) => (
                  <option key={s} value={s}>
                    {s}
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              Follow-up date
              <input type="date" value={bulkDate} onChange={(e) => setBulkDate(e.target.value)} />
            </label>
            <button type="button" className="primary" disabled={!bulkStage && !bulkDate} onClick={bulk}>
              Apply to {selected.length}
            </button>
          </div>
        </section>
      )}
      {error && <Notice kind="error">{error}</Notice>}
      {!answer && !error && <Loading what="Loading your tracker" />}
      {answer && answer.counts.all === 0 && <Notice>Your tracker is empty. Save a match in Results or Review and it appears here.</Notice>}
      {answer && answer.counts.all > 0 && (
        <div>
          <div className="stack" style={{ minWidth: 0 }}>
            {layout === 'board' ? (
              <Board rows={rows} onMove={move} onOpen={(r) => open(r.id)} selectedId={openId} />
            ) : (
              <ListView
                rows={rows}
                selected={selected}
                setSelected={setSelected}
                onOpen={(r) => open(r.id)}
                sort={sort}
                setSort={setSort}
              />
            )}
            {rows.length === 0 && ownRejects.length === 0 && <p className="faint">No job matches these filters.</p>}
            <OwnRejects rows={ownRejects} onOpen={(r) => open(r.id)} />
          </div>
          {openId && <Drawer id={openId} onClose={() => open(null)} onSaved={refresh} />}
        </div>
      )}
    </div>
  );
}
