// How the tracker presents the pipeline: which rejected jobs are the user's own passes, how many
// jobs they are pursuing, and what "Needs you today" lists.

import type { NeedsTodayEntry, Stage, TrackerAnswer, TrackerRow } from '../api/types';

// A rejected job that was never applied to was turned down by the user while reviewing (Review or
// Results); one with an application date was an application the employer turned down.
export function isOwnReject(row: Pick<TrackerRow, 'status' | 'date_applied'>): boolean {
  return row.status === 'Rejected' && !row.date_applied;
}

// The rows for the board or list, and the user's own rejects, which are shown apart.
export function splitOwnRejects<T extends Pick<TrackerRow, 'status' | 'date_applied'>>(rows: T[]): { pipeline: T[]; ownRejects: T[] } {
  const pipeline: T[] = [];
  const ownRejects: T[] = [];
  for (const row of rows) (isOwnReject(row) ? ownRejects : pipeline).push(row);
  return { pipeline, ownRejects };
}

// The stages of jobs the user is still pursuing.
export const PURSUING: readonly Stage[] = ['Saved', 'Reviewing', 'Applied', 'Interviewing', 'Offer'];

// The jobs the user is pursuing, from the list's stage counts (always over the whole pipeline):
// rejected and passed jobs are not in anyone's idea of their pipeline.
export function pursuingCount(counts: Record<string, number>): number {
  return PURSUING.reduce((sum, stage) => sum + (counts[stage] ?? 0), 0);
}

// What the tracker can offer for an entry's action in this build.
export interface TodayOffers {
  tailor: boolean; // a screen to tailor a résumé (the apply kit)
}

export interface TodayItem {
  key: string;
  id: number;
  kind: 'Follow up' | 'Next step';
  title: string;
  company: string;
  detail: string; // without the job title, which is shown on its own
  action: string;
}

// "Needs you today": follow-ups first, then next steps, each naming its job. An entry that only
// suggests something this build cannot do is left out and counted in `hidden`.
export function todayItems(panel: TrackerAnswer['needs_today'], offers: TodayOffers): { items: TodayItem[]; hidden: number } {
  const items: TodayItem[] = [];
  let hidden = 0;
  const add = (entry: NeedsTodayEntry, kind: TodayItem['kind']) => {
    const action = entry.action ?? 'open';
    if (action === 'tailor' && !offers.tailor) {
      hidden++;
      return;
    }
    const prefix = `${entry.title} · `;
    const detail = entry.title && entry.detail.startsWith(prefix) ? entry.detail.slice(prefix.length) : entry.detail;
    items.push({
      key: `${kind}-${entry.id}-${items.length}`,
      id: entry.id,
      kind,
      title: entry.title || 'Untitled job',
      company: entry.company,
      detail,
      action,
    });
  };
  for (const entry of panel.follow_ups) add(entry, 'Follow up');
  for (const entry of panel.waiting) add(entry, 'Next step');
  return { items, hidden };
}
