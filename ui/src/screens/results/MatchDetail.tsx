// One match in full: why it matched, its score parts, pay, freshness, the description, the
// posting link and the decisions.

import { openExternal } from '../../api/bridge';
import type { MatchRecord } from '../../api/types';
import { JobDescription } from '../../components/JobDescription';
import { Notice, Stars, useToast } from '../../components/ui';
import { relativeTime } from '../../lib/format';

export type DecisionKind = 'interested' | 'applied' | 'rejected' | 'clear';

export function MatchDetail({
  match,
  descriptionAvailable,
  onDecide,
  busy,
}: {
  match: MatchRecord;
  descriptionAvailable: boolean;
  onDecide: (match: MatchRecord, decision: DecisionKind) => void;
  busy: boolean;
}) {
  const toast = useToast();
  const signal = match.match_signal;
  const open = async () => {
    const problem = await openExternal(match.url);
    if (problem) toast.error(problem);
  };
  const decided = match.track_status;
  return (
    <article className="card detail" aria-labelledby="detail-title">
      <div className="stack" style={{ gap: 4 }}>
        <div className="row between">
          <Stars count={match.stars} />
          <span className="faint">score {match.score.toFixed(2)}</span>
        </div>
        <h2 id="detail-title">{match.job_title}</h2>
        <p className="muted">
          {match.company}
          {match.location ? ` · ${match.location}` : ''}
        </p>
        <div className="row">
          {match.salary && <span className="badge accent">{match.salary}</span>}
          {match.is_new && <span className="badge good">New</span>}
          {match.location_badge && <span className="badge warn">{match.location_badge}</span>}
          {match.freshness?.label && (
            <span className="badge" title={match.freshness.reason}>
              {match.freshness.label}
            </span>
          )}
          {match.pipeline_status && <span className="badge accent">{match.pipeline_status}</span>}
          <span className="faint">first seen {relativeTime(match.first_seen)}</span>
        </div>
      </div>
      <div className="row" role="group" aria-label="Decision">
        <button
          type="button"
          className={decided === 'interested' ? '' : 'primary'}
          aria-pressed={decided === 'interested'}
          disabled={busy}
          onClick={() => onDecide(match, 'interested')}
        >
          {decided === 'interested' ? 'Saved' : 'Save'}
        </button>
        <button type="button" aria-pressed={decided === 'applied'} disabled={busy} onClick={() => onDecide(match, 'applied')}>
          {decided === 'applied' ? 'Applied' : 'Mark applied'}
        </button>
        <button type="button" aria-pressed={decided === 'rejected'} disabled={busy} onClick={() => onDecide(match, 'rejected')}>
          {decided === 'rejected' ? 'Rejected' : 'Reject'}
        </button>
        {decided && (
          <button type="button" className="ghost" disabled={busy} onClick={() => onDecide(match, 'clear')}>
            Undo decision
          </button>
        )}
        <span className="grow" />
        <button type="button" onClick={open}>
          Open posting ↗
        </button>
      </div>
      {signal.caveats.length > 0 && (
        <Notice kind="warn">
          {signal.caveats.map((c) => (
            <div key={c}>{c}</div>
          ))}
        </Notice>
      )}
      <div className="grid2">
        <div className="stack">
          <h3>Why it matched</h3>
          <div className="chips">
            {match.matched_keywords.map((k) => (
              <span key={k} className="chip" style={{ paddingRight: 10 }}>
                {k}
              </span>
            ))}
            {match.matched_keywords.length === 0 && <span className="faint">No keywords recorded.</span>}
          </div>
          {signal.missing.length > 0 && <p className="muted">Missing must-haves: {signal.missing.join(', ')}</p>}
          {signal.resume_proof.length > 0 && <p className="muted">On your résumé: {signal.resume_proof.join(', ')}</p>}
          {match.reasons && match.reasons.length > 0 && (
            <p className="muted">Ranked up because: {match.reasons.map((r) => `${r.text}${r.token ? ` ${r.token}` : ''}`).join('; ')}</p>
          )}
        </div>
        <div className="stack">
          <h3>Score</h3>
          <table className="parts">
            <tbody>
              {signal.score_parts.map((part) => (
                <tr key={part.label}>
                  <td>{part.label}</td>
                  <td>{part.pts.toFixed(2)}</td>
                </tr>
              ))}
              <tr>
                <td>
                  <strong>Total</strong>
                </td>
                <td>
                  <strong>{match.score.toFixed(2)}</strong>
                </td>
              </tr>
            </tbody>
          </table>
        </div>
      </div>
      <JobDescription match={match} available={descriptionAvailable} />
    </article>
  );
}
