// Search the built-in catalog and the user's companies; include or exclude them from scans.

import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { Company } from '../../api/types';
import { Favicon, Notice, useToast } from '../../components/ui';

interface SearchAnswer {
  companies: Company[];
  count: number;
  offset: number;
}

const STATE_LABELS: Record<string, string> = {
  included_individually: 'Included',
  included_by_pack: 'Included by pack',
  excluded: 'Excluded',
  manual_check: 'Manual check',
  not_searched: 'Not searched',
};

export function stateLabel(state: string): string {
  return STATE_LABELS[state] ?? state;
}

export function CatalogSearch({ compact = false, onChanged }: { compact?: boolean; onChanged?: () => void }) {
  const [q, setQ] = useState('');
  const [answer, setAnswer] = useState<SearchAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const toast = useToast();

  // The compact search shows nothing until something is typed.
  const idle = compact && !q.trim();
  if (idle && answer !== null) setAnswer(null);

  useEffect(() => {
    if (idle) return;
    const timer = window.setTimeout(() => {
      api
        .get<SearchAnswer>('/api/companies/catalog/search', { q: q.trim(), limit: compact ? 8 : 40 })
        .then((found) => {
          setAnswer(found);
          setError(null);
        })
        .catch((err) => setError(String(err.message ?? err)));
    }, 200);
    return () => window.clearTimeout(timer);
  }, [q, compact, idle]);

  const setState = async (company: Company, state: 'include' | 'exclude' | 'inherit') => {
    try {
      const result = await api.post<{ ok: boolean; reason?: string; state?: { reason: string } }>(
        `/api/companies/${company.id}/search-state`,
        { state },
      );
      if (!result.ok) {
        toast.error(
          result.reason === 'recheck_running' ? 'A source check is running; try again when it ends.' : 'That change was refused.',
        );
        return;
      }
      setAnswer(
        (prev) =>
          prev && {
            ...prev,
            companies: prev.companies.map((c) =>
              c.id === company.id ? { ...c, effective_state: result.state?.reason ?? c.effective_state, searched: state !== 'exclude' } : c,
            ),
          },
      );
      onChanged?.();
    } catch (err) {
      toast.error(err);
    }
  };

  return (
    <div className="stack" id="company-search-box">
      <label className="field">
        Search the catalog of known employers
        <input id="company-search" type="search" value={q} onChange={(e) => setQ(e.target.value)} placeholder="Company name" />
      </label>
      {error && <Notice kind="error">{error}</Notice>}
      {answer && answer.companies.length === 0 && q.trim() && (
        <p className="faint">No company in the catalog matches “{q}”. Add it by name above.</p>
      )}
      {answer && answer.companies.length > 0 && (
        <ul className="list" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
          {answer.companies.map((c) => (
            <li key={c.id} className="row between card tight" style={{ flexDirection: 'row' }}>
              <span className="row grow">
                <Favicon url={c.career_url} />
                <span>{c.name}</span>
                <span className="faint">{c.source_label}</span>
              </span>
              <span className="row">
                <span className={`badge${c.searched ? ' good' : ''}`}>{stateLabel(c.effective_state)}</span>
                {c.searched ? (
                  <button
                    type="button"
                    className="small"
                    onClick={() => setState(c, 'exclude')}
                    aria-label={`Exclude ${c.name} from scans`}
                  >
                    Exclude
                  </button>
                ) : (
                  <button type="button" className="small" onClick={() => setState(c, 'include')} aria-label={`Include ${c.name} in scans`}>
                    Include
                  </button>
                )}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
