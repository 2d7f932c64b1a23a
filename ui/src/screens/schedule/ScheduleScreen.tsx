// Automatic scans: when they run, what they notify about, whether the system's scheduler really
// holds the task, run now and a test notification.

import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { Capabilities } from '../../api/capabilities';
import type { ScheduleAnswer } from '../../api/types';
import { Loading, Notice, useToast, useUnsavedGuard } from '../../components/ui';
import { describeNextRun, relativeTime } from '../../lib/format';
import { runNowOutcome, scheduleState, type RunNowAnswer, type RunNowOutcome } from '../../lib/schedule';
import { hasChanges } from '../../lib/unsaved';

const DAY_NAMES: Record<string, string> = { MON: 'Mon', TUE: 'Tue', WED: 'Wed', THU: 'Thu', FRI: 'Fri', SAT: 'Sat', SUN: 'Sun' };
const CADENCE_NAMES: Record<string, string> = { daily: 'Every day', weekly: 'Once a week', custom: 'On chosen days' };

type Draft = Pick<
  ScheduleAnswer,
  'enabled' | 'cadence' | 'time_of_day' | 'weekly_day' | 'weekdays' | 'scan_on_open' | 'toast' | 'only_strong' | 'healthcheck'
>;

function draftOf(answer: Draft): Draft {
  const { enabled, cadence, time_of_day, weekly_day, weekdays, scan_on_open, toast, only_strong, healthcheck } = answer;
  return { enabled, cadence, time_of_day, weekly_day, weekdays, scan_on_open, toast, only_strong, healthcheck };
}

function lastRunText(value: unknown): string {
  return typeof value === 'string' && value ? relativeTime(value) || value : 'Never';
}

// The scheduler's refusal in plain words, with its own text one click away.
function SchedulerProblem({ error, enabled }: { error: string; enabled: boolean }) {
  return (
    <Notice kind="error">
      <p style={{ margin: 0 }}>
        {enabled
          ? 'Your system’s scheduler did not accept Huntloom’s task, so scans will not start by themselves. You can still scan from the Scan screen whenever you like. Try setting it up again, or turn automatic scans off.'
          : 'Your system’s scheduler reported a problem while Huntloom removed its task, so an old task may still start scans. Save the schedule again to retry.'}
      </p>
      <details>
        <summary>What the scheduler said</summary>
        <pre className="raw">{error}</pre>
      </details>
    </Notice>
  );
}

function RunNowNotice({ outcome, scanScreen }: { outcome: RunNowOutcome; scanScreen: boolean }) {
  const follow = outcome.kind !== 'refused' && scanScreen;
  return (
    <Notice kind={outcome.kind === 'started' ? 'good' : outcome.kind === 'scan_running' ? 'info' : 'warn'}>
      {outcome.text}
      {follow && (
        <>
          {' '}
          <a href="#/scan">Follow it on the Scan screen</a>.
        </>
      )}
    </Notice>
  );
}

