// Adding companies: by name, by pasted careers addresses, or from a CSV file.

import { useState, type ChangeEvent } from 'react';
import { api } from '../../api/client';
import { useToast } from '../../components/ui';
import { plural } from '../../lib/format';

type Mode = 'names' | 'urls' | 'csv';

interface ImportAnswer {
  added: number;
  skipped_duplicates: number;
  rows_with_warnings: number;
}

export function AddCompanies({ onAdded }: { onAdded: () => void }) {
  const [mode, setMode] = useState<Mode>('names');
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [fileName, setFileName] = useState('');
  const toast = useToast();

  const submit = async () => {
    setBusy(true);
    try {
      if (mode === 'names') {
        const answer = await api.post<{ added: number }>('/api/companies', { names: text });
        toast.info(answer.added ? `Added ${plural(answer.added, 'company', 'companies')}.` : 'Those companies are already on your list.');
      } else {
        const answer = await api.post<ImportAnswer>('/api/companies/import', mode === 'urls' ? { urls: text } : { csv: text });
        const parts = [`Added ${plural(answer.added, 'company', 'companies')}`];
        if (answer.skipped_duplicates) parts.push(`${answer.skipped_duplicates} already on your list`);
        if (answer.rows_with_warnings) parts.push(`${plural(answer.rows_with_warnings, 'row')} skipped without a usable name`);
        toast.info(parts.join(', ') + '.');
      }
      setText('');
      setFileName('');
      onAdded();
    } catch (error) {
      toast.error(error);
    } finally {
      setBusy(false);
    }
  };

  const readFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    if (file.size > 5_000_000) {
      toast.error('That file is larger than 5 MB; split it into smaller files.');
      return;
    }
    setText(await file.text());
    setFileName(file.name);
  };

  const labels: Record<Mode, string> = { names: 'By name', urls: 'Paste addresses', csv: 'Import CSV' };
  return (
    <div className="stack">
      <div className="tabs" role="group" aria-label="How to add companies">
        {(Object.keys(labels) as Mode[]).map((key) => (
          <button key={key} type="button" aria-pressed={mode === key} onClick={() => { setMode(key); setText(''); setFileName(''); }}>
            {labels[key]}
          </button>
        ))}
      </div>
      {mode === 'names' && (
        <label className="field">
          Company names, one per line (Huntloom finds their careers pages when it scans)
          <textarea id="company-names" value={text} onChange={(e) => setText(e.target.value)} rows={3} placeholder={'Acme Robotics\nNorthwind'} />
        </label>
      )}
      {mode === 'urls' && (
        <label className="field">
          Careers page or job-board addresses, one per line
          <textarea id="company-urls" value={text} onChange={(e) => setText(e.target.value)} rows={3} placeholder={'https://boards.greenhouse.io/acme\nhttps://jobs.lever.co/northwind'} />
        </label>
      )}
      {mode === 'csv' && (
        <div className="stack">
          <label className="field">
            A CSV file with the columns career_url, name and ats_source (a header row is optional)
            <input type="file" accept=".csv,text/csv" onChange={readFile} />
          </label>
          {fileName && <p className="faint">Ready to import {fileName}.</p>}
        </div>
      )}
      <div className="row">
        <button type="button" className="primary" onClick={submit} disabled={busy || !text.trim()}>
          {busy ? 'Adding…' : mode === 'csv' ? 'Import' : 'Add companies'}
        </button>
      </div>
    </div>
  );
}
