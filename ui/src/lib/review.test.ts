import { describe, expect, it } from 'vitest';
import { EMPTY_REVIEW, keyToAction, reviewProgress, reviewReducer, type ReviewState } from './review';

function loaded(order: number[], decided: ReviewState['decided'] = {}): ReviewState {
  return reviewReducer(EMPTY_REVIEW, { type: 'load', order, decided });
}

describe('review cards', () => {
  it('opens on the first undecided card', () => {
    expect(loaded([1, 2, 3], { 1: 'rejected' }).index).toBe(1);
    expect(loaded([1, 2], { 1: 'rejected', 2: 'applied' }).index).toBe(2);
  });

  it('moves to the next undecided card after a decision, wrapping round to skipped ones', () => {
    let state = loaded([1, 2, 3, 4], { 3: 'interested' });
    state = reviewReducer(state, { type: 'next' }); // skip card 1 for now
    state = reviewReducer(state, { type: 'decide', id: 2, decision: 'rejected' });
    expect(state.order[state.index]).toBe(4);
    state = reviewReducer(state, { type: 'decide', id: 4, decision: 'applied' });
    expect(state.order[state.index]).toBe(1);
    state = reviewReducer(state, { type: 'decide', id: 1, decision: 'interested' });
    expect(state.index).toBe(state.order.length);
    expect(reviewProgress(state)).toEqual({ done: 4, total: 4 });
  });

  it('undo restores the earlier decision or none, and returns to that card', () => {
    let state = loaded([1, 2], { 2: 'interested' });
    state = reviewReducer(state, { type: 'decide', id: 1, decision: 'rejected' });
    state = reviewReducer(state, { type: 'decide', id: 2, decision: 'applied' });
    state = reviewReducer(state, { type: 'undo' });
    expect(state.decided[2]).toBe('interested');
    expect(state.order[state.index]).toBe(2);
    state = reviewReducer(state, { type: 'undo' });
    expect(state.decided[1]).toBeUndefined();
    expect(state.index).toBe(0);
    expect(reviewReducer(state, { type: 'undo' })).toBe(state);
  });

  it('ignores a decision on a match outside the session', () => {
    const state = loaded([1, 2]);
    expect(reviewReducer(state, { type: 'decide', id: 9, decision: 'rejected' })).toBe(state);
  });

  it('keeps moves within the cards', () => {
    let state = loaded([1, 2]);
    state = reviewReducer(state, { type: 'previous' });
    expect(state.index).toBe(0);
    state = reviewReducer(reviewReducer(reviewReducer(state, { type: 'next' }), { type: 'next' }), { type: 'next' });
    expect(state.index).toBe(1);
  });
});

describe('review keys', () => {
  it('maps letters in either case and arrows, and nothing else', () => {
    const cases: [string, ReturnType<typeof keyToAction>][] = [
      ['s', 'save'], ['S', 'save'], ['a', 'apply'], ['r', 'reject'], ['x', 'reject'], ['u', 'undo'],
      ['ArrowRight', 'next'], ['ArrowLeft', 'previous'], ['o', 'open'], ['q', null], ['Tab', null], [' ', null],
    ];
    for (const [key, action] of cases) expect(keyToAction(key), key).toBe(action);
  });
});
