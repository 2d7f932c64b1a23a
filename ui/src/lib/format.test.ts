import { describe, expect, it } from 'vitest';
import { paragraphs, parseStamp, percent, plural, relativeTime, splitPlaces } from './format';

describe('stamps from the server', () => {
  it('reads SQLite UTC stamps, bare dates and ISO texts, and refuses the rest', () => {
    expect(parseStamp('2026-12-14 08:30:05')?.toISOString()).toBe('2026-12-14T08:30:05.000Z');
    expect(parseStamp('2026-12-14')?.toISOString()).toBe('2026-12-14T00:00:00.000Z');
    expect(parseStamp('2026-12-14T08:30:00Z')?.toISOString()).toBe('2026-12-14T08:30:00.000Z');
    expect(parseStamp('not a date')).toBeNull();
    expect(parseStamp(null)).toBeNull();
  });

  it('words the age of a stamp, treating stored stamps as UTC', () => {
    const now = new Date('2026-12-14T12:00:00Z');
    const cases: [string, string][] = [
      ['2026-12-14 11:59:30', 'just now'],
      ['2026-12-14 11:15:00', '45 min ago'],
      ['2026-12-14 07:00:00', '5 h ago'],
      ['2026-12-13 10:00:00', 'yesterday'],
      ['2026-12-04 12:00:00', '10 days ago'],
      ['2026-10-01 12:00:00', '2026-10-01'],
      ['2026-12-20 12:00:00', '2026-12-20'],
    ];
    for (const [stamp, words] of cases) expect(relativeTime(stamp, now), stamp).toBe(words);
  });
});

describe('description paragraphs', () => {
  it('splits on blank lines, keeps single breaks inside a paragraph and drops empty ones', () => {
    const text = 'About us\r\n\r\nWe build  tools.\nRemote friendly.\n\n\n   \n\nApply now ';
    expect(paragraphs(text)).toEqual(['About us', 'We build tools.\nRemote friendly.', 'Apply now']);
  });

  it('gives nothing for an empty or missing description', () => {
    expect(paragraphs('')).toEqual([]);
    expect(paragraphs(null)).toEqual([]);
    expect(paragraphs('\n\n  \n')).toEqual([]);
  });

  it('cuts a long description stored as one line into paragraphs of whole sentences', () => {
    const sentence = (i: number) => `Sentence ${i} says what the team does, whom it serves, and how it measures its work well.`;
    const line = Array.from({ length: 10 }, (_, i) => sentence(i)).join(' ');
    const parts = paragraphs(line);
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.join(' ')).toBe(line);
    for (const part of parts) expect(part).toMatch(/^Sentence \d+ .*\.$/);
    // Short lines, and text that keeps its own line breaks, are left as they are.
    expect(paragraphs(sentence(1))).toEqual([sentence(1)]);
    expect(paragraphs(`${line}\n${sentence(11)}`)).toEqual([`${line}\n${sentence(11)}`]);
  });

  it('keeps markup as literal text rather than interpreting it', () => {
    expect(paragraphs('<b>bold</b>\n\n<script>x()</script>')).toEqual(['<b>bold</b>', '<script>x()</script>']);
  });
});

describe('places typed by the user', () => {
  it('splits on lines and semicolons, keeps "City, ST" whole and drops repeats in any case', () => {
    expect(splitPlaces('London\nAustin, TX; london\n\n  New   York  ')).toEqual(['London', 'Austin, TX', 'New York']);
  });
});

describe('percent', () => {
  it('rounds down and stays within 0 to 100, also for an empty whole', () => {
    expect(percent(29, 30)).toBe(96);
    expect(percent(5, 0)).toBe(0);
    expect(percent(40, 30)).toBe(100);
  });
});

describe('counts with their noun', () => {
  it('uses the singular for exactly one and the usual English plural otherwise', () => {
    const cases: [number, string, string | undefined, string][] = [
      [1, 'role', undefined, '1 role'],
      [0, 'role', undefined, '0 roles'],
      [2, 'offer', undefined, '2 offers'],
      [1, 'company', undefined, '1 company'],
      [3, 'company', undefined, '3 companies'],
      [2, 'day', undefined, '2 days'],
      [5, 'new match', undefined, '5 new matches'],
      [2, 'address', undefined, '2 addresses'],
      [4, 'active pack', undefined, '4 active packs'],
      [2, 'person', 'people', '2 people'],
      [1, 'person', 'people', '1 person'],
    ];
    for (const [count, one, many, words] of cases) expect(plural(count, one, many), words).toBe(words);
  });
});
