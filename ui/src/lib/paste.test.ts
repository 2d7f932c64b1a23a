import { describe, expect, it } from 'vitest';
import { classifyPastedLine, sortPastedLines, type PasteMode } from './paste';

describe('pasted company lines', () => {
  it('tells addresses, names and lines that are neither apart', () => {
    const cases: [string, PasteMode, string, string][] = [
      ['https://boards.greenhouse.io/vercel', 'urls', 'address', 'https://boards.greenhouse.io/vercel'],
      ['  jobs.lever.co/spotify ', 'urls', 'address', 'https://jobs.lever.co/spotify'],
      ['acme.com', 'urls', 'address', 'https://acme.com'],
      ['www.acme.com', 'names', 'address', 'https://www.acme.com'],
      ['acme.com/careers', 'names', 'address', 'https://acme.com/careers'],
      ['Booking.com', 'names', 'name', 'Booking.com'],
      ['- Acme   Robotics', 'names', 'name', 'Acme Robotics'],
      ['2) Northwind', 'names', 'name', 'Northwind'],
      ['3M', 'names', 'name', '3M'],
      ['7-Eleven', 'names', 'name', '7-Eleven'],
      ['Société Générale', 'names', 'name', 'Société Générale'],
      ['Acme Robotics', 'urls', 'name', 'Acme Robotics'],
      ['ftp://acme.com/jobs', 'urls', 'rejected', ''],
      ['https://', 'urls', 'rejected', ''],
      ['https://acme.com/open roles', 'urls', 'rejected', ''],
      ['http://localhost:8080/jobs', 'urls', 'rejected', ''],
      ['mailto:jobs@acme.com', 'names', 'rejected', ''],
      ['jane@acme.com', 'names', 'rejected', ''],
      ['Acme https://acme.com/jobs', 'names', 'rejected', ''],
      ['12345', 'names', 'rejected', ''],
      ['###', 'names', 'rejected', ''],
      ['Companies I like:', 'names', 'rejected', ''],
      ['I would love to work at any of these places if they are hiring soon', 'names', 'rejected', ''],
    ];
    for (const [line, mode, kind, value] of cases) {
      const sorted = classifyPastedLine(line, mode);
      expect(sorted?.kind, `${mode}: ${line}`).toBe(kind);
      if (sorted?.kind === 'address') expect(sorted.url).toBe(value);
      if (sorted?.kind === 'name') expect(sorted.name).toBe(value);
      if (sorted?.kind === 'rejected') expect(sorted.why.length, line).toBeGreaterThan(0);
    }
  });

  it('skips blank lines and separators, keeps each name or address once, and keeps every rejected line', () => {
    const text = 'Acme\n\n  \n---\nacme\nhttps://jobs.lever.co/acme\nhttps://jobs.lever.co/acme\nCompanies:\nCompanies:\r\nNorthwind';
    expect(sortPastedLines(text, 'names')).toEqual({
      addresses: ['https://jobs.lever.co/acme'],
      names: ['Acme', 'Northwind'],
      rejected: [
        { line: 'Companies:', why: 'looks like a heading, not a company' },
        { line: 'Companies:', why: 'looks like a heading, not a company' },
      ],
    });
  });
});
