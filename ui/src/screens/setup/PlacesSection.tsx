// Where the user wants to work: the work mode, the places, and what makes a posting eligible.

import { useState } from 'react';
import { api } from '../../api/client';
import type { LocationSetting, RunReport } from '../../api/types';
import { Loading, Notice, useLoad, useToast, useUnsavedGuard } from '../../components/ui';
import { splitPlaces } from '../../lib/format';
import { placesSavedMessage, titleMatchesOf } from '../../lib/scan';
import { hasChanges } from '../../lib/unsaved';

const MODES: { value: string; label: string; help: string }[] = [
  { value: 'both', label: 'Remote and on-site', help: 'Remote roles, and on-site roles in your places.' },
  { value: 'remote', label: 'Remote only', help: 'Only roles you can do from home.' },
  { value: 'specific', label: 'On-site in my places', help: 'Only on-site roles in the places you list; remote roles are left out.' },
];

function explanation(location: LocationSetting): string[] {
  const lines: string[] = [];
  const places = location.cities.length ? location.cities.join(', ') : null;
  if (location.mode === 'remote') {
    lines.push('A posting is eligible when it is remote and its remote scope includes you.');
  } else if (location.mode === 'specific') {
    lines.push(places ? `A posting is eligible when it is on site in ${places}.` : 'Add at least one place: on-site search needs a city.');
    lines.push('Remote postings are left out.');
  } else {
    lines.push(
      places
        ? `A posting is eligible when it is on site in ${places}, or remote.`
        : 'Without places, every on-site and remote posting is eligible.',
    );
  }
  if (places && location.include_metro) lines.push('A place that names a metro area also covers the cities around it.');
  if (places && location.mode !== 'specific') {
    lines.push(
      location.include_unscoped_remote
        ? 'Remote postings that name no region count as eligible.'
        : 'Remote postings that name no region are marked "Location unclear" for you to check.',
    );
  }
  lines.push('A posting whose location cannot be read goes to the "Location unclear" lane of Results instead of being dropped.');
  return lines;
}

interface LocationProfile {
  id: number;
  name: string;
  location: LocationSetting;
  is_active: boolean;
}

