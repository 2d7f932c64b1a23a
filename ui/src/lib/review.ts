// One card at a time: which match of a session is on screen, what was decided in this sitting,
// and undo of the last decision. The keys and the decision call are shared with the results list,
// so both screens answer the same key with the same decision.

import { api } from '../api/client';
import type { DecisionResult, PreviousDecision } from '../api/types';

export type Decision = 'interested' | 'applied' | 'rejected';

export function isDecision(value: string | null | undefined): value is Decision {
  return value === 'interested' || value === 'applied' || value === 'rejected';
}

// Records a decision on a match, or clears it (null); the answer carries the session it touched.
export function recordDecision(matchId: number, decision: Decision | null): Promise<DecisionResult> {
  return decision
    ? api.post<DecisionResult>(`/api/results/${matchId}/track`, { status: decision })
    : api.del<DecisionResult>(`/api/results/${matchId}/track`);
}

// Takes a decision back exactly: the stage and the dates it stamped return to what they were, so an
// application undone is no longer counted. Without the earlier state (an answer that did not carry
// it), the earlier decision is recorded again.
export function undoDecision(
  matchId: number,
  prior: PreviousDecision | null | undefined,
  previous: Decision | null,
): Promise<DecisionResult> {
  return prior ? api.post<DecisionResult>(`/api/results/${matchId}/track/undo`, prior) : recordDecision(matchId, previous);
}

export interface ReviewState {
  order: number[]; // the session's match ids, in its order
  decided: Record<number, Decision>; // decisions known for the session's matches
  index: number; // position of the card on screen
  history: { id: number; previous: Decision | null; prior?: PreviousDecision | null }[]; // for undo, newest last
}

export type ReviewAction =
  | { type: 'load'; order: number[]; decided: Record<number, Decision> }
  | { type: 'decide'; id: number; decision: Decision; prior?: PreviousDecision | null }
  | { type: 'undo' }
  | { type: 'next' }
  | { type: 'previous' };

export const EMPTY_REVIEW: ReviewState = { order: [], decided: {}, index: 0, history: [] };

// The first undecided card at or after `from`, wrapping round; the end of the list when none.
export function nextUndecided(order: number[], decided: Record<number, Decision>, from: number): number {
  for (let step = 0; step < order.length; step++) {
    const index = (from + step) % order.length;
    if (!decided[order[index]]) return index;
  }
  return order.length;
}

export function reviewReducer(state: ReviewState, action: ReviewAction): ReviewState {
  switch (action.type) {
    case 'load': {
      const index = nextUndecided(action.order, action.decided, 0);
      return { order: action.order, decided: action.decided, index, history: [] };
    }
    case 'decide': {
      if (!state.order.includes(action.id)) return state;
      const previous = state.decided[action.id] ?? null;
      const decided = { ...state.decided, [action.id]: action.decision };
      const position = state.order.indexOf(action.id);
      const index = nextUndecided(state.order, decided, position + 1);
      return { ...state, decided, index, history: [...state.history, { id: action.id, previous, prior: action.prior }] };
    }
    case 'undo': {
      const last = state.history[state.history.length - 1];
      if (!last) return state;
      const decided = { ...state.decided };
      if (last.previous) decided[last.id] = last.previous;
      else delete decided[last.id];
      return { ...state, decided, index: state.order.indexOf(last.id), history: state.history.slice(0, -1) };
    }
    case 'next':
      return { ...state, index: Math.min(state.index + 1, Math.max(state.order.length - 1, 0)) };
    case 'previous':
      return { ...state, index: Math.max(state.index - 1, 0) };
  }
}

export function reviewProgress(state: ReviewState): { done: number; total: number } {
  const done = state.order.filter((id) => state.decided[id]).length;
  return { done, total: state.order.length };
}

export type KeyAction = 'save' | 'apply' | 'reject' | 'undo' | 'next' | 'previous' | 'open';

// Keys of the review card and the results list: a decision, undo, or moving between matches.
export function keyToAction(key: string): KeyAction | null {
  switch (key) {
    case 's':
    case 'S':
      return 'save';
    case 'a':
    case 'A':
      return 'apply';
    case 'r':
    case 'R':
    case 'x':
    case 'X':
      return 'reject';
    case 'u':
    case 'U':
    case 'z':
    case 'Z':
      return 'undo';
    case 'ArrowRight':
    case 'j':
      return 'next';
    case 'ArrowLeft':
    case 'k':
      return 'previous';
    case 'o':
    case 'O':
    case 'Enter':
      return 'open';
    default:
      return null;
  }
}

export const ACTION_DECISIONS: Partial<Record<KeyAction, Decision>> = { save: 'interested', apply: 'applied', reject: 'rejected' };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

// The shortcut a key press asks for, or null while the user types in a field, holds a modifier
// (the browser's own shortcuts), or presses Enter on a button (which the button itself answers).
export function shortcutFor(event: KeyPress): KeyAction | null {
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  const target = event.target as { tagName?: string; isContentEditable?: boolean } | null;
  const tag = target?.tagName ?? '';
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target?.isContentEditable) return null;
  const action = keyToAction(event.key);
  if (action === 'open' && event.key === 'Enter' && (tag === 'BUTTON' || tag === 'A' || tag === 'SUMMARY')) return null;
  return action;
}

// Key presses in order: while one is being carried out (a decision saving), later ones wait their
// turn, and each acts on the card on screen when its turn comes, so five quick R presses reject five
// cards. A failure drops what was waiting, since those presses were aimed at cards the user saw
// after a decision that did not happen.
export interface KeyQueue {
  running: KeyAction | null;
  waiting: KeyAction[];
}

export const IDLE_KEYS: KeyQueue = { running: null, waiting: [] };

export type KeyQueueEvent = { type: 'press'; action: KeyAction } | { type: 'start' } | { type: 'done' } | { type: 'failed' };

export function keyQueueReducer(queue: KeyQueue, event: KeyQueueEvent): KeyQueue {
  switch (event.type) {
    case 'press':
      return { ...queue, waiting: [...queue.waiting, event.action] };
    case 'start':
      if (queue.running || queue.waiting.length === 0) return queue;
      return { running: queue.waiting[0], waiting: queue.waiting.slice(1) };
    case 'done':
      return { ...queue, running: null };
    case 'failed':
      return IDLE_KEYS;
  }
}

// The press whose turn it is, or null while one is still running or nothing waits.
export function nextKey(queue: KeyQueue): KeyAction | null {
  return queue.running ? null : (queue.waiting[0] ?? null);
}