export function ScheduleScreen({ caps }: { caps: Capabilities }) {
  // The server's view (status, next run, options) and the record as saved; the form edits a draft
  // of its own, so refreshing the status never overwrites what the user is typing.
  const [data, setData] = useState<ScheduleAnswer | null>(null);
  const [saved, setSaved] = useState<Draft | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [runNow, setRunNow] = useState<RunNowOutcome | null>(null);
  const toast = useToast();

  useEffect(() => {
    api
      .get<ScheduleAnswer>('/api/schedule')
      .then((answer) => {
        setData(answer);
        setSaved(draftOf(answer));
        setDraft(draftOf(answer));
      })
      .catch((error) => setLoadError(error instanceof Error ? error.message : String(error)));
  }, []);

  useUnsavedGuard('schedule', hasChanges(saved, draft), 'Your schedule changes are not saved yet. Leave without saving them?');

  if (loadError)
    return (
      <div className="screen">
        <Notice kind="error">{loadError}</Notice>
      </div>
    );
  if (!data || !draft)
    return (
      <div className="screen">
        <Loading />
      </div>
    );
  const days = data.weekday_options.length ? data.weekday_options : Object.keys(DAY_NAMES);
  const state = scheduleState(data);

  const refreshStatus = async () => {
    const answer = await api.get<ScheduleAnswer>('/api/schedule');
    setData(answer);
    return answer;
  };
  const refusedText = (fresh: ScheduleAnswer) =>
    fresh.status.last_error.trim()
      ? 'your system’s scheduler refused the task. The reason is shown below the Save button.'
      : 'automatic scans could not be set up with your system.';

  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      toast.error(error);
    } finally {
      setBusy(false);
    }
  };

  const save = () =>
    act(async () => {
      const answer = await api.post<ScheduleAnswer & { ok: boolean; registered: boolean }>('/api/schedule', draft);
      setSaved(draftOf(answer));
      setDraft(draftOf(answer));
      const fresh = await refreshStatus();
      if (!answer.enabled) toast.info('Saved. Automatic scans are off.');
      else if (answer.registered) toast.info('Saved. Automatic scans are set up with your system.');
      else toast.error(`Saved, but ${refusedText(fresh)}`);
    });
  const register = () =>
    act(async () => {
      const answer = await api.post<{ ok: boolean; registered: boolean }>('/api/schedule/register');
      const fresh = await refreshStatus();
      if (answer.registered) toast.info('Automatic scans are set up with your system.');
      else toast.error(`Not set up: ${refusedText(fresh)}`);
    });
  const startNow = () =>
    act(async () => {
      setRunNow(null);
      setRunNow(runNowOutcome(await api.post<RunNowAnswer>('/api/schedule/run-now')));
      await refreshStatus();
    });
  const testNotification = () =>
    act(async () => {
      const answer = await api.post<{ ok: boolean; message?: string }>('/api/schedule/test');
      if (answer.ok) toast.info('A test notification was sent.');
      else toast.error(answer.message ?? 'The test notification could not be shown.');
    });
  const toggleDay = (day: string) =>
    setDraft({
      ...draft,
      weekdays: draft.weekdays.includes(day)
        ? draft.weekdays.filter((d) => d !== day)
        : days.filter((d) => d === day || draft.weekdays.includes(d)),
    });

  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Schedule</h1>
          <p>Huntloom can scan by itself, even while this window is closed, and tell you when new matches arrive.</p>
        </div>
      </div>
      <section className="card" aria-labelledby="status-heading">
        <h2 id="status-heading">Status</h2>
        {state === 'active' && (
          <>
            <div className="row" style={{ gap: 24 }}>
              <div>
                <div className="faint">Next run</div>
                <strong>{describeNextRun(data.status.next_run)}</strong>
              </div>
              <div>
                <div className="faint">Last run</div>
                <strong>{lastRunText(data.status.last_run)}</strong>
              </div>
              <div>
                <div className="faint">System task</div>
                <strong>Registered</strong>
              </div>
            </div>
            {data.status.next_copy && <p className="muted">{data.status.next_copy}</p>}
          </>
        )}
        {state === 'off' && (
          <>
            <p>
              <strong>Automatic scans are off.</strong> {data.status.next_copy}
            </p>
            <p className="muted">Last run: {lastRunText(data.status.last_run)}</p>
          </>
        )}
        {(state === 'not_registered' || state === 'refused') && (
          <>
            <Notice kind="warn">
              <strong>Automatic scans are not set up yet.</strong>{' '}
              {state === 'refused'
                ? 'Your system’s scheduler refused Huntloom’s task, so no scan starts by itself. Its reason is shown below the Save button.'
                : 'The schedule has not been registered with your system’s scheduler, so no scan starts by itself until it is.'}
            </Notice>
            <p className="muted">Last run: {lastRunText(data.status.last_run)}</p>
          </>
        )}
        <div className="row">
          {(state === 'not_registered' || state === 'refused') && (
            <button type="button" className="primary" disabled={busy} onClick={register}>
              {state === 'refused' ? 'Try setting it up again' : 'Set up automatic scans'}
            </button>
          )}
          <button type="button" disabled={busy} onClick={startNow}>
            Run a scan now
          </button>
          <button type="button" disabled={busy} onClick={testNotification}>
            Send a test notification
          </button>
        </div>
        {runNow && <RunNowNotice outcome={runNow} scanScreen={caps.scan} />}
      </section>
      <form
        className="card"
        aria-labelledby="settings-heading"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2 id="settings-heading">Automatic scans</h2>
        <label className="check">
          <input type="checkbox" checked={draft.enabled} onChange={(e) => setDraft({ ...draft, enabled: e.target.checked })} />
          Scan automatically
        </label>
        <fieldset disabled={!draft.enabled} className="stack" style={{ border: 'none', padding: 0, margin: 0 }}>
          <div className="row" style={{ alignItems: 'flex-end' }}>
            <label className="field">
              How often
              <select value={draft.cadence} onChange={(e) => setDraft({ ...draft, cadence: e.target.value })}>
                {data.cadences.map((c) => (
                  <option key={c} value={c}>
                    {CADENCE_NAMES[c] ?? c}
                  </option>
                ))}
              </select>
            </label>
            {draft.cadence === 'weekly' && (
              <label className="field">
                Day
                <select value={draft.weekly_day} onChange={(e) => setDraft({ ...draft, weekly_day: e.target.value })}>
                  {days.map((d) => (
                    <option key={d} value={d}>
                      {DAY_NAMES[d] ?? d}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <label className="field">
              Time
              <input type="time" value={draft.time_of_day} onChange={(e) => setDraft({ ...draft, time_of_day: e.target.value })} required />
            </label>
          </div>
          {draft.cadence === 'custom' && (
            <div className="tabs" role="group" aria-label="Days">
              {days.map((d) => (
                <button key={d} type="button" className="small" aria-pressed={draft.weekdays.includes(d)} onClick={() => toggleDay(d)}>
                  {DAY_NAMES[d] ?? d}
                </button>
              ))}
            </div>
          )}
          <label className="check">
            <input type="checkbox" checked={draft.toast} onChange={(e) => setDraft({ ...draft, toast: e.target.checked })} />
            Notify me when a scan finds new matches
          </label>
          <label className="check">
            <input
              type="checkbox"
              checked={draft.only_strong}
              disabled={!draft.toast}
              onChange={(e) => setDraft({ ...draft, only_strong: e.target.checked })}
            />
            Only for strong matches
          </label>
          <label className="check">
            <input type="checkbox" checked={draft.healthcheck} onChange={(e) => setDraft({ ...draft, healthcheck: e.target.checked })} />
            Check careers pages for changes once a month
          </label>
        </fieldset>
        <label className="check">
          <input type="checkbox" checked={draft.scan_on_open} onChange={(e) => setDraft({ ...draft, scan_on_open: e.target.checked })} />
          Scan when Huntloom opens
        </label>
        <div className="row">
          <button type="submit" className="primary" disabled={busy}>
            Save schedule
          </button>
          {hasChanges(saved, draft) && <span className="faint">Not saved yet</span>}
        </div>
        {data.status.last_error.trim() && <SchedulerProblem error={data.status.last_error} enabled={data.enabled} />}
      </form>
    </div>
  );
}
