// What the schedule screen says about automatic scans: whether they are really set up with the
// system's scheduler, and what became of "Run a scan now".

import type { ScheduleAnswer } from '../api/types';

// `active` only when the system task exists: a ticked box alone starts nothing.
export type ScheduleState = 'active' | 'off' | 'not_registered' | 'refused';

export function scheduleState(answer: Pick<ScheduleAnswer, 'enabled' | 'status'>): ScheduleState {
  if (!answer.enabled) return 'off';
  if (answer.status.registered) return 'active';
  return answer.status.last_error.trim() ? 'refused' : 'not_registered';
}

export interface RunNowAnswer {
  ok: boolean;
  started?: boolean;
  reason?: string;
  message?: string;
}

// `started` and `scan_running` point the user to the scan screen, where the scan can be followed.
export interface RunNowOutcome {
  kind: 'started' | 'scan_running' | 'refused';
  text: string;
}

const SCAN_RUNNING = ['already_running', 'scan_running'];

export function runNowOutcome(answer: RunNowAnswer): RunNowOutcome {
  if (answer.ok) return { kind: 'started', text: 'A scan has started in the background.' };
  if (answer.reason && SCAN_RUNNING.includes(answer.reason)) return { kind: 'scan_running', text: 'A scan is already running.' };
  if (answer.reason === 'recheck_running') {
    return { kind: 'refused', text: 'Huntloom is checking your companies’ careers pages. Start the scan when that check is done.' };
  }
  return { kind: 'refused', text: answer.message?.trim() || 'The scan could not be started.' };
}
