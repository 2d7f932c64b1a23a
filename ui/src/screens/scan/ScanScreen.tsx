// Scanning: what will be scanned and what blocks it, the live progress, the run's report and the
// doctor's advice.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Capabilities } from '../../api/capabilities';
import type { Blocker, DoctorAnswer, RunReport, ScanPreview, ScanProgress } from '../../api/types';
import { Loading, Notice, ProgressBar, useLoad, useToast } from '../../components/ui';
import { plural, relativeTime } from '../../lib/format';
import { go, screenForView } from '../../lib/routes';
import { liveLine, progressCounts, setAsideText, titleMatchesOf, unreadOf, unreadText } from '../../lib/scan';

const POLL_MS = 1000;

interface StartAnswer {
  started: boolean;
  reason?: string;
  preview?: ScanPreview;
}

const START_REFUSALS: Record<string, string> = {
  already_running: 'A scan is already running.',
  recheck_running: 'A source check is running; the scan can start when it ends.',
  setup_blocked: 'Fix the items below before scanning.',
  preview_required: 'Check the preview below, then start again.',
};

const ACTION_LABELS: Record<string, string> = {
  companies: 'Open Companies',
  keywords: 'Open your titles',
  settings: 'Open your places',
  schedule: 'Set up a schedule',
  results: 'Open Results',
  review: 'Open Companies',
};

function FixLink({ item }: { item: Blocker }) {
  const target = screenForView(item.view);
  // An empty scope is fixed fastest by switching on a pack.
  const open = () => (item.id === 'scope' ? go('packs') : go(target.screen, item.target ?? target.section));
  return (
    <button type="button" className="small" onClick={open}>
      Fix
    </button>
  );
}

function PreviewCard({ preview }: { preview: ScanPreview }) {
  const location = preview.location;
  const where =
    location.mode === 'remote'
      ? 'Remote only'
      : location.cities.length
        ? `${location.mode === 'specific' ? 'On site in ' : 'Remote, or on site in '}${location.cities.join(', ')}`
        : 'Anywhere, remote or on site';
  return (
    <section className="card" aria-labelledby="preview-heading">
      <h2 id="preview-heading">What this scan covers</h2>
      <dl className="grid2" style={{ margin: 0 }}>
        <div>
          <dt className="faint">Job titles</dt>
          <dd style={{ margin: 0 }}>{preview.active_titles.length ? preview.active_titles.join(', ') : 'None yet'}</dd>
        </div>
        <div>
          <dt className="faint">Companies</dt>
          <dd style={{ margin: 0 }}>
            {plural(preview.effective_company_count, 'company')}
            {preview.active_packs.length > 0 && ` · packs: ${preview.active_packs.map((p) => p.name).join(', ')}`}
            {preview.source_health_exclusions > 0 && ` · ${plural(preview.source_health_exclusions, 'stale source')} skipped`}
          </dd>
        </div>
        <div>
          <dt className="faint">Places</dt>
          <dd style={{ margin: 0 }}>{where}</dd>
        </div>
        {preview.keyed_sources.length > 0 && (
          <div>
            <dt className="faint">Search sources</dt>
            <dd style={{ margin: 0 }}>
              {preview.keyed_sources.map((s) => `${s.label}: ${s.connected ? 'connected' : 'not connected'}`).join(' · ')}
            </dd>
          </div>
        )}
      </dl>
      {preview.blockers.map((b) => (
        <Notice key={b.id} kind="error">
          <span className="row between">
            <span>{b.message}</span>
            <FixLink item={b} />
          </span>
        </Notice>
      ))}
      {preview.warnings.map((w) => (
        <Notice key={w.id} kind="warn">
          <span className="row between">
            <span>{w.message}</span>
            <FixLink item={w} />
          </span>
        </Notice>
      ))}
    </section>
  );
}

// Where the places are changed: the places section of the set-up screen.
function PlacesLink({ label = 'Change places' }: { label?: string }) {
  return (
    <button type="button" className="small" onClick={() => go('setup', 'places')}>
      {label}
    </button>
  );
}

