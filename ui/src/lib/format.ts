// Small formatting rules shared by the screens.

// "2026-12-14 08:30:00" (UTC, SQLite's form) or an ISO text → a Date, or null.
export function parseStamp(value: string | null | undefined): Date | null {
  if (!value) return null;
  const text = value.trim();
  const sqlite = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text);
  if (sqlite) {
    const [, y, mo, d, h, mi, s] = sqlite;
    return new Date(Date.UTC(+y, +mo - 1, +d, +h, +mi, s ? +s : 0));
  }
  const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (dateOnly) {
    const [, y, mo, d] = dateOnly;
    return new Date(Date.UTC(+y, +mo - 1, +d));
  }
  const parsed = new Date(text);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

// "just now", "5 min ago", "3 h ago", "2 days ago", or the date for anything older than 30 days.
export function relativeTime(value: string | null | undefined, now: Date = new Date()): string {
  const date = parseStamp(value);
  if (!date) return '';
  const seconds = Math.round((now.getTime() - date.getTime()) / 1000);
  if (seconds < 0) return shortDate(date);
  if (seconds < 60) return 'just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.floor(hours / 24);
  if (days <= 30) return days === 1 ? 'yesterday' : `${days} days ago`;
  return shortDate(date);
}

export function shortDate(date: Date): string {
  return date.toISOString().slice(0, 10);
}

// "2026-12-15T09:00" (local wall time) → "Tue 15 Dec, 09:00".
export function describeNextRun(value: string | null | undefined): string {
  if (!value) return 'Not scheduled';
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  if (!match) return value;
  const [, y, mo, d, h, mi] = match;
  const date = new Date(+y, +mo - 1, +d, +h, +mi);
  const day = date.toLocaleDateString('en-GB', { weekday: 'short', day: 'numeric', month: 'short' });
  return `${day}, ${h}:${mi}`;
}

// Description text as paragraphs: blank lines split paragraphs; single line breaks stay inside.
// A long paragraph without any line break (stored descriptions have their white space folded into
// single blanks) is cut at sentence ends into paragraphs of a few sentences.
export function paragraphs(text: string | null | undefined): string[] {
  if (!text) return [];
  return text
    .replace(/\r\n?/g, '\n')
    .split(/\n\s*\n+/)
    .map((part) =>
      part
        .replace(/[ \t]+/g, ' ')
        .replace(/ *\n */g, '\n')
        .trim(),
    )
    .filter((part) => part.length > 0)
    .flatMap(sentenceGroups);
}

const LONG_PARAGRAPH = 600;
const PARAGRAPH_LENGTH = 400;

function sentenceGroups(text: string): string[] {
  if (text.length <= LONG_PARAGRAPH || text.includes('\n')) return [text];
  const groups: string[] = [];
  let current = '';
  const add = (sentence: string) => {
    if (!sentence) return;
    current = current ? `${current} ${sentence}` : sentence;
    if (current.length >= PARAGRAPH_LENGTH) {
      groups.push(current);
      current = '';
    }
  };
  const sentenceEnd = /[.!?]["'”’)\]]?\s+/g;
  let start = 0;
  for (let found = sentenceEnd.exec(text); found !== null; found = sentenceEnd.exec(text)) {
    add(text.slice(start, found.index + found[0].length).trim());
    start = found.index + found[0].length;
  }
  add(text.slice(start).trim());
  if (current) groups.push(current);
  return groups;
}

// "1 company", "3 companies", "0 matches": a count with its noun. The plural follows the usual
// English endings of the last word; pass `many` for any other plural.
export function plural(count: number, one: string, many?: string): string {
  return `${count} ${count === 1 ? one : (many ?? pluralOf(one))}`;
}

export function pluralOf(noun: string): string {
  if (/[^aeiou]y$/i.test(noun)) return `${noun.slice(0, -1)}ies`;
  if (/(s|x|z|ch|sh)$/i.test(noun)) return `${noun}es`;
  return `${noun}s`;
}

export function percent(part: number, whole: number): number {
  if (!whole || whole <= 0) return 0;
  return Math.max(0, Math.min(100, Math.floor((part * 100) / whole)));
}

export const GROUP_LABELS: Record<string, string> = {
  best: 'Best matches',
  strong: 'Strong matches',
  review: 'Worth a look',
  long: 'Long shots',
};

export const LEVEL_LABELS: Record<string, string> = {
  any: 'Any level',
  entry: 'Entry level',
  mid: 'Mid level',
  senior: 'Senior',
};

// A list of typed places: commas or line breaks separate them, blanks and repeats drop out.
export function splitPlaces(text: string): string[] {
  const seen = new Set<string>();
  const places: string[] = [];
  for (const line of text.split(/\n|;/)) {
    const place = line.trim().replace(/\s+/g, ' ');
    if (!place) continue;
    const key = place.toLocaleLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    places.push(place);
  }
  return places;
}
