// The ranked matches: status tabs, filters, groups, the location-unclear lane, a detail panel,
// decisions, saved searches and export.

import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { api } from '../../api/client';
import { openExternal, saveExport } from '../../api/bridge';
import type { Capabilities } from '../../api/capabilities';
import type { MatchRecord, PreviousDecision, ResultsAnswer, StatusKey, UnclearLane } from '../../api/types';
import { Loading, Notice, Stars, useToast } from '../../components/ui';
import { plural } from '../../lib/format';
import {
  DEFAULT_FILTERS,
  SORT_LABELS,
  activeFilterCount,
  exportQuery,
  fromFilterSet,
  listQuery,
  toFilterSet,
  type ResultFilters,
  type ResultSort,
} from '../../lib/filters';
import { groupMatches, screenOrder, stepSelection } from '../../lib/results';
import {
  ACTION_DECISIONS,
  IDLE_KEYS,
  isDecision,
  keyQueueReducer,
  nextKey,
  recordDecision,
  shortcutFor,
  undoDecision,
  type Decision,
  type KeyAction,
} from '../../lib/review';
import { MatchDetail, type DecisionKind } from './MatchDetail';
import { SavedSearches } from './SavedSearches';

const TABS: { key: StatusKey; label: string }[] = [
  { key: 'undecided', label: 'To decide' },
  { key: 'saved', label: 'Saved' },
  { key: 'applied', label: 'Applied' },
  { key: 'rejected', label: 'Rejected' },
  { key: 'everything', label: 'Everything' },
];

const CONTEXTS: Record<string, string> = {
  '': 'Any detail',
  full: 'Full description',
  partial: 'Partial description',
  title_keywords_only: 'Title & keywords only',
  needs_paste: 'Needs paste / fetch',
};

function MatchItem({ match, current, onOpen }: { match: MatchRecord; current: boolean; onOpen: () => void }) {
  return (
    <li>
      <button type="button" className="match" aria-current={current} data-match-id={match.id} onClick={onOpen}>
        <span className="row between" style={{ width: '100%' }}>
          <span className="title">{match.job_title}</span>
          <Stars count={match.stars} />
        </span>
        <span className="meta">
          {match.company}
          {match.location ? ` · ${match.location}` : ''}
          {match.salary ? ` · ${match.salary}` : ''}
        </span>
        <span className="row">
          {match.is_new && <span className="badge good">New</span>}
          {match.pipeline_status && <span className="badge accent">{match.pipeline_status}</span>}
          {match.location_badge && <span className="badge warn">{match.location_badge}</span>}
          {match.freshness?.label && <span className="badge">{match.freshness.label}</span>}
        </span>
      </button>
    </li>
  );
}

