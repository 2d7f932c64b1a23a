// The ranked matches: status tabs, filters, groups, the location-unclear lane, a detail panel,
// decisions, saved searches and export.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { api } from '../../api/client';
import { saveExport } from '../../api/bridge';
import type { Capabilities } from '../../api/capabilities';
import type { DecisionResult, MatchRecord, ResultsAnswer, StatusKey, UnclearLane } from '../../api/types';
import { Loading, Notice, Stars, useToast } from '../../components/ui';
import { GROUP_LABELS, plural } from '../../lib/format';
import { DEFAULT_FILTERS, activeFilterCount, exportQuery, fromFilterSet, listQuery, toFilterSet, type ResultFilters } from '../../lib/filters';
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
      <button type="button" className="match" aria-current={current} onClick={onOpen}>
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
  useEffect(() => setDraft(filters), [filters]);
  const apply = () => setFilters(draft);
  return (
    <form className="row" style={{ alignItems: 'flex-end' }} onSubmit={(e) => { e.preventDefault(); apply(); }} aria-label="Filters">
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
        <input type="number" min={0} step={5000} value={draft.min_salary || ''} onChange={(e) => setDraft({ ...draft, min_salary: Number(e.target.value) || 0 })} style={{ width: 110 }} />
      </label>
      <label className="field">
        Job detail
        <select value={draft.context} onChange={(e) => setDraft({ ...draft, context: e.target.value })}>
          {Object.entries(CONTEXTS).map(([value, label]) => <option key={value} value={value}>{label}</option>)}
        </select>
      </label>
      <button type="submit">Apply</button>
      <div className="row" style={{ width: '100%' }}>
        <label className="check"><input type="checkbox" checked={draft.new_only} onChange={(e) => setFilters({ ...draft, new_only: e.target.checked })} /> New only</label>
        <label className="check"><input type="checkbox" checked={draft.include_weak} onChange={(e) => setFilters({ ...draft, include_weak: e.target.checked })} /> Include weak matches</label>
        {draft.min_salary > 0 && (
          <label className="check"><input type="checkbox" checked={draft.include_unlisted} onChange={(e) => setFilters({ ...draft, include_unlisted: e.target.checked })} /> Keep jobs without listed pay</label>
        )}
        {activeFilterCount(filters) > 0 && (
          <button type="button" className="ghost small" onClick={() => setFilters({ ...DEFAULT_FILTERS, show: filters.show })}>Clear filters</button>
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
  const toast = useToast();

  const load = useCallback(async () => {
    try {
      const [list, unclear] = await Promise.all([
        api.get<ResultsAnswer>('/api/results', listQuery(filters)),
        api.get<UnclearLane>('/api/results', { location_unclear: true }),
      ]);
      setAnswer(list);
      setLane(unclear);
      setError(null);
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    }
  }, [filters]);

  useEffect(() => {
    void load();
  }, [load]);

  const loadMore = async () => {
    if (!answer?.has_more) return;
    try {
      const next = await api.get<ResultsAnswer>('/api/results', { ...listQuery(filters), page: (answer.page ?? 1) + 1 });
      setAnswer({ ...next, matches: [...answer.matches, ...next.matches] });
    } catch (err) {
      toast.error(err);
    }
  };

  const shown = showLane ? lane?.matches ?? [] : answer?.matches ?? [];
  const selected = shown.find((m) => m.id === selectedId) ?? (snapshot && snapshot.id === selectedId ? snapshot : null);

  const groups = useMemo(() => {
    if (showLane) return [{ key: 'lane', label: 'Location unclear', items: shown }];
    const order: MatchRecord['group'][] = ['best', 'strong', 'review', 'long'];
    return order.map((key) => ({ key, label: GROUP_LABELS[key], items: shown.filter((m) => m.group === key) })).filter((g) => g.items.length > 0);
  }, [shown, showLane]);

  const openMatch = (match: MatchRecord) => {
    setSelectedId(match.id);
    setSnapshot(match);
    if (!match.viewed) api.post(`/api/results/${match.id}/seen`).catch(() => undefined);
  };

  const decide = async (match: MatchRecord, decision: DecisionKind) => {
    setBusy(true);
    try {
      const result =
        decision === 'clear'
          ? await api.del<DecisionResult>(`/api/results/${match.id}/track`)
          : await api.post<DecisionResult>(`/api/results/${match.id}/track`, { status: decision });
      const words: Record<DecisionKind, string> = { interested: 'Saved to your tracker.', applied: 'Marked as applied.', rejected: 'Rejected.', clear: 'Decision cleared.' };
      toast.info(words[decision]);
      // The stage shown comes from the reloaded list; a match that left the tab shows its decision only.
      setSnapshot({ ...match, track_status: result.track_status, pipeline_status: null });
      if (result.session && result.session.status === 'completed') toast.info('That finished your review session.');
      await load();
    } catch (err) {
      toast.error(err);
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

  // j / k move through the list while the focus is not in a text field.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const tag = (event.target as HTMLElement | null)?.tagName;
      if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key !== 'j' && event.key !== 'k') return;
      const flat = groups.flatMap((g) => g.items);
      if (flat.length === 0) return;
      const at = flat.findIndex((m) => m.id === selectedId);
      const next = event.key === 'j' ? Math.min(at + 1, flat.length - 1) : Math.max(at - 1, 0);
      openMatch(flat[next]);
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
          <button type="button" onClick={() => doExport('csv')}>Export CSV</button>
          <button type="button" onClick={() => doExport('xlsx')}>Export Excel</button>
        </div>
      </div>
      <div className="row between">
        <div className="tabs" role="group" aria-label="Decision status">
          {TABS.map((tab) => (
            <button key={tab.key} type="button" aria-pressed={!showLane && filters.show === tab.key} onClick={() => { setShowLane(false); setFilters({ ...filters, show: tab.key }); }}>
              {tab.label} {counts ? <span className="faint">{counts.status[tab.key] ?? 0}</span> : null}
            </button>
          ))}
          {lane && lane.count > 0 && (
            <button type="button" aria-pressed={showLane} onClick={() => setShowLane(!showLane)} title="Undecided matches whose location could not be read">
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
      {showLane && <Notice kind="warn">These matches name a place Huntloom could not read. Decide on them here; once decided they stay visible.</Notice>}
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
              <button type="button" onClick={loadMore}>Show more matches</button>
            )}
            <p className="faint">Tip: press <span className="kbd">j</span> and <span className="kbd">k</span> to move through the list.</p>
          </div>
          {selected ? (
            <MatchDetail match={selected} descriptionAvailable={caps.jobContext} onDecide={decide} busy={busy} />
          ) : (
            <div className="card detail"><p className="muted">Choose a match to see why it matched, its pay and the posting.</p></div>
          )}
        </div>
      )}
    </div>
  );
}
