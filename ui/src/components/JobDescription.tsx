// A match's stored job description, read from the job-context route, with its detail label and the
// skills and seniority the digest found. Text only: the description is never inserted as HTML.

import { useEffect, useState } from 'react';
import { api } from '../api/client';
import type { MatchRecord } from '../api/types';
import { paragraphs } from '../lib/format';

interface JobContext {
  description_text?: string | null;
  has_description?: boolean;
}

export function JobDescription({ match, available, heading = true }: { match: MatchRecord; available: boolean; heading?: boolean }) {
  const [text, setText] = useState<string | null>(null);
  const [state, setState] = useState<'idle' | 'loading' | 'failed'>(available ? 'loading' : 'idle');
  // Another match (or the description becoming available) drops the old text during render, before the read starts.
  const [shown, setShown] = useState({ id: match.id, available });
  if (shown.id !== match.id || shown.available !== available) {
    setShown({ id: match.id, available });
    setText(null);
    if (available) setState('loading');
  }
  useEffect(() => {
    if (!available) return;
    let current = true;
    api
      .get<JobContext>('/api/apply-kit/job-context', { job_id: match.id })
      .then((context) => {
        if (!current) return;
        setText(context.description_text ?? '');
        setState('idle');
      })
      .catch(() => {
        if (current) setState('failed');
      });
    return () => {
      current = false;
    };
  }, [match.id, available]);
  const parts = paragraphs(text);
  const summary = match.context_summary;
  return (
    <div className="stack">
      {heading && (
        <h3>
          Description <span className="badge">{match.context_label}</span>
        </h3>
      )}
      {state === 'loading' && <p className="faint">Loading the description…</p>}
      {parts.length > 0 ? (
        <div className="description">
          {parts.map((part, i) => (
            <p key={i}>{part}</p>
          ))}
        </div>
      ) : (
        state !== 'loading' && (
          <p className="faint">Huntloom kept no description text for this posting. Open the posting to read it in full.</p>
        )
      )}
      {summary && ((summary.top_skills?.length ?? 0) > 0 || summary.seniority) && (
        <p className="muted">
          {summary.top_skills && summary.top_skills.length > 0 && `Skills asked for: ${summary.top_skills.join(', ')}. `}
          {summary.seniority && `Seniority: ${summary.seniority}.`}
        </p>
      )}
    </div>
  );
}
