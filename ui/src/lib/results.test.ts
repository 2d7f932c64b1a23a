import { describe, expect, it } from 'vitest';
import type { MatchRecord } from '../api/types';
import { groupMatches, screenOrder, stepSelection } from './results';

describe('moving the selection through the results', () => {
  const ids = [10, 20, 30, 40];

  it('steps within the list and stops at its ends', () => {
    const cases: [number | null, number, 'next' | 'previous', number | null][] = [
      [20, 1, 'next', 2],
      [20, 1, 'previous', 0],
      [40, 3, 'next', 3],
      [10, 0, 'previous', 0],
      [null, -1, 'next', 0],
      [null, -1, 'previous', 0],
    ];
    for (const [selected, last, move, index] of cases)
      expect(stepSelection(ids, selected, last, move), `${move} from ${selected}`).toBe(index);
    expect(stepSelection([], 10, 0, 'next')).toBeNull();
  });

  it('moves on from the place of a match that a decision took out of the list', () => {
    // 20 sat at index 1 and left: next is the match that moved up into its place, previous the one before.
    expect(stepSelection([10, 30, 40], 20, 1, 'next')).toBe(1);
    expect(stepSelection([10, 30, 40], 20, 1, 'previous')).toBe(0);
    // The last match left: next stays on the new last one.
    expect(stepSelection([10, 20, 30], 40, 3, 'next')).toBe(2);
    expect(stepSelection([10, 20, 30], 40, 3, 'previous')).toBe(2);
  });
});

describe('the order on screen', () => {
  it('lists the groups best first, keeping the server order inside each group', () => {
    const match = (id: number, group: MatchRecord['group']) => ({ id, group }) as MatchRecord;
    const list = [match(1, 'strong'), match(2, 'best'), match(3, 'long'), match(4, 'strong'), match(5, 'best')];
    expect(screenOrder(list, false).map((m) => m.id)).toEqual([2, 5, 1, 4, 3]);
    expect(screenOrder(list, true).map((m) => m.id)).toEqual([1, 2, 3, 4, 5]);
  });

  it('keeps the server order whole under any other sort, as one list', () => {
    const match = (id: number, group: MatchRecord['group']) => ({ id, group }) as MatchRecord;
    const list = [match(1, 'long'), match(2, 'best'), match(3, 'strong')];
    for (const sort of ['newest', 'score', 'company'] as const) {
      expect(
        screenOrder(list, false, sort).map((m) => m.id),
        sort,
      ).toEqual([1, 2, 3]);
      expect(groupMatches(list, false, sort)).toHaveLength(1);
    }
    expect(screenOrder(list, false, 'priority').map((m) => m.id)).toEqual([2, 3, 1]);
    expect(groupMatches([], false, 'newest')).toEqual([]);
  });
});
