import { useEffect, useState } from 'react';
import { api } from './api/client';
import { probeCapabilities, type Capabilities } from './api/capabilities';
import type { CompaniesAnswer, KeywordsAnswer } from './api/types';
import { Loading, Notice } from './components/ui';
import { go, parseHash, type ScreenName } from './lib/routes';
import { confirmDiscard, unsavedChanges } from './lib/unsaved';
import { SetupScreen } from './screens/setup/SetupScreen';
import { CompaniesScreen } from './screens/companies/CompaniesScreen';
import { PacksScreen } from './screens/packs/PacksScreen';
import { ScanScreen } from './screens/scan/ScanScreen';
import { ResultsScreen } from './screens/results/ResultsScreen';
import { ReviewScreen } from './screens/review/ReviewScreen';
import { TrackerScreen } from './screens/tracker/TrackerScreen';
import { ScheduleScreen } from './screens/schedule/ScheduleScreen';

const LABELS: Record<ScreenName, string> = {
  setup: 'Your search',
  companies: 'Companies',
  packs: 'Packs',
  scan: 'Scan',
  results: 'Results',
  review: 'Review',
  tracker: 'Tracker',
  schedule: 'Schedule',
};

function available(screen: ScreenName, caps: Capabilities): boolean {
  switch (screen) {
    case 'packs':
      return caps.packs;
    case 'scan':
      return caps.scan;
    case 'results':
      return caps.results;
    case 'review':
      return caps.review && caps.results;
    case 'tracker':
      return caps.tracker;
    case 'schedule':
      return caps.schedule;
    default:
      return true;
  }
}

// The screen named by the address. Moving to another screen while a form holds unsaved edits
// asks first; a "no" puts the previous address back without adding a history entry.
function useHash() {
  const [hash, setHash] = useState(window.location.hash);
  useEffect(() => {
    const onChange = (event: HashChangeEvent) => {
      const before = parseHash(new URL(event.oldURL).hash).name;
      if (before !== parseHash(window.location.hash).name && !confirmDiscard()) {
        window.history.replaceState(window.history.state, '', event.oldURL);
        return;
      }
      setHash(window.location.hash);
    };
    const onUnload = (event: BeforeUnloadEvent) => {
      if (unsavedChanges.question() === null) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('hashchange', onChange);
    window.addEventListener('beforeunload', onUnload);
    return () => {
      window.removeEventListener('hashchange', onChange);
      window.removeEventListener('beforeunload', onUnload);
    };
  }, []);
  return parseHash(hash);
}

// A first visit lands on the search set-up until titles and companies exist.
async function landing(caps: Capabilities): Promise<ScreenName> {
  try {
    const [keywords, companies] = await Promise.all([api.get<KeywordsAnswer>('/api/keywords'), api.get<CompaniesAnswer>('/api/companies')]);
    if (keywords.title.length === 0 || companies.count === 0) return 'setup';
  } catch {
    return 'setup';
  }
  if (caps.results) return 'results';
  return caps.scan ? 'scan' : 'companies';
}

export function App() {
  const [caps, setCaps] = useState<Capabilities | null>(null);
  const [failed, setFailed] = useState(false);
  const { screen, name, section } = useHash();

  useEffect(() => {
    probeCapabilities()
      .then(setCaps)
      .catch(() => setFailed(true));
  }, []);

  // The bare address (first start, or the not-found page's link) opens the landing screen.
  useEffect(() => {
    if (!caps || name) return;
    let live = true;
    void landing(caps).then((target) => {
      if (live && !parseHash(window.location.hash).name) go(target);
    });
    return () => {
      live = false;
    };
  }, [caps, name]);

  if (failed) {
    return (
      <div className="screen">
        <Notice kind="error">Huntloom's local server is not answering. Close this window and start Huntloom again.</Notice>
      </div>
    );
  }
  if (!caps) {
    return (
      <div className="screen">
        <Loading what="Starting Huntloom" />
      </div>
    );
  }
  const current = screen && available(screen, caps) ? screen : null;
  const screens = (Object.keys(LABELS) as ScreenName[]).filter((name) => available(name, caps));

  return (
    <div className="app">
      <nav className="nav" aria-label="Main">
        <div className="brand" aria-label="Huntloom">
          H<span>u</span>ntloom
        </div>
        {screens.map((name) => (
          <a key={name} href={`#/${name}`} aria-current={current === name ? 'page' : undefined}>
            {LABELS[name]}
          </a>
        ))}
        <div className="spacer" />
        <div className="foot">Everything stays on this computer.</div>
      </nav>
      <main className="main" id="main">
        {current === 'setup' && <SetupScreen caps={caps} section={section} />}
        {current === 'companies' && <CompaniesScreen />}
        {current === 'packs' && <PacksScreen />}
        {current === 'scan' && <ScanScreen caps={caps} />}
        {current === 'results' && <ResultsScreen caps={caps} />}
        {current === 'review' && <ReviewScreen />}
        {current === 'tracker' && <TrackerScreen />}
        {current === 'schedule' && <ScheduleScreen caps={caps} />}
        {!current && screen && (
          <div className="screen">
            <Notice>This part of Huntloom is not available in this version yet.</Notice>
          </div>
        )}
        {!screen && name && (
          <div className="screen">
            <h1>Page not found</h1>
            <p className="muted">Huntloom has no page at “{name}”. The link may be old or mistyped.</p>
            <p>
              <a href="#/">Go to the start page</a>
            </p>
          </div>
        )}
        {!name && <Loading />}
      </main>
    </div>
  );
}
