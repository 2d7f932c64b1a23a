// Packs: ready-made company lists that widen the scan scope. Presets switch on a group in one click;
// each pack can be previewed (coverage change, first companies) before it is activated or paused.

import { useState } from 'react';
import { api } from '../../api/client';
import { Loading, Notice, useLoad, useToast } from '../../components/ui';
import { plural } from '../../lib/format';
import {
  deltaText,
  groupBySection,
  SECTION_LABELS,
  type Pack,
  type PackChange,
  type PackPreview,
  type PacksAnswer,
  type Preset,
} from '../../lib/packs';

const PREVIEW_COMPANIES = 12;

function refusal(answer: PackChange): string {
  if (answer.message) return answer.message;
  if (answer.reason === 'unknown_pack') return 'That pack no longer exists.';
  if (answer.reason === 'unknown_preset') return 'That preset no longer exists.';
  return 'That change was refused.';
}

// The scope after a change, counted with our own plurals rather than the server's sentence.
function coverageText(answer: PackChange): string {
  const coverage = answer.coverage;
  if (!coverage) return '';
  return ` Your scan now covers ${plural(coverage.effective, 'company')} across ${plural(coverage.active_packs, 'active pack')}.`;
}

function Preview({ pack, onClose }: { pack: Pack; onClose: () => void }) {
  const preview = useLoad(() => api.get<PackPreview>(`/api/packs/${encodeURIComponent(pack.key)}/preview`), [pack.key]);
  const data = preview.data;
  const companies = data?.companies ?? [];
  return (
    <div className="stack" role="region" aria-label={`Preview of ${pack.name}`}>
      {preview.error && <Notice kind="error">{preview.error}</Notice>}
      {!data && preview.loading && <Loading what="Loading the preview" />}
      {data && !data.ok && <Notice kind="warn">That pack no longer exists.</Notice>}
      {data?.ok && (
        <>
          <p>
            {pack.active ? 'Pausing' : 'Activating'} changes your scan by <strong>{deltaText(data.coverage_delta ?? 0)}</strong>
            {' · '}
            {plural(data.unique_company_count ?? 0, 'company', 'companies')} only in this pack · {data.overlap_count ?? 0} already in your
            scope
          </p>
          {companies.length > 0 && (
            <ul className="chips" style={{ listStyle: 'none', padding: 0, margin: 0 }} aria-label="First companies">
              {companies.slice(0, PREVIEW_COMPANIES).map((c) => (
                <li key={c.id} className="chip" style={{ paddingRight: 10 }}>
                  {c.favorite ? `★ ${c.name}` : c.name}
                </li>
              ))}
              {companies.length > PREVIEW_COMPANIES && <li className="faint">and {companies.length - PREVIEW_COMPANIES} more</li>}
            </ul>
          )}
        </>
      )}
      <div>
        <button type="button" className="ghost small" onClick={onClose}>
          Close preview
        </button>
      </div>
    </div>
  );
}

function PackRow({ pack, busy, onToggle }: { pack: Pack; busy: boolean; onToggle: (pack: Pack) => void }) {
  const [previewing, setPreviewing] = useState(false);
  return (
    <li className="card" style={{ listStyle: 'none' }}>
      <div className="row between">
        <div className="grow">
          <h3 style={{ margin: 0 }}>{pack.name}</h3>
          <p className="faint" style={{ margin: 0 }}>
            {plural(pack.count, 'company', 'companies')}
            {pack.category ? ` · ${pack.category}` : ''}
            {pack.examples.length > 0 ? ` · e.g. ${pack.examples.join(', ')}` : ''}
          </p>
        </div>
        <div className="row" style={{ flexWrap: 'nowrap' }}>
          <button
            type="button"
            className="ghost small"
            aria-expanded={previewing}
            aria-label={`Preview ${pack.name}`}
            onClick={() => setPreviewing((v) => !v)}
          >
            Preview
          </button>
          {!pack.keyed && (
            <button
              type="button"
              className="small"
              disabled={busy}
              aria-label={`${pack.active ? 'Pause' : 'Activate'} ${pack.name}`}
              onClick={() => onToggle(pack)}
            >
              {pack.active ? 'Pause' : 'Activate'}
            </button>
          )}
        </div>
      </div>
      {pack.description && <p className="muted">{pack.description}</p>}
      {pack.keyed && pack.unlock_message && <Notice>{pack.unlock_message}</Notice>}
      {previewing && <Preview pack={pack} onClose={() => setPreviewing(false)} />}
    </li>
  );
}

export function PacksScreen() {
  const packs = useLoad(() => api.get<PacksAnswer>('/api/packs'));
  const presets = useLoad(() => api.get<{ presets: Preset[] }>('/api/packs/presets'));
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ text: string; good: boolean } | null>(null);
  const toast = useToast();

  const change = async (work: () => Promise<PackChange>, success: (answer: PackChange) => string) => {
    setBusy(true);
    try {
      const answer = await work();
      setMessage(answer.ok ? { text: success(answer), good: true } : { text: refusal(answer), good: false });
      await packs.reload();
    } catch (error) {
      toast.error(error);
    } finally {
      setBusy(false);
    }
  };
  const toggle = (pack: Pack) =>
    change(
      () => api.post<PackChange>(`/api/packs/${encodeURIComponent(pack.key)}/${pack.active ? 'pause' : 'activate'}`),
      (answer) => `${pack.name} is ${pack.active ? 'paused' : 'on'}: ${deltaText(answer.coverage_delta ?? 0)}.${coverageText(answer)}`,
    );
  const applyPreset = (preset: Preset) =>
    change(
      () => api.post<PackChange>('/api/packs/presets/activate', { preset: preset.key }),
      (answer) => `${preset.name} is on: ${deltaText(answer.coverage_delta ?? 0)}.${coverageText(answer)}`,
    );

  const summary = packs.data?.summary;
  const groups = groupBySection(packs.data?.packs ?? []);
  const presetList = presets.data?.presets ?? [];

  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Packs</h1>
          {summary && (
            <p>
              {plural(summary.effective, 'company')} in your scan · {plural(summary.active_packs, 'active pack')}
            </p>
          )}
        </div>
      </div>
      {message && <Notice kind={message.good ? 'good' : 'warn'}>{message.text}</Notice>}
      {presetList.length > 0 && (
        <section className="card" aria-labelledby="presets-heading">
          <h2 id="presets-heading">Quick start</h2>
          <div className="row">
            {presetList.map((preset) => (
              <button
                key={preset.key}
                type="button"
                disabled={busy}
                title={plural(preset.pack_keys.length, 'pack')}
                onClick={() => void applyPreset(preset)}
              >
                {preset.name}
              </button>
            ))}
          </div>
        </section>
      )}
      {presets.error && <Notice kind="error">{presets.error}</Notice>}
      {packs.error && <Notice kind="error">{packs.error}</Notice>}
      {!packs.data && packs.loading && <Loading />}
      {packs.data && groups.length === 0 && <p className="faint">No packs are installed.</p>}
      {groups.map((group) => (
        <section key={group.section} aria-labelledby={`packs-${group.section}`}>
          <h2 id={`packs-${group.section}`}>{SECTION_LABELS[group.section]}</h2>
          <ul className="stack" style={{ padding: 0, margin: 0 }}>
            {group.packs.map((pack) => (
              <PackRow key={pack.key} pack={pack} busy={busy} onToggle={(p) => void toggle(p)} />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
