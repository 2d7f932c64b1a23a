// The user's companies: list with source, status and scope; rename, favourites, collections and
// include/exclude overrides, one at a time or for a selection.

import { useMemo, useState } from 'react';
import { api } from '../../api/client';
import type { Collection, CompaniesAnswer, Company } from '../../api/types';
import { Favicon, Loading, Notice, useLoad, useToast } from '../../components/ui';
import { companiesInView, companyStatus, type CompanyView } from '../../lib/companies';
import { plural, relativeTime } from '../../lib/format';
import { AddCompanies } from './AddCompanies';
import { CatalogSearch, stateLabel } from './CatalogSearch';

function RenameCell({ company, onDone }: { company: Company; onDone: () => void }) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(company.name);
  const toast = useToast();
  if (!editing) {
    return (
      <span className="row" style={{ flexWrap: 'nowrap' }}>
        <Favicon url={company.career_url} />
        <span>{company.name}</span>
        <button type="button" className="ghost small" aria-label={`Rename ${company.name}`} onClick={() => setEditing(true)}>
          Rename
        </button>
      </span>
    );
  }
  const save = async () => {
    try {
      const answer = await api.patch<{ ok: boolean }>(`/api/companies/${company.id}`, { name });
      if (!answer.ok) toast.error('A company needs a name.');
      else {
        setEditing(false);
        onDone();
      }
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <form
      className="row"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <label className="sr-only" htmlFor={`rename-${company.id}`}>
        New name for {company.name}
      </label>
      <input id={`rename-${company.id}`} value={name} onChange={(e) => setName(e.target.value)} autoFocus />
      <button type="submit" className="small">
        Save
      </button>
      <button
        type="button"
        className="ghost small"
        onClick={() => {
          setEditing(false);
          setName(company.name);
        }}
      >
        Cancel
      </button>
    </form>
  );
}

