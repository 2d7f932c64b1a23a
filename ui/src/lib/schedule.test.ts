import { describe, expect, it } from 'vitest';
import { runNowOutcome, scheduleState } from './schedule';

describe('schedule state', () => {
  const status = (registered: boolean, last_error = '') => ({
    registered,
    last_error,
    last_run: null,
    next_run: '2026-12-15T09:00',
    next_copy: '',
  });

  it('calls the schedule active only when its system task is registered', () => {
    expect(scheduleState({ enabled: true, status: status(true) })).toBe('active');
    expect(scheduleState({ enabled: true, status: status(false) })).toBe('not_registered');
    expect(scheduleState({ enabled: true, status: status(false, 'Failed to connect to bus') })).toBe('refused');
    expect(scheduleState({ enabled: true, status: status(false, '  ') })).toBe('not_registered');
    expect(scheduleState({ enabled: false, status: status(false, 'old error') })).toBe('off');
  });
});

describe('run a scan now', () => {
  it('words a start, a scan already running, a source check in the way and a failure', () => {
    expect(runNowOutcome({ ok: true, started: true })).toEqual({ kind: 'started', text: 'A scan has started in the background.' });
    for (const reason of ['already_running', 'scan_running']) {
      expect(runNowOutcome({ ok: false, started: false, reason, message: 'A scan is already running.' }).kind, reason).toBe('scan_running');
    }
    expect(runNowOutcome({ ok: false, reason: 'recheck_running' }).kind).toBe('refused');
    expect(runNowOutcome({ ok: false, message: 'Scanning is not available in this build yet.' })).toEqual({
      kind: 'refused',
      text: 'Scanning is not available in this build yet.',
    });
    expect(runNowOutcome({ ok: false }).text).toBe('The scan could not be started.');
  });
});
