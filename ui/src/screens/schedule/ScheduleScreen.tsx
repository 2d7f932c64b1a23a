// Automatic scans: when they run, what they notify about, the next run, run now and a test
// notification.

import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { ScheduleAnswer } from '../../api/types';
import { Loading, Notice, useLoad, useToast } from '../../components/ui';
import { describeNextRun, relativeTime } from '../../lib/format';

const DAY_NAMES: Record<string, string> = { MON: 'Mon', TUE: 'Tue', WED: 'Wed', THU: 'Thu', FRI: 'Fri', SAT: 'Sat', SUN: 'Sun' };
const CADENCE_NAMES: Record<string, string> = { daily: 'Every day', weekly: 'Once a week', custom: 'On chosen days' };

type Draft = Pick<ScheduleAnswer, 'enabled' | 'cadence' | 'time_of_day' | 'weekly_day' | 'weekdays' | 'scan_on_open' | 'toast' | 'only_strong' | 'healthcheck'>;

function draftOf(answer: ScheduleAnswer): Draft {
  const { enabled, cadence, time_of_day, weekly_day, weekdays, scan_on_open, toast, only_strong, healthcheck } = answer;
  return { enabled, cadence, time_of_day, weekly_day, weekdays, scan_on_open, toast, only_strong, healthcheck };
}

export function ScheduleScreen() {
  const schedule = useLoad(() => api.get<ScheduleAnswer>('/api/schedule'));
  const [draft, setDraft] = useState<Draft | null>(null);
  const [busy, setBusy] = useState(false);
  const toast = useToast();

  useEffect(() => {
    if (schedule.data) setDraft(draftOf(schedule.data));
  }, [schedule.data]);

  if (schedule.error) return <div className="screen"><Notice kind="error">{schedule.error}</Notice></div>;
  if (!schedule.data || !draft) return <div className="screen"><Loading /></div>;
  const data = schedule.data;
  const days = data.weekday_options.length ? data.weekday_options : Object.keys(DAY_NAMES);

  const run = async (work: () => Promise<{ ok: boolean; message?: string }>, success: string) => {
    setBusy(true);
    try {
      const answer = await work();
      if (answer.ok) toast.info(success);
      else toast.error(answer.message ?? 'That did not work.');
      await schedule.reload();
    } catch (error) {
      toast.error(error);
    } finally {
      setBusy(false);
    }
  };
  const save = () =>
    run(async () => {
      const answer = await api.post<{ ok: boolean; registered: boolean }>('/api/schedule', draft);
      return draft.enabled && !answer.registered ? { ok: false, message: 'Saved, but the system scheduler refused the task. See the error below.' } : answer;
    }, draft.enabled ? 'Schedule saved and registered with your system.' : 'Automatic scans are off.');
  const toggleDay = (day: string) =>
    setDraft({ ...draft, weekdays: draft.weekdays.includes(day) ? draft.weekdays.filter((d) => d !== day) : days.filter((d) => d === day || draft.weekdays.includes(d)) });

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
        <div className="row" style={{ gap: 24 }}>
          <div><div className="faint">Next run</div><strong>{data.enabled ? describeNextRun(data.next_run) : 'Off'}</strong></div>
          <div><div className="faint">Last run</div><strong>{typeof data.last_run === 'string' && data.last_run ? relativeTime(data.last_run) || data.last_run : 'Never'}</strong></div>
          <div><div className="faint">System task</div><strong>{data.status.registered ? 'Registered' : 'Not registered'}</strong></div>
        </div>
        {data.status.next_copy && <p className="muted">{data.status.next_copy}</p>}
        {data.status.last_error && <Notice kind="error">The system scheduler said: {data.status.last_error}</Notice>}
        <div className="row">
          <button type="button" disabled={busy} onClick={() => run(() => api.post('/api/schedule/run-now'), 'A scan has started in the background.')}>Run a scan now</button>
          <button type="button" disabled={busy} onClick={() => run(() => api.post('/api/schedule/test'), 'A test notification was sent.')}>Send a test notification</button>
          {data.enabled && !data.status.registered && (
            <button type="button" disabled={busy} onClick={() => run(() => api.post('/api/schedule/register'), 'Registered with your system.')}>Register again</button>
          )}
        </div>
      </section>
      <form className="card" aria-labelledby="settings-heading" onSubmit={(e) => { e.preventDefault(); void save(); }}>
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
                {data.cadences.map((c) => <option key={c} value={c}>{CADENCE_NAMES[c] ?? c}</option>)}
              </select>
            </label>
            {draft.cadence === 'weekly' && (
              <label className="field">
                Day
                <select value={draft.weekly_day} onChange={(e) => setDraft({ ...draft, weekly_day: e.target.value })}>
                  {days.map((d) => <option key={d} value={d}>{DAY_NAMES[d] ?? d}</option>)}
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
                <button key={d} type="button" className="small" aria-pressed={draft.weekdays.includes(d)} onClick={() => toggleDay(d)}>{DAY_NAMES[d] ?? d}</button>
              ))}
            </div>
          )}
          <label className="check">
            <input type="checkbox" checked={draft.toast} onChange={(e) => setDraft({ ...draft, toast: e.target.checked })} />
            Notify me when a scan finds new matches
          </label>
          <label className="check">
            <input type="checkbox" checked={draft.only_strong} disabled={!draft.toast} onChange={(e) => setDraft({ ...draft, only_strong: e.target.checked })} />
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
          <button type="submit" className="primary" disabled={busy}>Save schedule</button>
        </div>
      </form>
    </div>
  );
}