function Collections({ selected, onDone }: { selected: number[]; onDone: () => void }) {
  const collections = useLoad(() => api.get<{ collections: Collection[] }>('/api/companies/collections'));
  const [name, setName] = useState('');
  const [target, setTarget] = useState('');
  const toast = useToast();
  const create = async () => {
    try {
      const answer = await api.post<{ ok: boolean }>('/api/companies/collections', { name });
      if (!answer.ok) toast.error('A collection needs a name.');
      setName('');
      await collections.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  const addSelected = async () => {
    try {
      await api.post(`/api/companies/collections/${target}/companies`, { company_ids: selected });
      toast.info(`Added ${plural(selected.length, 'company', 'companies')} to the collection.`);
      await collections.reload();
      onDone();
    } catch (error) {
      toast.error(error);
    }
  };
  const list = collections.data?.collections ?? [];
  return (
    <section className="card" aria-labelledby="collections-heading">
      <h2 id="collections-heading">Collections</h2>
      {list.length === 0 ? (
        <p className="faint">Group companies into your own lists.</p>
      ) : (
        <ul className="chips" style={{ listStyle: 'none', padding: 0, margin: 0 }}>
          {list.map((c) => (
            <li key={c.id} className="chip" style={{ paddingRight: 10 }}>
              {c.name} <span className="faint">{c.company_count}</span>
            </li>
          ))}
        </ul>
      )}
      <form
        className="row"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <label className="field grow">
          New collection
          <input value={name} onChange={(e) => setName(e.target.value)} placeholder="e.g. Dream employers" />
        </label>
        <button type="submit" style={{ alignSelf: 'flex-end' }} disabled={!name.trim()}>
          Create
        </button>
      </form>
      {list.length > 0 && (
        <div className="row" style={{ alignItems: 'flex-end' }}>
          <label className="field grow">
            Add the selected companies to
            <select value={target} onChange={(e) => setTarget(e.target.value)}>
              <option value="">Choose a collection…</option>
              {list.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <button type="button" onClick={addSelected} disabled={!target || selected.length === 0}>
            Add {selected.length || ''}
          </button>
        </div>
      )}
    </section>
  );
}

export function CompaniesScreen() {
  const companies = useLoad(() => api.get<CompaniesAnswer>('/api/companies'));
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<number[]>([]);
  const toast = useToast();

  const [view, setView] = useState<CompanyView>('scan');
  const all = useMemo(() => companies.data?.companies ?? [], [companies.data]);
  const visible = useMemo(() => companiesInView(all, view, filter), [all, view, filter]);
  const inScan = useMemo(() => all.filter((c) => c.searched).length, [all]);

  const act = async (work: () => Promise<{ ok?: boolean; reason?: string } | unknown>) => {
    try {
      const answer = (await work()) as { ok?: boolean; reason?: string } | undefined;
      if (answer && answer.ok === false) {
        toast.error(
          answer.reason === 'recheck_running' ? 'A source check is running; try again when it ends.' : 'That change was refused.',
        );
      }
      await companies.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  const bulk = (action: string) => act(() => api.post('/api/companies/bulk', { company_ids: selected, action }));
  const remove = (company: Company) => {
    if (!window.confirm(`Remove ${company.name} and its matches?`)) return;
    void act(() => api.del(`/api/companies/${company.id}`));
  };
  const toggle = (id: number) => setSelected((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  const summary = companies.data?.summary;

  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Companies</h1>
          {summary && (
            <p>
              {plural(summary.effective, 'company')} in your scan · {summary.total_catalog} known ·{' '}
              {plural(summary.active_packs, 'active pack')}
              {summary.excluded > 0 && ` · ${summary.excluded} excluded`}
              {summary.source_issues > 0 && ` · ${plural(summary.source_issues, 'source')} to review`}
            </p>
          )}
        </div>
      </div>
      <div className="grid2">
        <section className="card" aria-labelledby="add-heading">
          <h2 id="add-heading">Add companies</h2>
          <AddCompanies onAdded={() => void companies.reload()} />
        </section>
        <section className="card" aria-labelledby="catalog-heading">
          <h2 id="catalog-heading">Catalog</h2>
          <CatalogSearch onChanged={() => void companies.reload()} />
        </section>
      </div>
      <section className="card" aria-labelledby="list-heading">
        <div className="row between">
          <h2 id="list-heading">Your list</h2>
          <div className="row" role="group" aria-label="Which companies to list">
            <button type="button" className="small" aria-pressed={view === 'scan'} onClick={() => setView('scan')}>
              In your scan ({inScan})
            </button>
            <button type="button" className="small" aria-pressed={view === 'all'} onClick={() => setView('all')}>
              All known ({all.length})
            </button>
          </div>
          <label className="field">
            <span className="sr-only">Filter your companies</span>
            <input type="search" placeholder="Filter by name" value={filter} onChange={(e) => setFilter(e.target.value)} />
          </label>
        </div>
        {selected.length > 0 && (
          <div className="row" role="group" aria-label="Actions for the selected companies">
            <span className="muted">{selected.length} selected</span>
            <button type="button" className="small" onClick={() => bulk('include')}>
              Include
            </button>
            <button type="button" className="small" onClick={() => bulk('exclude')}>
              Exclude
            </button>
            <button type="button" className="small" onClick={() => bulk('inherit')}>
              Follow packs
            </button>
            <button type="button" className="small" onClick={() => bulk('favorite')}>
              Favourite
            </button>
            <button type="button" className="small" onClick={() => bulk('unfavorite')}>
              Unfavourite
            </button>
            <button type="button" className="ghost small" onClick={() => setSelected([])}>
              Clear selection
            </button>
          </div>
        )}
        {companies.error && <Notice kind="error">{companies.error}</Notice>}
        {!companies.data && companies.loading && <Loading />}
        {companies.data && visible.length === 0 && (
          <p className="faint">
            {filter.trim()
              ? 'No company matches this filter.'
              : view === 'scan' && all.length > 0
                ? 'No company is in your scan yet. Add some above, or turn on a pack.'
                : 'No companies yet. Add some above.'}
          </p>
        )}
        {visible.length > 0 && (
          <div className="table-wrap">
            <table>
              <thead>
                <tr>
                  <th>
                    <span className="sr-only">Select</span>
                  </th>
                  <th>Company</th>
                  <th>Source</th>
                  <th>Careers page</th>
                  <th>Scope</th>
                  <th>Matches</th>
                  <th>
                    <span className="sr-only">Actions</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {visible.map((c) => (
                  <tr key={c.id} className={selected.includes(c.id) ? 'selected' : undefined}>
                    <td>
                      <input
                        type="checkbox"
                        aria-label={`Select ${c.name}`}
                        checked={selected.includes(c.id)}
                        onChange={() => toggle(c.id)}
                      />
                    </td>
                    <td>
                      <RenameCell company={c} onDone={() => void companies.reload()} />
                    </td>
                    <td className="muted">
                      {c.source_label}
                      {c.ats_source ? ` · ${c.ats_source}` : ''}
                    </td>
                    <td className="muted" title={c.career_url ?? undefined}>
                      {companyStatus(c)}
                      {c.last_checked ? ` · ${relativeTime(c.last_checked)}` : ''}
                    </td>
                    <td>
                      <label className="sr-only" htmlFor={`scope-${c.id}`}>
                        Scan scope for {c.name}
                      </label>
                      <select
                        id={`scope-${c.id}`}
                        value={
                          c.effective_state === 'excluded'
                            ? 'exclude'
                            : c.effective_state === 'included_individually'
                              ? 'include'
                              : 'inherit'
                        }
                        onChange={(e) => act(() => api.post(`/api/companies/${c.id}/search-state`, { state: e.target.value }))}
                      >
                        <option value="include">Always scan</option>
                        <option value="exclude">Never scan</option>
                        <option value="inherit">Follow packs</option>
                      </select>
                      <div className="faint">{stateLabel(c.effective_state)}</div>
                    </td>
                    <td>{c.recent_match_count ?? 0}</td>
                    <td>
                      <div className="row" style={{ flexWrap: 'nowrap' }}>
                        <button
                          type="button"
                          className="ghost small"
                          aria-pressed={c.favorite}
                          aria-label={c.favorite ? `Unfavourite ${c.name}` : `Favourite ${c.name}`}
                          onClick={() => act(() => api.post(`/api/companies/${c.id}/favorite`, { favorite: !c.favorite }))}
                        >
                          {c.favorite ? '★' : '☆'}
                        </button>
                        <button type="button" className="ghost small danger" aria-label={`Remove ${c.name}`} onClick={() => remove(c)}>
                          Remove
                        </button>
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>
      <Collections selected={selected} onDone={() => setSelected([])} />
    </div>
  );
}
