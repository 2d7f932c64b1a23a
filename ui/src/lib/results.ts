// The results list as the screen shows it: matches under their group headings, and moving the
// selection through them from the keyboard.

import type { MatchRecord } from '../api/types';
import type { ResultSort } from './filters';
import { GROUP_LABELS } from './format';

const GROUP_ORDER: MatchRecord['group'][] = ['best', 'strong', 'review', 'long'];

export interface MatchGroup {
  key: string;
  label: string;
  items: MatchRecord[];
}

const SORTED_LABELS: Record<Exclude<ResultSort, 'priority'>, string> = {
  newest: 'Newest first',
  score: 'Highest score first',
  company: 'By company, A to Z',
};

// The server's priority order within each group; the location-unclear lane is one group of its own.
// Any other sort is one list in the server's order: grouping it by score would undo the sort.
export function groupMatches(matches: MatchRecord[], lane: boolean, sort: ResultSort = 'priority'): MatchGroup[] {
  if (lane) return [{ key: 'lane', label: 'Location unclear', items: matches }];
  if (sort !== 'priority') return matches.length > 0 ? [{ key: 'sorted', label: SORTED_LABELS[sort], items: matches }] : [];
  return GROUP_ORDER.map((key) => ({ key, label: GROUP_LABELS[key], items: matches.filter((m) => m.group === key) })).filter(
    (g) => g.items.length > 0,
  );
}

export function screenOrder(matches: MatchRecord[], lane: boolean, sort: ResultSort = 'priority'): MatchRecord[] {
  return groupMatches(matches, lane, sort).flatMap((g) => g.items);
}

// Where the selection goes on a move, as an index into the ids on screen (null for an empty list).
// A selection that has just left the list (decided out of its tab) counts from the place it had,
// so "next" lands on the match that moved up into that place rather than on the first one.
export function stepSelection(ids: number[], selectedId: number | null, lastIndex: number, move: 'next' | 'previous'): number | null {
  if (ids.length === 0) return null;
  const at = selectedId === null ? -1 : ids.indexOf(selectedId);
  if (at >= 0) return move === 'next' ? Math.min(at + 1, ids.length - 1) : Math.max(at - 1, 0);
  if (selectedId === null || lastIndex < 0) return 0;
  return move === 'next' ? Math.min(lastIndex, ids.length - 1) : Math.max(Math.min(lastIndex, ids.length) - 1, 0);
}
