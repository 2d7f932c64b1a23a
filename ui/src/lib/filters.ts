// The results screen's filters: one record, its query for the list and for the export, and the
// conversion to and from a saved filter search.

import type { FilterSet, StatusKey } from '../api/types';
import { toQuery, type Query } from '../api/client';

// How the list is ordered: the priority order, or a plain sort of the same matches.
export type ResultSort = 'priority' | 'newest' | 'score' | 'company';

export const SORT_LABELS: Record<ResultSort, string> = {
  priority: 'Priority',
  newest: 'Newest',
  score: 'Score',
  company: 'Company',
};

export interface ResultFilters extends FilterSet {
  include_weak: boolean;
  show: StatusKey;
  sort: ResultSort;
}

export const DEFAULT_FILTERS: ResultFilters = {
  q: '',
  company: '',
  location: '',
  context: '',
  min_salary: 0,
  include_unlisted: true,
  new_only: false,
  include_weak: false,
  show: 'undecided',
  sort: 'priority',
};

// The list query: only what differs from the server's defaults, so addresses stay short.
export function listQuery(filters: ResultFilters): Query {
  const query: Query = { show: filters.show };
  if (filters.new_only) query.new_only = true;
  if (filters.include_weak) query.include_weak = true;
  if (filters.q.trim()) query.q = filters.q.trim();
  if (filters.company.trim()) query.company = filters.company.trim();
  if (filters.location.trim()) query.location = filters.location.trim();
  if (filters.context) query.context = filters.context;
  if (filters.min_salary > 0) {
    query.min_salary = Math.floor(filters.min_salary);
    if (!filters.include_unlisted) query.include_unlisted = false;
  }
  if (filters.sort !== 'priority') query.sort = filters.sort;
  return query;
}

// The export's query text (without format): the current view's scope and filters. The export
// reads the decision filter from `kanban_tab`, which knows the saved and applied states only, and
// keeps the stored order whatever the list's sort.
export function exportQuery(filters: ResultFilters, scope: 'current' | 'all' | 'saved' | 'new'): string {
  const query: Query = { scope, include_weak: filters.include_weak };
  if (scope === 'current') {
    const list = listQuery(filters);
    delete list.show;
    delete list.include_weak;
    delete list.sort;
    Object.assign(query, list);
    if (filters.show === 'saved' || filters.show === 'applied') query.kanban_tab = filters.show;
    if (filters.show === 'undecided') query.kanban_tab = 'unsaved';
  }
  return toQuery(query);
}

export function toFilterSet(filters: ResultFilters): FilterSet {
  return {
    q: filters.q,
    company: filters.company,
    location: filters.location,
    context: filters.context,
    min_salary: filters.min_salary,
    include_unlisted: filters.include_unlisted,
    new_only: filters.new_only,
  };
}

export function fromFilterSet(saved: Partial<FilterSet>, current: ResultFilters): ResultFilters {
  return {
    ...current,
    q: saved.q ?? '',
    company: saved.company ?? '',
    location: saved.location ?? '',
    context: saved.context ?? '',
    min_salary: Number(saved.min_salary) || 0,
    include_unlisted: saved.include_unlisted ?? true,
    new_only: Boolean(saved.new_only),
  };
}

export function activeFilterCount(filters: ResultFilters): number {
  let count = 0;
  if (filters.q.trim()) count++;
  if (filters.company.trim()) count++;
  if (filters.location.trim()) count++;
  if (filters.context) count++;
  if (filters.min_salary > 0) count++;
  if (filters.new_only) count++;
  if (filters.include_weak) count++;
  return count;
}
