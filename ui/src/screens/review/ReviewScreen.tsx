// Review: batches from each scan, sessions of a fixed size, one card at a time with keyboard
// decisions.

import { useCallback, useEffect, useReducer, useState } from 'react';
import { api } from '../../api/client';
import { openExternal } from '../../api/bridge';
import type { BatchesAnswer, DecisionResult, MatchRecord, ResultsAnswer, ReviewBatch, ReviewSession } from '../../api/types';
import { JobDescription } from '../../components/JobDescription';
import { Loading, Notice, ProgressBar, Stars, useLoad, useToast } from '../../components/ui';
import { plural, relativeTime } from '../../lib/format';
import {
  ACTION_DECISIONS,
  EMPTY_REVIEW,
  IDLE_KEYS,
  keyQueueReducer,
  nextKey,
  recordDecision,
  reviewProgress,
  reviewReducer,
  shortcutFor,
  undoDecision,
  type Decision,
  type KeyAction,
} from '../../lib/review';

const SIZES: { value: string; label: string }[] = [
  { value: '30', label: '30 jobs' },
  { value: '60', label: '60 jobs' },
  { value: 'all', label: 'All' },
];

function BatchRow({ batch, onStart, onResume }: { batch: ReviewBatch; onStart: (size: string) => void; onResume: () => void }) {
  return (
    <li className="card tight">
      <div className="row between">
        <div>
          <strong>{batch.label}</strong> <span className="faint">{relativeTime(batch.created_at)}</span>
          <div className="muted">
            {plural(batch.undecided_count, 'job')} to decide · {batch.decided_count} decided
          </div>
        </div>
        {batch.status === 'completed' ? (
          <span className="badge good">Done</span>
        ) : batch.paused_session_id ? (
          <button type="button" className="primary" onClick={onResume}>
            Resume
          </button>
        ) : (
          <div className="row" role="group" aria-label={`Start reviewing ${batch.label}`}>
            {SIZES.filter((s) => s.value === 'all' || Number(s.value) < batch.undecided_count).map((s) => (
              <button key={s.value} type="button" onClick={() => onStart(s.value)}>
                {s.value === 'all' ? `All ${batch.undecided_count}` : s.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </li>
  );
}

function Card({ match }: { match: MatchRecord }) {
  return (
    <div className="stack">
      <div className="row between">
        <Stars count={match.stars} />
        {match.salary && <span className="badge accent">{match.salary}</span>}
      </div>
      <h2>{match.job_title}</h2>
      <p className="muted">
        {match.company}
        {match.location ? ` · ${match.location}` : ''}
      </p>
      <div className="chips">
        {match.matched_keywords.map((k) => (
          <span key={k} className="chip" style={{ paddingRight: 10 }}>
            {k}
          </span>
        ))}
      </div>
      {match.match_signal.missing.length > 0 && <p className="muted">Missing must-haves: {match.match_signal.missing.join(', ')}</p>}
      {match.match_signal.caveats.map((c) => (
        <p key={c} className="faint">
          {c}
        </p>
      ))}
      <details className="card-description">
        <summary>
          Job description <span className="badge">{match.context_label}</span>
        </summary>
        <JobDescription match={match} available heading={false} />
      </details>
    </div>
  );
}

// Every match of a session, page by page.
async function loadSessionMatches(sessionId: number): Promise<MatchRecord[]> {
  const all: MatchRecord[] = [];
  for (let page = 1; page <= 50; page++) {
    const answer = await api.get<ResultsAnswer>('/api/results', {
      session_id: sessionId,
      show: 'everything',
      include_weak: true,
      page,
      page_size: 500,
    });
    all.push(...answer.matches);
    if (!answer.has_more) break;
  }
  return all;
}

function Session({ session: initial, onLeave }: { session: ReviewSession; onLeave: () => void }) {
  const [session, setSession] = useState(initial);
  const [matches, setMatches] = useState<Record<number, MatchRecord>>({});
  const [state, dispatch] = useReducer(reviewReducer, EMPTY_REVIEW);
  const [keys, keyEvent] = useReducer(keyQueueReducer, IDLE_KEYS);
  const toast = useToast();

  useEffect(() => {
    loadSessionMatches(initial.id)
      .then((all) => {
        const byId: Record<number, MatchRecord> = {};
        const decided: Record<number, Decision> = {};
        for (const m of all) {
          byId[m.id] = m;
          if (m.track_status === 'interested' || m.track_status === 'applied' || m.track_status === 'rejected')
            decided[m.id] = m.track_status;
        }
        setMatches(byId);
        dispatch({ type: 'load', order: initial.match_ids.filter((id) => byId[id]), decided });
      })
      .catch((error) => toast.error(error));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initial.id]);

  const currentId = state.order[state.index];
  const current = currentId !== undefined ? matches[currentId] : undefined;

  // The counts come from the decision's answer; should it carry no session, they are read afresh.
  const showSession = async (result: DecisionResult) => {
    if (result.session) {
      setSession(result.session);
      return;
    }
    const answer = await api.get<ResultsAnswer>('/api/results', { session_id: session.id, page_size: 1 });
    if (answer.session) setSession(answer.session);
  };

  // Carries out one key press or button on the card on screen now; false when it failed.
  const perform = async (action: KeyAction): Promise<boolean> => {
    try {
      const decision = ACTION_DECISIONS[action];
      if (decision) {
        if (!current) return true;
        const result = await recordDecision(current.id, decision);
        dispatch({ type: 'decide', id: current.id, decision, prior: result.previous });
        await showSession(result);
      } else if (action === 'undo') {
        const last = state.history[state.history.length - 1];
        if (!last) return true;
        const result = await undoDecision(last.id, last.prior, last.previous);
        dispatch({ type: 'undo' });
        await showSession(result);
      } else if (action === 'next') dispatch({ type: 'next' });
      else if (action === 'previous') dispatch({ type: 'previous' });
      return true;
    } catch (error) {
      toast.error(error);
      return false;
    }
  };

  // One press at a time, in the order pressed: each runs once the one before has been saved and the
  // next card is on screen.
  useEffect(() => {
    const action = nextKey(keys);
    if (!action) return;
    keyEvent({ type: 'start' });
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a queued key press acts here, after the one before it has finished
    void perform(action).then((done) => keyEvent({ type: done ? 'done' : 'failed' }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keys]);

  const press = useCallback((action: KeyAction) => keyEvent({ type: 'press', action }), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action) return;
      event.preventDefault();
      // Opening answers at once, on the card in view: a browser refuses a window opened later.
      if (action === 'open') {
        if (current) void openExternal(current.url);
      } else press(action);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [press, current]);

  const dismissRest = async () => {
    if (!window.confirm('Reject every job left in this session?')) return;
    try {
      const answer = await api.post<{ session: ReviewSession; dismissed_count: number }>(
        `/api/review-batches/sessions/${session.id}/dismiss-remaining`,
      );
      toast.info(`Rejected ${plural(answer.dismissed_count, 'job')}.`);
      setSession(answer.session);
      onLeave();
    } catch (error) {
      toast.error(error);
    }
  };

  const local = reviewProgress(state);
  const pending = keys.running !== null || keys.waiting.length > 0;
  const finished = session.status === 'completed' || (state.order.length > 0 && state.index >= state.order.length);
  const decidedHere = current ? state.decided[current.id] : undefined;
  return (
    <section className="card review-card" aria-labelledby="session-heading">
      <div className="row between">
        <h2 id="session-heading">Reviewing {plural(session.total_count, 'job')}</h2>
        <span className="muted">
          {session.decided_count} of {session.total_count} decided
        </span>
      </div>
      <ProgressBar value={session.progress_percent} label="Session progress" />
      {finished ? (
        <Notice kind="good">
          Session complete: {session.decision_counts.saved} saved, {session.decision_counts.applied} applied,{' '}
          {session.decision_counts.rejected} rejected.
        </Notice>
      ) : current ? (
        <>
          <p className="faint">
            Card {state.index + 1} of {state.order.length}
            {decidedHere ? ` · already ${decidedHere === 'interested' ? 'saved' : decidedHere}` : ''}
          </p>
          <Card match={current} />
          <div className="row" role="group" aria-label="Decide">
            <button type="button" className="primary" onClick={() => press('save')}>
              Save <span className="kbd">S</span>
            </button>
            <button type="button" onClick={() => press('apply')}>
              Applied <span className="kbd">A</span>
            </button>
            <button type="button" onClick={() => press('reject')}>
              Reject <span className="kbd">R</span>
            </button>
            <button type="button" className="ghost" disabled={!pending && state.history.length === 0} onClick={() => press('undo')}>
              Undo <span className="kbd">U</span>
            </button>
            <span className="grow" />
            <button type="button" className="ghost" onClick={() => press('previous')} aria-label="Previous card">
              ←
            </button>
            <button type="button" className="ghost" onClick={() => press('next')} aria-label="Next card">
              →
            </button>
            <button type="button" onClick={() => openExternal(current.url)}>
              Open posting <span className="kbd">O</span>
            </button>
          </div>
        </>
      ) : (
        <Loading what="Loading the cards" />
      )}
      <div className="row">
        <span className="faint" aria-live="polite">
          {local.done} decided in this list
          {pending ? ` · saving${keys.waiting.length > 0 ? `, ${keys.waiting.length} more waiting` : ''}…` : ''}
        </span>
        <span className="grow" />
        <button type="button" className="ghost small" onClick={onLeave} title="Leave the session; Continue picks it up where you stopped">
          Pause
        </button>
        {!finished && session.status === 'active' && (
          <button type="button" className="ghost small danger" onClick={dismissRest}>
            Reject the rest
          </button>
        )}
      </div>
    </section>
  );
}

export function ReviewScreen() {
  const batches = useLoad(() => api.get<BatchesAnswer>('/api/review-batches'));
  const [open, setOpen] = useState<ReviewSession | null>(null);
  const toast = useToast();

  const start = async (batch: ReviewBatch, size: string) => {
    try {
      const answer = await api.post<{ ok: boolean; session: ReviewSession }>(`/api/review-batches/${batch.id}/sessions`, undefined, {
        size,
      });
      setOpen(answer.session);
    } catch (error) {
      toast.error(error);
      void batches.reload();
    }
  };
  const resume = async (sessionId: number) => {
    try {
      const answer = await api.post<{ ok: boolean; session: ReviewSession }>(`/api/review-batches/sessions/${sessionId}/resume`);
      setOpen(answer.session);
    } catch (error) {
      toast.error(error);
    }
  };
  const leave = () => {
    setOpen(null);
    void batches.reload();
  };

  const data = batches.data;
  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Review</h1>
          <p>
            Each scan's new matches wait here as a batch. Work through a session one card at a time; starting another batch pauses this one.
          </p>
        </div>
      </div>
      {open ? (
        <Session session={open} onLeave={leave} />
      ) : (
        <>
          {batches.error && <Notice kind="error">{batches.error}</Notice>}
          {!data && !batches.error && <Loading />}
          {data?.active_session && data.active_batch && (
            <section className="card" aria-labelledby="active-heading">
              <div className="row between">
                <div>
                  <h2 id="active-heading">In progress: {data.active_batch.label}</h2>
                  <p className="muted">
                    {data.active_session.decided_count} of {data.active_session.total_count} decided
                  </p>
                </div>
                <button type="button" className="primary" onClick={() => setOpen(data.active_session)}>
                  Continue
                </button>
              </div>
              <ProgressBar value={data.active_session.progress_percent} label="Session progress" />
            </section>
          )}
          {data && (
            <section className="stack" aria-labelledby="waiting-heading">
              <h2 id="waiting-heading">Waiting</h2>
              {data.waiting.length === 0 ? (
                <p className="faint">Nothing is waiting. New batches appear after each scan.</p>
              ) : (
                <ul className="list" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
                  {data.waiting.map((b) => (
                    <BatchRow
                      key={b.id}
                      batch={b}
                      onStart={(size) => start(b, size)}
                      onResume={() => b.paused_session_id && resume(b.paused_session_id)}
                    />
                  ))}
                </ul>
              )}
            </section>
          )}
          {data && data.completed.length > 0 && (
            <section className="stack" aria-labelledby="completed-heading">
              <h2 id="completed-heading">Finished</h2>
              <ul className="list" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
                {data.completed.map((b) => (
                  <BatchRow key={b.id} batch={b} onStart={() => undefined} onResume={() => undefined} />
                ))}
              </ul>
            </section>
          )}
          <p className="faint">
            Keys in a session: <span className="kbd">S</span> save, <span className="kbd">A</span> applied, <span className="kbd">R</span>{' '}
            reject, <span className="kbd">U</span> undo, <span className="kbd">←</span> <span className="kbd">→</span> move,{' '}
            <span className="kbd">O</span> open the posting.
          </p>
        </>
      )}
    </div>
  );
}
