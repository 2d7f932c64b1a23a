// Target titles and skills: role templates, the keyword lists with must-have marks, and the
// experience level.

import { useMemo, useState, type FormEvent } from 'react';
import { api } from '../../api/client';
import type { Keyword, KeywordsAnswer, Role, TemplatesAnswer } from '../../api/types';
import { Loading, Notice, useLoad, useToast } from '../../components/ui';
import { LEVEL_LABELS, plural } from '../../lib/format';

function KeywordChips({ items, onToggle, onRemove }: { items: Keyword[]; onToggle: (k: Keyword) => void; onRemove: (k: Keyword) => void }) {
  if (items.length === 0) return <p className="faint">None yet.</p>;
  return (
    <ul className="chips" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
      {items.map((k) => {
        const must = Boolean(k.is_must_have);
        const off = k.in_scope === false;
        return (
          <li
            key={k.id}
            className={`chip${must ? ' must' : ''}${off ? ' off' : ''}`}
            title={off ? 'Outside your experience level: scans skip it' : undefined}
          >
            <span>{k.text}</span>
            <button
              type="button"
              aria-pressed={must}
              aria-label={`${must ? 'Unmark' : 'Mark'} ${k.text} as must-have`}
              onClick={() => onToggle(k)}
            >
              {must ? '★' : '☆'}
            </button>
            <button type="button" aria-label={`Remove ${k.text}`} onClick={() => onRemove(k)}>
              ×
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function AddKeyword({ kind, id, label, onAdded }: { kind: 'title' | 'description'; id: string; label: string; onAdded: () => void }) {
  const [text, setText] = useState('');
  const toast = useToast();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const parts = text
      .split(',')
      .map((part) => part.trim())
      .filter(Boolean);
    if (parts.length === 0) return;
    try {
      for (const part of parts) await api.post('/api/keywords', { text: part, kind });
      setText('');
      onAdded();
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <form className="row" onSubmit={submit}>
      <label className="field grow">
        {label}
        <input
          id={id}
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder={kind === 'title' ? 'e.g. Account Executive' : 'e.g. Salesforce'}
        />
      </label>
      <button type="submit" style={{ alignSelf: 'flex-end' }} disabled={!text.trim()}>
        Add
      </button>
    </form>
  );
}

function RolePicker({ onAdded }: { onAdded: () => void }) {
  const templates = useLoad(() => api.get<TemplatesAnswer>('/api/roles/templates'));
  const [category, setCategory] = useState('');
  const [role, setRole] = useState('');
  const toast = useToast();
  const categories = useMemo(() => templates.data?.categories ?? [], [templates.data]);
  const roles = useMemo(() => categories.find((c) => c.category === category)?.roles ?? [], [categories, category]);
  if (templates.loading && !templates.data) return <Loading what="Loading the role library" />;
  if (categories.length === 0) return null;
  const add = async () => {
    const template = roles.find((r) => r.name === role);
    if (!template) return;
    try {
      await api.post('/api/roles', { name: template.name, category, soc_code: template.soc_code ?? null, load_keywords: true });
      toast.info(`Added ${template.name} with its suggested titles and skills.`);
      setRole('');
      onAdded();
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <div className="row" style={{ alignItems: 'flex-end' }}>
      <label className="field">
        Role family
        <select
          value={category}
          onChange={(e) => {
            setCategory(e.target.value);
            setRole('');
          }}
        >
          <option value="">Choose a family…</option>
          {categories.map((c) => (
            <option key={c.category} value={c.category}>
              {c.category}
            </option>
          ))}
        </select>
      </label>
      <label className="field grow">
        Role
        <select value={role} onChange={(e) => setRole(e.target.value)} disabled={!category}>
          <option value="">Choose a role…</option>
          {roles.map((r) => (
            <option key={r.name} value={r.name}>
              {r.name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" onClick={add} disabled={!role}>
        Add role
      </button>
    </div>
  );
}

function RoleImport({ onDone }: { onDone: () => void }) {
  const [text, setText] = useState('');
  const toast = useToast();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    try {
      const answer = await api.post<{ ok: boolean; count: number; message: string }>('/api/roles/import', { text, format: 'text' });
      if (answer.ok) {
        toast.info(answer.count > 0 ? `Added ${plural(answer.count, 'role')}.` : 'Those roles are already in your list.');
        setText('');
        onDone();
      } else {
        toast.error(answer.message);
      }
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <details>
      <summary className="muted">Paste a list of roles</summary>
      <form className="stack" onSubmit={submit} style={{ marginTop: 8 }}>
        <label className="field">
          One role per line; optionally "Role: title, title | skill, skill"
          <textarea
            value={text}
            onChange={(e) => setText(e.target.value)}
            rows={3}
            placeholder={'Registered Nurse\nData Analyst: Data Analyst, BI Analyst | SQL, Tableau'}
          />
        </label>
        <div className="row">
          <button type="submit" disabled={!text.trim()}>
            Import roles
          </button>
        </div>
      </form>
    </details>
  );
}

export function KeywordsSection({ onChange }: { onChange?: () => void }) {
  const keywords = useLoad(() => api.get<KeywordsAnswer>('/api/keywords'));
  const roles = useLoad(() => api.get<{ roles: Role[] }>('/api/roles'));
  const toast = useToast();
  const refresh = () => {
    void keywords.reload();
    void roles.reload();
    onChange?.();
  };
  const act = async (work: () => Promise<unknown>) => {
    try {
      await work();
      refresh();
    } catch (error) {
      toast.error(error);
    }
  };
  const data = keywords.data;
  return (
    <section className="card" aria-labelledby="titles-heading" id="titles">
      <div className="row between">
        <h2 id="titles-heading">Job titles and skills</h2>
        {data && (
          <label className="field">
            Experience level
            <select
              value={data.experience_level}
              onChange={(e) => act(() => api.post('/api/keywords/experience-level', { level: e.target.value }))}
            >
              {Object.entries(LEVEL_LABELS).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <p className="muted">
        A posting matches when its title contains one of your job titles. Skills raise its score. Mark a keyword with ★ when a match must
        have it.
      </p>
      {keywords.error && <Notice kind="error">{keywords.error}</Notice>}
      <RolePicker onAdded={refresh} />
      <RoleImport onDone={refresh} />
      {roles.data && roles.data.roles.length > 0 && (
        <div className="row">
          <span className="faint">Your roles:</span>
          {roles.data.roles.map((r) => (
            <span key={r.id} className="chip">
              {r.name}
              <button
                type="button"
                aria-label={`Remove role ${r.name} and its keywords`}
                onClick={() => act(() => api.del(`/api/roles/${r.id}`))}
              >
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      {data && (
        <div className="grid2">
          <div className="stack">
            <h3>Job titles ({data.title.length})</h3>
            <KeywordChips
              items={data.title}
              onToggle={(k) => act(() => api.patch(`/api/keywords/${k.id}`, { is_must_have: !k.is_must_have }))}
              onRemove={(k) => act(() => api.del(`/api/keywords/${k.id}`))}
            />
            <AddKeyword kind="title" id="job-title-input" label="Add job titles (commas separate several)" onAdded={refresh} />
          </div>
          <div className="stack">
            <h3>Skills and keywords ({data.description.length})</h3>
            <KeywordChips
              items={data.description}
              onToggle={(k) => act(() => api.patch(`/api/keywords/${k.id}`, { is_must_have: !k.is_must_have }))}
              onRemove={(k) => act(() => api.del(`/api/keywords/${k.id}`))}
            />
            <AddKeyword kind="description" id="skill-input" label="Add skills (commas separate several)" onAdded={refresh} />
          </div>
        </div>
      )}
    </section>
  );
}
