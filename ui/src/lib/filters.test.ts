import { describe, expect, it } from 'vitest';
import { DEFAULT_FILTERS, exportQuery, fromFilterSet, listQuery, toFilterSet } from './filters';

describe('results list query', () => {
  it('sends only the status for default filters', () => {
    expect(listQuery(DEFAULT_FILTERS)).toEqual({ show: 'undecided' });
  });

  it('trims texts, drops blanks and sends include_unlisted only with a pay floor', () => {
    const query = listQuery({ ...DEFAULT_FILTERS, q: '  nurse ', company: '   ', include_unlisted: false, new_only: true });
    expect(query).toEqual({ show: 'undecided', q: 'nurse', new_only: true });
    const withFloor = listQuery({ ...DEFAULT_FILTERS, min_salary: 90000.7, include_unlisted: false });
    expect(withFloor).toEqual({ show: 'undecided', min_salary: 90000, include_unlisted: false });
  });

  it('sends the sort only when it is not the priority order, and never to the export', () => {
    expect(listQuery({ ...DEFAULT_FILTERS, sort: 'priority' })).toEqual({ show: 'undecided' });
    expect(listQuery({ ...DEFAULT_FILTERS, sort: 'company' })).toEqual({ show: 'undecided', sort: 'company' });
    const params = new URLSearchParams(exportQuery({ ...DEFAULT_FILTERS, sort: 'newest', q: 'nurse' }, 'current'));
    expect(params.get('q')).toBe('nurse');
    expect(params.has('sort')).toBe(false);
  });
});

describe('export query', () => {
  it('carries the on-screen filters and the decision tab for the current view', () => {
    const params = new URLSearchParams(
      exportQuery({ ...DEFAULT_FILTERS, show: 'saved', location: 'London', include_weak: true }, 'current'),
    );
    expect(params.get('scope')).toBe('current');
    expect(params.get('location')).toBe('London');
    expect(params.get('kanban_tab')).toBe('saved');
    expect(params.get('include_weak')).toBe('true');
    expect(params.has('show')).toBe(false);
  });

  it('exports the undecided tab as the matches without a decision', () => {
    const params = new URLSearchParams(exportQuery(DEFAULT_FILTERS, 'current'));
    expect(params.get('kanban_tab')).toBe('unsaved');
    expect(params.get('include_weak')).toBe('false');
  });

  it('ignores screen filters for the whole-list scopes', () => {
    const params = new URLSearchParams(exportQuery({ ...DEFAULT_FILTERS, q: 'x', show: 'applied' }, 'all'));
    expect([...params.keys()].sort()).toEqual(['include_weak', 'scope']);
  });
});

describe('saved filter searches', () => {
  it('round-trips the seven stored keys and keeps the screen-only settings', () => {
    const current = { ...DEFAULT_FILTERS, show: 'applied' as const, include_weak: true, sort: 'score' as const };
    const saved = toFilterSet({ ...current, q: 'rn', min_salary: 50000, include_unlisted: false, new_only: true });
    expect(Object.keys(saved).sort()).toEqual(['company', 'context', 'include_unlisted', 'location', 'min_salary', 'new_only', 'q']);
    const restored = fromFilterSet(saved, current);
    expect(restored).toEqual({ ...current, q: 'rn', min_salary: 50000, include_unlisted: false, new_only: true });
  });

  it('fills defaults for a stored set with missing or odd values', () => {
    const restored = fromFilterSet({ min_salary: 'abc' as unknown as number }, DEFAULT_FILTERS);
    expect(restored.min_salary).toBe(0);
    expect(restored.include_unlisted).toBe(true);
    expect(restored.q).toBe('');
  });
});
