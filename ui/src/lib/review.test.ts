import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ACTION_DECISIONS,
  EMPTY_REVIEW,
  IDLE_KEYS,
  keyQueueReducer,
  keyToAction,
  nextKey,
  recordDecision,
  reviewProgress,
  reviewReducer,
  shortcutFor,
  undoDecision,
  type KeyAction,
  type KeyQueue,
  type ReviewState,
} from './review';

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
      ['s', 'save'],
      ['S', 'save'],
      ['a', 'apply'],
      ['r', 'reject'],
      ['x', 'reject'],
      ['u', 'undo'],
      ['ArrowRight', 'next'],
      ['ArrowLeft', 'previous'],
      ['o', 'open'],
      ['q', null],
      ['Tab', null],
      [' ', null],
    ];
    for (const [key, action] of cases) expect(keyToAction(key), key).toBe(action);
  });
});

describe('shortcut keys shared with the results list', () => {
  it('answers a key on the page and stays out of typing, modifiers and buttons pressed with Enter', () => {
    const body = { tagName: 'BODY' };
    const cases: [string, object, boolean, ReturnType<typeof shortcutFor>][] = [
      ['s', body, false, 'save'],
      ['j', body, false, 'next'],
      ['Enter', body, false, 'open'],
      ['o', { tagName: 'BUTTON' }, false, 'open'],
      ['s', { tagName: 'INPUT' }, false, null],
      ['r', { tagName: 'TEXTAREA' }, false, null],
      ['j', { tagName: 'SELECT' }, false, null],
      ['a', { tagName: 'DIV', isContentEditable: true }, false, null],
      ['r', body, true, null],
      ['Enter', { tagName: 'BUTTON' }, false, null],
      ['Enter', { tagName: 'A' }, false, null],
    ];
    for (const [key, target, ctrl, action] of cases) {
      const event = { key, ctrlKey: ctrl, metaKey: false, altKey: false, target: target as EventTarget };
      expect(shortcutFor(event), `${key} on ${JSON.stringify(target)}${ctrl ? ' with Ctrl' : ''}`).toBe(action);
    }
  });

  it('turns the three decision keys into the three stored decisions and nothing else', () => {
    const decided = ['s', 'a', 'r', 'x', 'u', 'j', 'k', 'o'].map((key) => ACTION_DECISIONS[keyToAction(key)!] ?? null);
    expect(decided).toEqual(['interested', 'applied', 'rejected', 'rejected', null, null, null, null]);
  });
});

describe('recording a decision', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('posts the decision to the match, and clears it with a delete', async () => {
    const calls: { url: string; method: string; body: unknown }[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, method: init.method ?? 'GET', body: init.body ? JSON.parse(String(init.body)) : null });
        return new Response(JSON.stringify({ ok: true, match_id: 7, track_status: null, session: null, batch: null }), { status: 200 });
      }),
    );
    await recordDecision(7, 'applied');
    await recordDecision(7, null);
    const prior = { track_status: 'interested', pipeline_status: 'Saved', date_saved: '2026-03-01 09:00:00', date_applied: null };
    await undoDecision(7, prior, 'interested');
    // An answer without the earlier state: the earlier decision is recorded again.
    await undoDecision(7, null, 'rejected');
    await undoDecision(7, undefined, null);
    expect(calls).toEqual([
      { url: '/api/results/7/track', method: 'POST', body: { status: 'applied' } },
      { url: '/api/results/7/track', method: 'DELETE', body: null },
      { url: '/api/results/7/track/undo', method: 'POST', body: prior },
      { url: '/api/results/7/track', method: 'POST', body: { status: 'rejected' } },
      { url: '/api/results/7/track', method: 'DELETE', body: null },
    ]);
  });
});

// The review screen's loop over the two reducers: presses queue up while the first one saves, then
// each runs on the card on screen when its turn comes. Answers the decisions made, in order.
function pressQuickly(state: ReviewState, presses: KeyAction[]): { state: ReviewState; made: [number, string | null][] } {
  let queue: KeyQueue = IDLE_KEYS;
  for (const action of presses) queue = keyQueueReducer(queue, { type: 'press', action });
  const made: [number, string | null][] = [];
  for (let action = nextKey(queue); action; action = nextKey(queue)) {
    queue = keyQueueReducer(queue, { type: 'start' });
    expect(nextKey(queue)).toBeNull(); // nothing else runs while this one saves
    const decision = ACTION_DECISIONS[action];
    if (decision) {
      const id = state.order[state.index];
      if (id !== undefined) {
        made.push([id, decision]);
        state = reviewReducer(state, { type: 'decide', id, decision });
      }
    } else if (action === 'undo') {
      const last = state.history[state.history.length - 1];
      if (last) made.push([last.id, last.previous]);
      state = reviewReducer(state, { type: 'undo' });
    } else if (action === 'next' || action === 'previous') {
      state = reviewReducer(state, { type: action });
    }
    queue = keyQueueReducer(queue, { type: 'done' });
  }
  expect(queue).toEqual(IDLE_KEYS);
  return { state, made };
}

describe('key presses while a decision saves', () => {
  it('each press decides the next card, in the order pressed', () => {
    const cases: { presses: KeyAction[]; decided: Record<number, string>; made: [number, string | null][] }[] = [
      {
        presses: ['reject', 'reject', 'reject', 'reject', 'reject'],
        decided: { 1: 'rejected', 2: 'rejected', 3: 'rejected', 4: 'rejected', 5: 'rejected' },
        made: [
          [1, 'rejected'],
          [2, 'rejected'],
          [3, 'rejected'],
          [4, 'rejected'],
          [5, 'rejected'],
        ],
      },
      {
        // Undo takes back the press before it; the next press decides that same card again.
        presses: ['save', 'reject', 'undo', 'apply', 'next', 'reject'],
        decided: { 1: 'interested', 2: 'applied', 4: 'rejected' },
        made: [
          [1, 'interested'],
          [2, 'rejected'],
          [2, null],
          [2, 'applied'],
          [4, 'rejected'],
        ],
      },
      {
        // More presses than cards: the extra ones find no card and do nothing.
        presses: ['save', 'save', 'save', 'save', 'save', 'save', 'save'],
        decided: { 1: 'interested', 2: 'interested', 3: 'interested', 4: 'interested', 5: 'interested' },
        made: [
          [1, 'interested'],
          [2, 'interested'],
          [3, 'interested'],
          [4, 'interested'],
          [5, 'interested'],
        ],
      },
    ];
    for (const c of cases) {
      const { state, made } = pressQuickly(loaded([1, 2, 3, 4, 5]), c.presses);
      expect(made, c.presses.join(' ')).toEqual(c.made);
      expect(state.decided, c.presses.join(' ')).toEqual(c.decided);
    }
  });

  it('waits while one runs, and drops the waiting presses when it fails', () => {
    let queue = keyQueueReducer(IDLE_KEYS, { type: 'press', action: 'reject' });
    queue = keyQueueReducer(queue, { type: 'start' });
    expect(queue.running).toBe('reject');
    queue = keyQueueReducer(queue, { type: 'press', action: 'save' });
    queue = keyQueueReducer(queue, { type: 'press', action: 'apply' });
    expect(keyQueueReducer(queue, { type: 'start' })).toBe(queue);
    expect(nextKey(queue)).toBeNull();
    expect(nextKey(keyQueueReducer(queue, { type: 'done' }))).toBe('save');
    expect(keyQueueReducer(queue, { type: 'failed' })).toEqual(IDLE_KEYS);
  });
});
