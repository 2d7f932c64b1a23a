import { describe, expect, it } from 'vitest';
import type { ScanProgress } from '../api/types';
import { liveLine, nameList, placesSavedMessage, progressCounts, setAsideText, titleMatchesOf, unreadOf, unreadText } from './scan';

const progress = (over: Partial<ScanProgress>): ScanProgress => ({
  status: 'running',
  total: 99,
  checked: 10,
  jobs_found: 1,
  new_count: 1,
  needs_review_count: 0,
  run_id: 3,
  token: null,
  current_company: '',
  message: 'Starting…',
  error: '',
  percent: 10,
  ...over,
});

describe('the run report', () => {
  it('reads its title matches and unread sources, and nothing from reports that lack them', () => {
    expect(titleMatchesOf({ title_matches: { eligible: 1, ineligible: 106, unresolved: 0 } })).toEqual({
      eligible: 1,
      ineligible: 106,
      unresolved: 0,
    });
    expect(titleMatchesOf({ title_matches: { eligible: '2', ineligible: -1 } })).toEqual({ eligible: 0, ineligible: 0, unresolved: 0 });
    expect(titleMatchesOf({ active_titles: ['Nurse'] })).toBeNull();
    expect(titleMatchesOf({ title_matches: [1, 2] })).toBeNull();
    expect(unreadOf({ unread_sources: { count: 2, companies: ['Acme', 7, 'Globex'] } })).toEqual({
      count: 2,
      companies: ['Acme', 'Globex'],
    });
    expect(unreadOf({})).toBeNull();
  });

  it('says how many title matches the places set aside, and nothing when none were', () => {
    const cases: [{ eligible: number; ineligible: number; unresolved: number }, string | null][] = [
      [{ eligible: 1, ineligible: 106, unresolved: 0 }, '106 of 107 postings that matched your titles were outside your places.'],
      [{ eligible: 3, ineligible: 1, unresolved: 0 }, '1 of 4 postings that matched your titles was outside your places.'],
      [
        { eligible: 0, ineligible: 0, unresolved: 2 },
        '2 of 2 postings that matched your titles had no clear location (they wait under "Location unclear" in Results).',
      ],
      [
        { eligible: 1, ineligible: 5, unresolved: 2 },
        '5 of 8 postings that matched your titles were outside your places; 2 more had no clear location (they wait under "Location unclear" in Results).',
      ],
      [{ eligible: 9, ineligible: 0, unresolved: 0 }, null],
    ];
    for (const [matches, text] of cases) expect(setAsideText(matches)).toBe(text);
  });

  it('names the sources it could not read', () => {
    expect(unreadText({ count: 0, companies: [] })).toBeNull();
    expect(unreadText({ count: 1, companies: ['Acme'] })).toBe('1 source could not be read: Acme. The next scan tries it again.');
    expect(unreadText({ count: 26, companies: ['Acme', 'Globex', 'Initech', 'Umbrella'] })).toBe(
      '26 sources could not be read: Acme, Globex, Initech and 23 more. The next scan tries them again.',
    );
    expect(nameList(['Acme', 'Globex'], 2)).toBe('Acme and Globex');
    expect(nameList([], 3)).toBe('3 companies');
  });
});

describe('the live progress', () => {
  it('names the companies being read instead of a starting line', () => {
    expect(liveLine(progress({ reading: ['Acme', 'Globex', 'Initech'] }))).toBe('Reading Acme, Globex and 1 more…');
    expect(liveLine(progress({ reading: [] }))).toBe('Starting…');
    expect(liveLine(progress({ message: 'Skipped Acme: timeout', reading: ['Globex'] }))).toBe('Skipped Acme: timeout');
    expect(liveLine(progress({ status: 'done', message: 'Done — 1 new', reading: ['Acme'] }))).toBe('Done — 1 new');
  });

  it('counts postings read apart from matches kept, and shows location and unread counts only when there are some', () => {
    const portland = progressCounts(
      progress({ postings_read: 412, title_matches: 107, outside_places: 106, jobs_found: 1, new_count: 1, sources_unread: 26 }),
    );
    expect(portland.map((c) => c.text)).toEqual([
      '412 postings read',
      '1 match kept',
      '1 new match',
      '106 title matches outside your places',
      '26 sources not read',
    ]);
    const quiet = progressCounts(progress({ postings_read: 5, jobs_found: 5, new_count: 0, needs_review_count: 2, location_unclear: 1 }));
    expect(quiet.map((c) => c.key)).toEqual(['read', 'kept', 'new', 'unclear', 'review']);
    // A server without the counts still shows what it has.
    expect(progressCounts(progress({})).map((c) => c.text)).toEqual(['1 match kept', '1 new match']);
  });
});

describe('saving places', () => {
  it('says a new scan brings back what the last one left out, never that the list was refreshed', () => {
    expect(placesSavedMessage({ eligible: 1, ineligible: 106, unresolved: 0 })).toBe(
      'Places saved. Your last scan left out 106 title matches for their place; run a new scan to bring back the ones these places include. Matches already stored were sorted again.',
    );
    expect(placesSavedMessage({ eligible: 1, ineligible: 1, unresolved: 0 })).toContain('left out 1 title match for its place');
    for (const last of [null, { eligible: 4, ineligible: 0, unresolved: 3 }]) {
      const text = placesSavedMessage(last);
      expect(text.startsWith('Places saved.')).toBe(true);
      expect(text).toContain('run a new scan');
    }
  });
});