function Filters({ filters, setFilters }: { filters: ResultFilters; setFilters: (f: ResultFilters) => void }) {
  const [draft, setDraft] = useState(filters);
  // Filters applied elsewhere (a saved search, a cleared filter) replace the draft, during render so no stale frame shows.
  const [applied, setApplied] = useState(filters);
  if (applied !== filters) {
    setApplied(filters);
    setDraft(filters);
  }
  const apply = () => setFilters(draft);
  return (
    <form
      className="row"
      style={{ alignItems: 'flex-end' }}
      onSubmit={(e) => {
        e.preventDefault();
        apply();
      }}
      aria-label="Filters"
    >
      <label className="field grow">
        Title or company
        <input type="search" value={draft.q} onChange={(e) => setDraft({ ...draft, q: e.target.value })} />
      </label>
      <label className="field">
        Company
        <input value={draft.company} onChange={(e) => setDraft({ ...draft, company: e.target.value })} size={12} />
      </label>
      <label className="field">
        Location
        <input value={draft.location} onChange={(e) => setDraft({ ...draft, location: e.target.value })} size={12} />
      </label>
      <label className="field">
        Minimum pay ($)
        <input
          type="number"
          min={0}
          step={5000}
          value={draft.min_salary || ''}
          onChange={(e) => setDraft({ ...draft, min_salary: Number(e.target.value) || 0 })}
          style={{ width: 110 }}
        />
      </label>
      <label className="field">
        Sort
        <select value={draft.sort} onChange={(e) => setFilters({ ...draft, sort: e.target.value as ResultSort })}>
          {Object.entries(SORT_LABELS).map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        Job detail
        <select value={draft.context} onChange={(e) => setDraft({ ...draft, context: e.target.value })}>
          {Object.entries(CONTEXTS).map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <button type="submit">Apply</button>
      <div className="row" style={{ width: '100%' }}>
        <label className="check">
          <input type="checkbox" checked={draft.new_only} onChange={(e) => setFilters({ ...draft, new_only: e.target.checked })} /> New only
        </label>
        <label className="check">
          <input type="checkbox" checked={draft.include_weak} onChange={(e) => setFilters({ ...draft, include_weak: e.target.checked })} />{' '}
          Include weak matches
        </label>
        {draft.min_salary > 0 && (
          <label className="check">
            <input
              type="checkbox"
              checked={draft.include_unlisted}
              onChange={(e) => setFilters({ ...draft, include_unlisted: e.target.checked })}
            />{' '}
            Keep jobs without listed pay
          </label>
        )}
        {activeFilterCount(filters) > 0 && (
          <button
            type="button"
            className="ghost small"
            onClick={() => setFilters({ ...DEFAULT_FILTERS, show: filters.show, sort: filters.sort })}
          >
            Clear filters
          </button>
        )}
      </div>
    </form>
  );
}

export function ResultsScreen({ caps }: { caps: Capabilities }) {
  const [filters, setFilters] = useState<ResultFilters>(DEFAULT_FILTERS);
  const [answer, setAnswer] = useState<ResultsAnswer | null>(null);
  const [lane, setLane] = useState<UnclearLane | null>(null);
  const [showLane, setShowLane] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  // The open match stays on screen after a decision moves it out of the current tab.
  const [snapshot, setSnapshot] = useState<MatchRecord | null>(null);
  const [busy, setBusy] = useState(false);
  const [scope, setScope] = useState<'current' | 'all' | 'saved' | 'new'>('current');
  // Key presses wait their turn while a decision saves, then act on the selection of that moment.
  const [keys, keyEvent] = useReducer(keyQueueReducer, IDLE_KEYS);
  const toast = useToast();

  // Decisions made on this screen, newest last, for the undo key.
  const history = useRef<{ match: MatchRecord; previous: Decision | null; prior: PreviousDecision | null }[]>([]);
  // Where the selection sat in the list, for moving on once a decision takes it out of the tab.
  const lastIndex = useRef(-1);
  // Set by keyboard moves: the newly selected row is scrolled into view and takes the focus.
  const followSelection = useRef(false);

  const load = useCallback(async (): Promise<{ list: ResultsAnswer; unclear: UnclearLane } | null> => {
    try {
      const [list, unclear] = await Promise.all([
        api.get<ResultsAnswer>('/api/results', listQuery(filters)),
        api.get<UnclearLane>('/api/results', { location_unclear: true }),
      ]);
      setAnswer(list);
      setLane(unclear);
      setError(null);
      return { list, unclear };
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
      return null;
    }
  }, [filters]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- load sets state only once the server answers
    void load();
  }, [load]);

  // Reloads and answers the matches in the order the screen shows them, or null on failure.
  const reload = async (): Promise<MatchRecord[] | null> => {
    const fresh = await load();
    return fresh && screenOrder(showLane ? fresh.unclear.matches : fresh.list.matches, showLane, filters.sort);
  };

  const loadMore = async () => {
    if (!answer?.has_more) return;
    try {
      const next = await api.get<ResultsAnswer>('/api/results', { ...listQuery(filters), page: (answer.page ?? 1) + 1 });
      setAnswer({ ...next, matches: [...answer.matches, ...next.matches] });
    } catch (err) {
      toast.error(err);
    }
  };

  const shown = useMemo(() => (showLane ? (lane?.matches ?? []) : (answer?.matches ?? [])), [showLane, lane, answer]);
  const selected = shown.find((m) => m.id === selectedId) ?? (snapshot && snapshot.id === selectedId ? snapshot : null);
  const groups = useMemo(() => groupMatches(shown, showLane, filters.sort), [shown, showLane, filters.sort]);
  const order = useMemo(() => screenOrder(shown, showLane, filters.sort), [shown, showLane, filters.sort]);

  const openMatch = (match: MatchRecord, list: MatchRecord[] = order) => {
    setSelectedId(match.id);
    setSnapshot(match);
    lastIndex.current = list.findIndex((m) => m.id === match.id);
    if (!match.viewed) api.post(`/api/results/${match.id}/seen`).catch(() => undefined);
  };

  useEffect(() => {
    if (!followSelection.current || selectedId === null) return;
    followSelection.current = false;
    const row = document.querySelector<HTMLElement>(`.match[data-match-id="${selectedId}"]`);
    row?.focus({ preventScroll: true });
    row?.scrollIntoView({ block: 'nearest' });
  }, [selectedId]);

  const move = (list: MatchRecord[], direction: 'next' | 'previous') => {
    const at = stepSelection(
      list.map((m) => m.id),
      selectedId,
      lastIndex.current,
      direction,
    );
    if (at === null) return;
    // Already selected (the end of the list): nothing to reveal, and a later click must not jump.
    followSelection.current = list[at].id !== selectedId;
    openMatch(list[at], list);
  };

  const words: Record<Decision, string> = { interested: 'Saved to your tracker.', applied: 'Marked as applied.', rejected: 'Rejected.' };

  // Records a decision (null clears it) and reloads; answers the reloaded list, or null on failure.
  const decide = async (match: MatchRecord, decision: Decision | null, said: string): Promise<MatchRecord[] | null> => {
    setBusy(true);
    try {
      const result = await recordDecision(match.id, decision);
      history.current.push({ match, previous: isDecision(match.track_status) ? match.track_status : null, prior: result.previous });
      toast.info(said);
      // The stage shown comes from the reloaded list; a match that left the tab shows its decision only.
      setSnapshot({ ...match, track_status: result.track_status, pipeline_status: null });
      if (result.session && result.session.status === 'completed') toast.info('That finished your review session.');
      return await reload();
    } catch (err) {
      toast.error(err);
      return null;
    } finally {
      setBusy(false);
    }
  };

  const onDecide = (match: MatchRecord, kind: DecisionKind) =>
    void decide(match, kind === 'clear' ? null : kind, kind === 'clear' ? 'Decision cleared.' : words[kind]);

  // Answers false when the undo failed.
  const undo = async (): Promise<boolean> => {
    const last = history.current.pop();
    if (!last) return true;
    setBusy(true);
    try {
      await undoDecision(last.match.id, last.prior, last.previous);
      toast.info('Decision undone.');
      const list = await reload();
      const back = list?.find((m) => m.id === last.match.id) ?? { ...last.match, track_status: last.previous };
      followSelection.current = back.id !== selectedId;
      openMatch(back, list ?? order);
      return true;
    } catch (err) {
      toast.error(err);
      return false;
    } finally {
      setBusy(false);
    }
  };

  const doExport = async (format: 'csv' | 'xlsx') => {
    try {
      const outcome = await saveExport(format, exportQuery(filters, scope));
      if (outcome.saved) toast.info(outcome.message);
      else toast.error(outcome.message);
    } catch (err) {
      toast.error(err);
    }
  };

  // Carries out one key press on the selection of this moment; false when it failed, which drops the
  // presses still waiting (they were aimed at matches the user saw after a decision that did not happen).
  const perform = async (action: KeyAction): Promise<boolean> => {
    if (action === 'next' || action === 'previous') {
      move(order, action);
      return true;
    }
    if (action === 'undo') return undo();
    const decision = ACTION_DECISIONS[action];
    if (!decision || !selected) return true;
    const list = await decide(selected, decision, words[decision]);
    if (!list) return false;
    move(list, 'next');
    return true;
  };

  // One press at a time, in the order pressed: each runs once the one before is saved and the list
  // reloaded (also one started from the detail panel's buttons), so it sees the selection that follows.
  useEffect(() => {
    const action = nextKey(keys);
    if (!action || busy) return;
    keyEvent({ type: 'start' });
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a queued key press acts here, after the one before it has finished
    void perform(action).then((done) => keyEvent({ type: done ? 'done' : 'failed' }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keys, busy]);

  // The review card's keys, on the selected match: j / k move, S A R decide and move on, U undoes,
  // O opens the posting.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action) return;
      // Opening answers at once, on the match in view: a browser refuses a window opened later.
      if (action === 'open') {
        if (!selected) return;
        event.preventDefault();
        void openExternal(selected.url).then((problem) => problem && toast.error(problem));
        return;
      }
      event.preventDefault();
      keyEvent({ type: 'press', action });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const counts = answer?.counts;
  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Results</h1>
          {counts && (
            <p>
              {plural(counts.visible, 'match', 'matches')} shown · {counts.fresh} new
              {answer && answer.weak_count > 0 && !filters.include_weak && ` · ${answer.weak_count} weak hidden`}
              {answer && answer.unlisted_hidden > 0 && ` · ${answer.unlisted_hidden} without listed pay hidden`}
            </p>
          )}
        </div>
        <div className="row" style={{ alignItems: 'flex-end' }}>
          <label className="field">
            Export
            <select value={scope} onChange={(e) => setScope(e.target.value as typeof scope)}>
              <option value="current">This view</option>
              <option value="all">All matches</option>
              <option value="saved">Saved matches</option>
              <option value="new">New matches</option>
            </select>
          </label>
          <button type="button" onClick={() => doExport('csv')}>
            Export CSV
          </button>
          <button type="button" onClick={() => doExport('xlsx')}>
            Export Excel
          </button>
        </div>
      </div>
      <div className="row between">
        <div className="tabs" role="group" aria-label="Decision status">
          {TABS.map((tab) => (
            <button
              key={tab.key}
              type="button"
              aria-pressed={!showLane && filters.show === tab.key}
              onClick={() => {
                setShowLane(false);
                setFilters({ ...filters, show: tab.key });
              }}
            >
              {tab.label} {counts ? <span className="faint">{counts.status[tab.key] ?? 0}</span> : null}
            </button>
          ))}
          {lane && lane.count > 0 && (
            <button
              type="button"
              aria-pressed={showLane}
              onClick={() => setShowLane(!showLane)}
              title="Undecided matches whose location could not be read"
            >
              Location unclear <span className="faint">{lane.count}</span>
            </button>
          )}
        </div>
      </div>
      {!showLane && (
        <section className="card tight" aria-label="Filter the matches">
          <Filters filters={filters} setFilters={setFilters} />
          {caps.searches && <SavedSearches current={toFilterSet(filters)} onApply={(saved) => setFilters(fromFilterSet(saved, filters))} />}
        </section>
      )}
      {showLane && (
        <Notice kind="warn">
          These matches name a place Huntloom could not read. Decide on them here; once decided they stay visible.
        </Notice>
      )}
      {error && <Notice kind="error">{error}</Notice>}
      {!answer && !error && <Loading what="Loading matches" />}
      {answer && shown.length === 0 && (
        <Notice>
          {answer.counts.status.everything === 0 && filters.show === 'undecided' && activeFilterCount(filters) === 0
            ? 'No matches yet. Run a scan to find openings at your companies.'
            : 'Nothing matches these filters.'}
        </Notice>
      )}
      {shown.length > 0 && (
        <div className="split">
          <div className="stack" aria-label="Matches">
            {groups.map((group) => (
              <section key={group.key} className="stack" aria-label={group.label}>
                <h2 className="row between">
                  <span>{group.label}</span>
                  <span className="faint">{group.items.length}</span>
                </h2>
                <ul className="list" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
                  {group.items.map((m) => (
                    <MatchItem key={m.id} match={m} current={m.id === selectedId} onOpen={() => openMatch(m)} />
                  ))}
                </ul>
              </section>
            ))}
            {!showLane && answer?.has_more && (
              <button type="button" onClick={loadMore}>
                Show more matches
              </button>
            )}
            <p className="faint">
              Keys: <span className="kbd">j</span> <span className="kbd">k</span> move, <span className="kbd">S</span> save,{' '}
              <span className="kbd">A</span> applied, <span className="kbd">R</span> reject, <span className="kbd">U</span> undo,{' '}
              <span className="kbd">O</span> open the posting.
            </p>
          </div>
          {selected ? (
            <MatchDetail match={selected} descriptionAvailable={caps.jobContext} onDecide={onDecide} busy={busy} />
          ) : (
            <div className="card detail">
              <p className="muted">Choose a match to see why it matched, its pay and the posting.</p>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
