// What a scan and its report say in words: how many postings were read, how many title matches the
// places set aside, which sources could not be read, and what saving new places will change.

import type { ScanProgress } from '../api/types';
import { plural } from './format';

// Postings that matched the titles, by what the location rules made of them (the run report's
// `title_matches`): `ineligible` ones were outside the places and never stored, `unresolved` ones
// had no clear location and wait in the "Location unclear" lane.
export interface TitleMatches {
  eligible: number;
  ineligible: number;
  unresolved: number;
}

// The run report's `unread_sources`: how many companies could not be read, the first of them named.
export interface UnreadSources {
  count: number;
  companies: string[];
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// From a run's decoded report; null for reports of runs that did not count them.
export function titleMatchesOf(report: Record<string, unknown> | null | undefined): TitleMatches | null {
  const value = report?.title_matches;
  if (!isRecord(value)) return null;
  return { eligible: count(value.eligible), ineligible: count(value.ineligible), unresolved: count(value.unresolved) };
}

export function unreadOf(report: Record<string, unknown> | null | undefined): UnreadSources | null {
  const value = report?.unread_sources;
  if (!isRecord(value)) return null;
  const companies = Array.isArray(value.companies) ? value.companies.filter((c): c is string => typeof c === 'string') : [];
  return { count: count(value.count), companies };
}

// "Acme", "Acme and Globex", "Acme, Globex, Initech and 23 more".
export function nameList(names: string[], total: number, shown = 3): string {
  const listed = names.slice(0, Math.min(shown, names.length));
  const more = total - listed.length;
  if (listed.length === 0) return plural(total, 'company');
  if (more > 0) return `${listed.join(', ')} and ${more} more`;
  if (listed.length === 1) return listed[0];
  return `${listed.slice(0, -1).join(', ')} and ${listed[listed.length - 1]}`;
}

// The sentence about title matches the places set aside; null when they set aside none.
export function setAsideText(matches: TitleMatches): string | null {
  const total = matches.eligible + matches.ineligible + matches.unresolved;
  const parts: string[] = [];
  if (matches.ineligible > 0) {
    parts.push(
      `${matches.ineligible} of ${plural(total, 'posting')} that matched your titles ${matches.ineligible === 1 ? 'was' : 'were'} outside your places`,
    );
  }
  if (matches.unresolved > 0) {
    const lead = parts.length
      ? `${matches.unresolved} more`
      : `${matches.unresolved} of ${plural(total, 'posting')} that matched your titles`;
    parts.push(`${lead} had no clear location (they wait under "Location unclear" in Results)`);
  }
  return parts.length ? `${parts.join('; ')}.` : null;
}

export function unreadText(unread: UnreadSources): string | null {
  if (unread.count <= 0) return null;
  return `${plural(unread.count, 'source')} could not be read: ${nameList(unread.companies, unread.count)}. The next scan tries ${unread.count === 1 ? 'it' : 'them'} again.`;
}

// The live line: the server's message, or the companies being read while it still says it is starting.
export function liveLine(progress: ScanProgress): string {
  const reading = progress.reading ?? [];
  if (progress.status === 'running' && reading.length > 0 && /^Starting/.test(progress.message)) {
    return `Reading ${nameList(reading, reading.length, 2)}…`;
  }
  return progress.message;
}

// The counts under the progress bar, in reading order; those about location and unread sources
// only when there is something to say.
export function progressCounts(progress: ScanProgress): { key: string; text: string }[] {
  const out: { key: string; text: string }[] = [];
  if (progress.postings_read !== undefined) out.push({ key: 'read', text: `${plural(progress.postings_read, 'posting')} read` });
  out.push({ key: 'kept', text: plural(progress.jobs_found, 'match kept', 'matches kept') });
  out.push({ key: 'new', text: plural(progress.new_count, 'new match', 'new matches') });
  if (count(progress.outside_places) > 0)
    out.push({ key: 'outside', text: `${plural(count(progress.outside_places), 'title match', 'title matches')} outside your places` });
  if (count(progress.location_unclear) > 0)
    out.push({ key: 'unclear', text: `${count(progress.location_unclear)} with no clear location` });
  if (count(progress.sources_unread) > 0) out.push({ key: 'unread', text: `${plural(count(progress.sources_unread), 'source')} not read` });
  if (progress.needs_review_count > 0) out.push({ key: 'review', text: `${plural(progress.needs_review_count, 'source')} to review` });
  return out;
}

// The notice after places are saved. Stored matches are sorted again at once, but postings a scan
// left out for their place were never stored: only a new scan can bring them back.
export function placesSavedMessage(last: TitleMatches | null): string {
  const outside = last?.ineligible ?? 0;
  if (outside > 0) {
    return `Places saved. Your last scan left out ${plural(outside, 'title match', 'title matches')} for ${outside === 1 ? 'its' : 'their'} place; run a new scan to bring back the ones these places include. Matches already stored were sorted again.`;
  }
  return 'Places saved. Matches already stored were sorted again; run a new scan to find postings that only these places include.';
}