function ReportCard({ report }: { report: RunReport }) {
  const target = screenForView(report.diagnosis.view);
  const titles = titleMatchesOf(report.report);
  // When the diagnosis itself is about the places it already gives the counts and the way there.
  const setAside = titles && report.diagnosis.id !== 'location_set_aside' ? setAsideText(titles) : null;
  const unread = unreadOf(report.report);
  const unreadLine = unread ? unreadText(unread) : null;
  return (
    <section className="card" aria-labelledby="report-heading">
      <div className="row between">
        <h2 id="report-heading">Last scan</h2>
        <span className="faint">{report.finished_at ? `finished ${relativeTime(report.finished_at)}` : report.status}</span>
      </div>
      <div className="row" style={{ gap: 24 }}>
        <div>
          <div className="faint">Companies checked</div>
          <strong>{report.companies_checked ?? 0}</strong>
        </div>
        {unread && (
          <div>
            <div className="faint">Sources not read</div>
            <strong>{unread.count}</strong>
          </div>
        )}
        {titles && (
          <div>
            <div className="faint">Title matches</div>
            <strong>{titles.eligible + titles.ineligible + titles.unresolved}</strong>
          </div>
        )}
        {titles && (
          <div>
            <div className="faint">Outside your places</div>
            <strong>{titles.ineligible}</strong>
          </div>
        )}
        <div>
          <div className="faint">Matches kept</div>
          <strong>{report.jobs_found ?? 0}</strong>
        </div>
        <div>
          <div className="faint">New matches</div>
          <strong>{report.new_count ?? 0}</strong>
        </div>
        <div>
          <div className="faint">Sources to review</div>
          <strong>{report.needs_review_count ?? 0}</strong>
        </div>
      </div>
      {setAside && (
        <Notice kind={titles && titles.ineligible > 0 ? 'warn' : 'info'}>
          <span className="row between">
            <span>{setAside}</span>
            <PlacesLink />
          </span>
        </Notice>
      )}
      {unreadLine && <Notice kind="warn">{unreadLine}</Notice>}
      <Notice kind={report.diagnosis.id === 'results_ready' ? 'good' : 'info'}>
        <span className="row between">
          <span>{report.diagnosis.message}</span>
          <button type="button" className="small" onClick={() => go(target.screen, target.section)}>
            {report.diagnosis.id === 'results_ready' ? 'See the matches' : (ACTION_LABELS[report.diagnosis.view] ?? 'Open')}
          </button>
        </span>
      </Notice>
    </section>
  );
}