// Named sets of places to switch between; using one makes it the live setting.
function Profiles({ current, onUsed }: { current: LocationSetting; onUsed: () => void }) {
  const profiles = useLoad(() => api.get<{ searches: LocationProfile[] }>('/api/searches'));
  const [name, setName] = useState('');
  const toast = useToast();
  const list = profiles.data?.searches ?? [];
  const save = async () => {
    try {
      const answer = await api.post<{ ok: boolean }>('/api/searches', { name, location: current });
      if (!answer.ok) toast.error('A saved set of places needs a name.');
      setName('');
      await profiles.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  const use = async (profile: LocationProfile) => {
    try {
      await api.post(`/api/searches/${profile.id}/activate`);
      toast.info(`Now searching with “${profile.name}”.`);
      await profiles.reload();
      onUsed();
    } catch (error) {
      toast.error(error);
    }
  };
  const remove = async (profile: LocationProfile) => {
    try {
      await api.del(`/api/searches/${profile.id}`);
      await profiles.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <div className="stack">
      {list.length > 0 && (
        <ul className="chips" style={{ listStyle: 'none', padding: 0, margin: 0 }} aria-label="Saved sets of places">
          {list.map((p) => (
            <li key={p.id} className={`chip${p.is_active ? ' must' : ''}`}>
              <span title={p.location.cities.join(', ') || 'anywhere'}>{p.name}</span>
              {!p.is_active && (
                <button type="button" aria-label={`Use ${p.name}`} onClick={() => use(p)}>
                  Use
                </button>
              )}
              <button type="button" aria-label={`Delete ${p.name}`} onClick={() => remove(p)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <form
        className="row"
        style={{ alignItems: 'flex-end' }}
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className="field">
          Save these places as
          <input value={name} onChange={(e) => setName(e.target.value)} placeholder="e.g. Home city" />
        </label>
        <button type="submit" disabled={!name.trim()}>
          Save set
        </button>
      </form>
    </div>
  );
}

export function PlacesSection({ profiles = false }: { profiles?: boolean }) {
  const settings = useLoad(() => api.get<{ location: LocationSetting }>('/api/settings'));
  const [draft, setDraft] = useState<LocationSetting | null>(null);
  const [placesText, setPlacesText] = useState('');
  // What the server holds: the stored setting, or what was just saved while it is read back.
  const [saved, setSaved] = useState<LocationSetting | null>(null);
  const [saving, setSaving] = useState(false);
  const toast = useToast();

  // Each setting read from the server replaces the form, during render so the old values never show.
  const [loaded, setLoaded] = useState<typeof settings.data>(null);
  if (loaded !== settings.data) {
    setLoaded(settings.data);
    if (settings.data?.location) {
      const location = settings.data.location;
      const text = location.cities.join('\n');
      setDraft(location);
      // Read back through the same splitting as the typed text, so an untouched form is never "changed".
      setSaved({ ...location, cities: splitPlaces(text) });
      setPlacesText(text);
    }
  }

  const current = draft ? { ...draft, cities: splitPlaces(placesText) } : null;
  const unsaved = hasChanges(saved, current);
  useUnsavedGuard('places', unsaved, 'Your places are not saved yet. Leave without saving them?');

  if (settings.error) return <Notice kind="error">{settings.error}</Notice>;
  if (!draft || !current) return <Loading what="Loading your places" />;
  const save = async () => {
    setSaving(true);
    try {
      await api.post('/api/settings/location', current);
      setSaved(current);
      // What the last scan left out for its place is only brought back by a new scan.
      const last = await api.get<{ ok: boolean; run?: RunReport }>('/api/scan/report/latest').catch(() => null);
      toast.info(placesSavedMessage(last?.ok && last.run ? titleMatchesOf(last.run.report) : null));
      await settings.reload();
    } catch (error) {
      toast.error(error);
    } finally {
      setSaving(false);
    }
  };
  return (
    <section className="card" aria-labelledby="places-heading" id="places">
      <h2 id="places-heading">Places and work mode</h2>
      <fieldset className="stack" style={{ border: 'none', padding: 0, margin: 0 }}>
        <legend className="faint">Work mode</legend>
        {MODES.map((mode) => (
          <label key={mode.value} className="check">
            <input
              type="radio"
              name="work-mode"
              value={mode.value}
              checked={draft.mode === mode.value}
              onChange={() => setDraft({ ...draft, mode: mode.value })}
            />
            <span>
              {mode.label} <span className="faint">— {mode.help}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <label className="field">
        Places (one per line: a city, "City, ST", a state or a country)
        <textarea
          id="location"
          value={placesText}
          onChange={(e) => setPlacesText(e.target.value)}
          placeholder={'London\nAustin, TX'}
          rows={3}
        />
      </label>
      <div className="row">
        <label className="check">
          <input type="checkbox" checked={draft.include_metro} onChange={(e) => setDraft({ ...draft, include_metro: e.target.checked })} />
          Include the metro area around each place
        </label>
        <label className="check">
          <input
            type="checkbox"
            checked={draft.include_unscoped_remote}
            onChange={(e) => setDraft({ ...draft, include_unscoped_remote: e.target.checked })}
          />
          Count remote postings with no stated region
        </label>
      </div>
      <div className="notice info">
        <strong>Which postings count</strong>
        <ul style={{ margin: '6px 0 0', paddingLeft: 18 }}>
          {explanation(current).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </div>
      <div className="row">
        <button type="button" className="primary" onClick={save} disabled={saving}>
          {saving ? 'Saving…' : 'Save places'}
        </button>
        {unsaved && !saving && <span className="faint">Not saved yet</span>}
      </div>
      {profiles && <Profiles current={current} onUsed={() => void settings.reload()} />}
    </section>
  );
}
