import { describe, expect, it } from 'vitest';
import { isOwnReject, pursuingCount, splitOwnRejects, todayItems } from './tracker';

describe('rejected jobs', () => {
  it('tells the user’s own rejects from applications the employer turned down', () => {
    const cases: [string, string | null, boolean][] = [
      ['Rejected', null, true],
      ['Rejected', '', true],
      ['Rejected', '2026-03-02 10:00:00', false],
      ['Passed', null, false],
      ['Saved', null, false],
      ['Applied', '2026-03-02 10:00:00', false],
    ];
    for (const [status, date_applied, own] of cases) {
      expect(isOwnReject({ status: status as never, date_applied }), `${status} applied ${date_applied}`).toBe(own);
    }
  });

  it('keeps the order of both groups', () => {
    const rows = [
      { id: 1, status: 'Rejected' as const, date_applied: null },
      { id: 2, status: 'Applied' as const, date_applied: '2026-03-02 10:00:00' },
      { id: 3, status: 'Rejected' as const, date_applied: '2026-03-01 10:00:00' },
      { id: 4, status: 'Rejected' as const, date_applied: null },
    ];
    const { pipeline, ownRejects } = splitOwnRejects(rows);
    expect(pipeline.map((r) => r.id)).toEqual([2, 3]);
    expect(ownRejects.map((r) => r.id)).toEqual([1, 4]);
  });
});

describe('the pipeline count', () => {
  it('counts saved through offer, never rejected or passed jobs', () => {
    const counts = { Saved: 11, Reviewing: 1, Applied: 3, Interviewing: 2, Offer: 1, Rejected: 50, Passed: 4, all: 72 };
    expect(pursuingCount(counts)).toBe(18);
    expect(pursuingCount({ Rejected: 50, all: 50 })).toBe(0);
  });
});

describe('needs you today', () => {
  const panel = {
    follow_ups: [{ id: 7, company: 'Acme', title: 'Account Executive', detail: 'Account Executive · Dana · due today' }],
    waiting: [
      { id: 8, company: 'Acme', title: 'Sales Lead', detail: 'Applied 12 days ago, no reply — send a nudge?', action: 'followup' },
      { id: 9, company: 'Acme', title: 'Sales Manager', detail: 'Saved, not tailored yet', action: 'tailor' },
      { id: 10, company: 'Acme', title: 'Sales Director', detail: 'Saved, not tailored yet', action: 'tailor' },
      { id: 11, company: 'Beta', title: '', detail: 'Offer — respond', action: 'open' },
    ],
  };

  it('names each job and leaves the title out of the detail it already starts', () => {
    const { items } = todayItems(panel, { tailor: true });
    expect(items.map((i) => [i.kind, i.title, i.detail])).toEqual([
      ['Follow up', 'Account Executive', 'Dana · due today'],
      ['Next step', 'Sales Lead', 'Applied 12 days ago, no reply — send a nudge?'],
      ['Next step', 'Sales Manager', 'Saved, not tailored yet'],
      ['Next step', 'Sales Director', 'Saved, not tailored yet'],
      ['Next step', 'Untitled job', 'Offer — respond'],
    ]);
    expect(new Set(items.map((i) => i.key)).size).toBe(items.length);
  });

  it('leaves out suggestions to tailor when there is nowhere to tailor, and counts them', () => {
    const { items, hidden } = todayItems(panel, { tailor: false });
    expect(items.map((i) => i.id)).toEqual([7, 8, 11]);
    expect(hidden).toBe(2);
  });
});