function DoctorCard() {
  const doctor = useLoad(() => api.get<DoctorAnswer>('/api/scan/doctor'));
  if (doctor.error) return <Notice kind="error">{doctor.error}</Notice>;
  if (!doctor.data) return <Loading what="Checking your set-up" />;
  const { headline, checks } = doctor.data;
  const target = screenForView(headline.action.view);
  return (
    <section className="card" aria-labelledby="doctor-heading">
      <h2 id="doctor-heading">Scan check-up</h2>
      <div className={`notice ${headline.id === 'healthy' ? 'good' : 'warn'}`}>
        <strong>{headline.title}</strong>
        <p className="muted">{headline.detail}</p>
        <div className="row" style={{ marginTop: 8 }}>
          <button type="button" className="small" onClick={() => go(target.screen, target.section)}>
            {headline.action.label}
          </button>
        </div>
      </div>
      <ul style={{ margin: 0, paddingLeft: 18 }}>
        {checks.map((check) => (
          <li key={check.id}>
            <span className={`badge ${check.status === 'ok' ? 'good' : 'warn'}`}>{check.status === 'ok' ? 'OK' : 'Check'}</span>{' '}
            {check.note}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function ScanScreen({ caps }: { caps: Capabilities }) {
  const preview = useLoad(() => api.get<ScanPreview>('/api/scan/preview'));
  const [progress, setProgress] = useState<ScanProgress | null>(null);
  const [report, setReport] = useState<RunReport | null>(null);
  const [alerts, setAlerts] = useState<{ id: number; name: string; new_count: number }[]>([]);
  const [remember, setRemember] = useState(false);
  const [doctorKey, setDoctorKey] = useState(0);
  const toast = useToast();
  const timer = useRef<number | null>(null);
  const wasRunning = useRef(false);
  // The poll timer calls the newest poll, so a later render's capabilities are the ones it reads.
  const latestPoll = useRef<() => void>(() => undefined);

  const loadReport = useCallback(async () => {
    const answer = await api.get<{ ok: boolean; run?: RunReport }>('/api/scan/report/latest');
    setReport(answer.ok && answer.run ? answer.run : null);
  }, []);

  const poll = useCallback(async () => {
    try {
      const status = await api.get<ScanProgress>('/api/scan/status');
      setProgress(status);
      const running = status.status === 'running';
      if (wasRunning.current && !running) {
        await loadReport();
        setDoctorKey((k) => k + 1);
        void preview.reload();
        if (caps.searches) {
          api
            .get<{ alerts: { id: number; name: string; new_count: number }[] }>('/api/searches/alerts')
            .then((a) => setAlerts(a.alerts))
            .catch(() => undefined);
        }
      }
      wasRunning.current = running;
      timer.current = window.setTimeout(() => latestPoll.current(), running ? POLL_MS : POLL_MS * 5);
    } catch {
      timer.current = window.setTimeout(() => latestPoll.current(), POLL_MS * 3);
    }
  }, [caps.searches, loadReport, preview]);
  useEffect(() => {
    latestPoll.current = () => void poll();
  }, [poll]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- poll sets state only once the server answers
    void poll();
    loadReport().catch(() => undefined);
    return () => {
      if (timer.current) window.clearTimeout(timer.current);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const start = async () => {
    try {
      const answer = await api.post<StartAnswer>('/api/scan', { preview_accepted: true, remember });
      if (!answer.started) {
        toast.error(START_REFUSALS[answer.reason ?? ''] ?? 'The scan could not start.');
        if (answer.preview) preview.setData(answer.preview);
        return;
      }
      wasRunning.current = true;
      setAlerts([]);
      if (timer.current) window.clearTimeout(timer.current);
      void poll();
    } catch (error) {
      toast.error(error);
    }
  };

  const stop = async () => {
    try {
      await api.post('/api/scan/stop');
      toast.info('Stopping after the companies in progress. The next scan resumes where this one stopped.');
    } catch (error) {
      toast.error(error);
    }
  };

  const running = progress?.status === 'running';
  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Scan</h1>
          <p>Huntloom reads each company's job board and keeps the postings that match your titles and places.</p>
        </div>
        <div className="row">
          {!running && (
            <label className="check">
              <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
              Don't show the preview again
            </label>
          )}
          {running ? (
            <button type="button" onClick={stop}>
              Stop scan
            </button>
          ) : (
            <button type="button" className="primary" onClick={start} disabled={!preview.data?.can_start}>
              Start scan
            </button>
          )}
        </div>
      </div>
      {progress && (progress.status !== 'idle' || running) && (
        <section className="card" aria-labelledby="progress-heading" aria-live="polite">
          <div className="row between">
            <h2 id="progress-heading">
              {running
                ? 'Scanning…'
                : progress.status === 'done'
                  ? 'Scan finished'
                  : progress.status === 'stopped'
                    ? 'Scan stopped'
                    : progress.status === 'failed'
                      ? 'Scan failed'
                      : 'Scan'}
            </h2>
            <span className="muted">
              {progress.checked} of {plural(progress.total, 'company')}
            </span>
          </div>
          <ProgressBar value={progress.status === 'done' ? 100 : progress.percent} label="Scan progress" />
          <p className="muted">
            {liveLine(progress)}
            {progress.current_company && running ? ` · last read: ${progress.current_company}` : ''}
          </p>
          <div className="row" style={{ gap: 24 }}>
            {progressCounts(progress).map((item) => (
              <span key={item.key}>{item.text}</span>
            ))}
            {(progress.outside_places ?? 0) > 0 && <PlacesLink />}
          </div>
          {progress.status === 'failed' && <Notice kind="error">{progress.message || 'Something went wrong during the scan.'}</Notice>}
        </section>
      )}
      {alerts.length > 0 && (
        <Notice kind="good">New matches for your saved searches: {alerts.map((a) => `${a.name} (${a.new_count})`).join(', ')}.</Notice>
      )}
      {report && !running && <ReportCard report={report} />}
      {preview.error && <Notice kind="error">{preview.error}</Notice>}
      {preview.data && !running && <PreviewCard preview={preview.data} />}
      {!running && <DoctorCard key={doctorKey} />}
    </div>
  );
}
