// Named filter sets: apply one, save the current filters under a name, delete one.

import { useState } from 'react';
import { api } from '../../api/client';
import type { FilterSearch, FilterSet } from '../../api/types';
import { useLoad, useToast } from '../../components/ui';

export function SavedSearches({ current, onApply }: { current: FilterSet; onApply: (filters: FilterSet) => void }) {
  const searches = useLoad(() => api.get<{ searches: FilterSearch[] }>('/api/searches/filters'));
  const [name, setName] = useState('');
  const [chosen, setChosen] = useState('');
  const toast = useToast();
  const list = searches.data?.searches ?? [];

  const save = async () => {
    try {
      const answer = await api.post<{ ok: boolean; reason?: string }>('/api/searches/filters', { name, filters: current });
      if (!answer.ok) {
        toast.error('A saved search needs a name.');
        return;
      }
      toast.info(`Saved the filters as “${name.trim()}”.`);
      setName('');
      await searches.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  const apply = (id: string) => {
    setChosen(id);
    const found = list.find((s) => String(s.id) === id);
    if (found) onApply(found.filters);
  };
  const remove = async () => {
    try {
      await api.del(`/api/searches/filters/${chosen}`);
      setChosen('');
      await searches.reload();
    } catch (error) {
      toast.error(error);
    }
  };
  return (
    <div className="row" style={{ alignItems: 'flex-end' }}>
      <label className="field">
        Saved searches
        <select value={chosen} onChange={(e) => apply(e.target.value)}>
          <option value="">{list.length ? 'Choose…' : 'None saved yet'}</option>
          {list.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </label>
      {chosen && (
        <button type="button" className="ghost small" onClick={remove}>
          Delete
        </button>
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
          Save these filters as
          <input value={name} maxLength={60} onChange={(e) => setName(e.target.value)} placeholder="Name" />
        </label>
        <button type="submit" disabled={!name.trim()}>
          Save
        </button>
      </form>
    </div>
  );
}
