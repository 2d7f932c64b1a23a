// Lines pasted into "add companies": careers addresses, company names, and lines that are neither
// (a heading, an e-mail address, a sentence), which are shown back to the user instead of being
// stored as a company with a nonsense name.

export type PasteMode = 'names' | 'urls';

export type PastedLine =
  | { kind: 'address'; line: string; url: string }
  | { kind: 'name'; line: string; name: string }
  | { kind: 'rejected'; line: string; why: string };

const MAX_NAME_LENGTH = 80;
const MAX_NAME_WORDS = 8;

// List markers people paste along with names: "- ", "• ", "* ", "1. ", "2) ".
function stripMarker(text: string): string {
  return text.replace(/^(?:[-–—•*·]+\s*|\(?\d{1,3}[.)]\s+)/u, '');
}

function webAddress(text: string): string | null {
  try {
    const url = new URL(text);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    return url.hostname.includes('.') ? text : null;
  } catch {
    return null;
  }
}

const BARE_HOST = /^(?:www\.)?[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*\.[a-z]{2,}(?:[/?#]\S*)?$/i;

// A bare "jobs.lever.co/acme" is an address; a bare "Booking.com" among names is a company name
// unless it carries "www." or a path.
function bareAddress(text: string, mode: PasteMode): string | null {
  if (!BARE_HOST.test(text)) return null;
  if (mode === 'names' && !/^www\./i.test(text) && !/[/?#]/.test(text)) return null;
  return webAddress(`https://${text}`);
}

export function classifyPastedLine(raw: string, mode: PasteMode): PastedLine | null {
  const text = stripMarker(raw.trim()).replace(/\s+/g, ' ').trim();
  if (!text) return null;
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) {
    const url = !/\s/.test(text) && webAddress(text);
    if (url) return { kind: 'address', line: text, url };
    return {
      kind: 'rejected',
      line: text,
      why: /^https?:/i.test(text) ? 'not a complete web address' : 'only web (http or https) addresses can be scanned',
    };
  }
  if (/^(?:mailto|javascript|data|file|tel):/i.test(text)) return { kind: 'rejected', line: text, why: 'not a web address' };
  if (/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text)) return { kind: 'rejected', line: text, why: 'an e-mail address, not a company' };
  const bare = bareAddress(text, mode);
  if (bare) return { kind: 'address', line: text, url: bare };
  if (/https?:\/\/|www\./i.test(text))
    return { kind: 'rejected', line: text, why: 'mixes a name and an address; put the address on a line of its own' };
  if (!/\p{L}/u.test(text)) return { kind: 'rejected', line: text, why: 'has no letters, so it is not a company name' };
  if (text.endsWith(':')) return { kind: 'rejected', line: text, why: 'looks like a heading, not a company' };
  if (text.length > MAX_NAME_LENGTH || text.split(' ').length > MAX_NAME_WORDS) {
    return { kind: 'rejected', line: text, why: 'too long for a company name' };
  }
  return { kind: 'name', line: text, name: text };
}

export interface SortedPaste {
  addresses: string[];
  names: string[];
  rejected: { line: string; why: string }[];
}

// Every non-blank line sorted once; a name or address repeated in the paste is kept once
// (names compared without regard to case, as the server compares them).
export function sortPastedLines(text: string, mode: PasteMode): SortedPaste {
  const sorted: SortedPaste = { addresses: [], names: [], rejected: [] };
  const seen = new Set<string>();
  for (const raw of text.split(/\r?\n/)) {
    const line = classifyPastedLine(raw, mode);
    if (!line) continue;
    if (line.kind === 'rejected') {
      sorted.rejected.push({ line: line.line, why: line.why });
      continue;
    }
    const key = line.kind === 'address' ? `a:${line.url}` : `n:${line.name.toLocaleLowerCase()}`;
    if (seen.has(key)) continue;
    seen.add(key);
    if (line.kind === 'address') sorted.addresses.push(line.url);
    else sorted.names.push(line.name);
  }
  return sorted;
}
