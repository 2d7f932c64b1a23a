// Adding companies: by name, by pasted careers addresses, or from a CSV file. Pasted lines are
// sorted first: names and addresses go to the server, anything else is shown back to the user.

import { useState, type ChangeEvent } from 'react';
import { api } from '../../api/client';
import { Notice, useToast } from '../../components/ui';
import { plural } from '../../lib/format';
import { sortPastedLines, type PasteMode } from '../../lib/paste';

type Mode = 'names' | 'urls' | 'csv';

interface ImportAnswer {
  added: number;
  skipped_duplicates: number;
  rows_with_warnings: number;
}

// One sentence for what the server did with the lines it was sent.
function addedText(added: number, alreadyListed: number, unnamed: number): string {
  const parts = [added ? `Added ${plural(added, 'company')}` : 'No new companies added'];
  if (alreadyListed) parts.push(`${alreadyListed} already on your list`);
  if (unnamed) parts.push(`${plural(unnamed, 'address', 'addresses')} skipped without a usable name`);
  return `${parts.join(', ')}.`;
}

export function AddCompanies({ onAdded }: { onAdded: () => void }) {
  const [mode, setMode] = useState<Mode>('names');
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [fileName, setFileName] = useState('');
  // Pasted lines that were neither a company name nor an address; they stay in the box to fix.
  const [rejected, setRejected] = useState<{ line: string; why: string }[]>([]);
  const toast = useToast();

  const addPasted = async (pasteMode: PasteMode) => {
    const sorted = sortPastedLines(text, pasteMode);
    let added = 0;
    let alreadyListed = 0;
    let unnamed = 0;
    if (sorted.names.length > 0) {
      const answer = await api.post<{ added: number }>('/api/companies', { names: sorted.names.join('\n') });
      added += answer.added;
      alreadyListed += Math.max(sorted.names.length - answer.added, 0);
    }
    if (sorted.addresses.length > 0) {
      const answer = await api.post<ImportAnswer>('/api/companies/import', { urls: sorted.addresses.join('\n') });
      added += answer.added;
      alreadyListed += answer.skipped_duplicates;
      unnamed += answer.rows_with_warnings;
    }
    setRejected(sorted.rejected);
    setText(sorted.rejected.map((r) => r.line).join('\n'));
    if (sorted.names.length + sorted.addresses.length > 0) {
      if (added === 0 && unnamed === 0) toast.info('Those companies are already on your list.');
      else toast.info(addedText(added, alreadyListed, unnamed));
      onAdded();
    }
  };

  const submit = async () => {
    setBusy(true);
    try {
      if (mode === 'csv') {
        const answer = await api.post<ImportAnswer>('/api/companies/import', { csv: text });
        const parts = [`Added ${plural(answer.added, 'company')}`];
        if (answer.skipped_duplicates) parts.push(`${answer.skipped_duplicates} already on your list`);
        if (answer.rows_with_warnings) parts.push(`${plural(answer.rows_with_warnings, 'row')} skipped without a usable name`);
        toast.info(parts.join(', ') + '.');
        setText('');
        setFileName('');
        onAdded();
      } else {
        await addPasted(mode);
      }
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
          <button
            key={key}
            type="button"
            aria-pressed={mode === key}
            onClick={() => {
              setMode(key);
              setText('');
              setFileName('');
              setRejected([]);
            }}
          >
            {labels[key]}
          </button>
        ))}
      </div>
      {mode === 'names' && (
        <label className="field">
          Company names, one per line (Huntloom finds their careers pages when it scans)
          <textarea
            id="company-names"
            value={text}
            onChange={(e) => setText(e.target.value)}
            rows={3}
            placeholder={'Acme Robotics\nNorthwind'}
          />
        </label>
      )}
      {mode === 'urls' && (
        <label className="field">
          Careers page or job-board addresses, one per line
          <textarea
            id="company-urls"
            value={text}
            onChange={(e) => setText(e.target.value)}
            rows={3}
            placeholder={'https://boards.greenhouse.io/acme\nhttps://jobs.lever.co/northwind'}
          />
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
      {rejected.length > 0 && (
        <Notice kind="warn">
          {rejected.length === 1 ? 'This line was not added' : `These ${rejected.length} lines were not added`}; they are left in the box to
          correct:
          <ul style={{ margin: '6px 0 0', paddingLeft: 18 }}>
            {rejected.map((r, i) => (
              <li key={i}>
                “{r.line}”: {r.why}
              </li>
            ))}
          </ul>
        </Notice>
      )}
      <div className="row">
        <button type="button" className="primary" onClick={submit} disabled={busy || !text.trim()}>
          {busy ? 'Adding…' : mode === 'csv' ? 'Import' : 'Add companies'}
        </button>
      </div>
    </div>
  );
}
