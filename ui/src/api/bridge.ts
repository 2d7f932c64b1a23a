// The window's native bridge when the interface runs inside Huntloom's window; plain browser
// behaviour (new tabs, downloads) otherwise.

interface BridgeRecord {
  ok: boolean;
  reason?: string;
  cancelled?: boolean;
  path?: string | null;
}

interface HuntloomBridge {
  open_external(url: string): Promise<BridgeRecord>;
  save_export(format: string, query: string): Promise<BridgeRecord>;
}

function bridge(): HuntloomBridge | null {
  const candidate = (window as unknown as { huntloom?: HuntloomBridge }).huntloom;
  return candidate && typeof candidate.open_external === 'function' ? candidate : null;
}

export function isWebAddress(url: string): boolean {
  return /^https?:\/\//i.test(url.trim());
}

// Opens a posting: through the window's bridge, else a new tab without access back to us.
export async function openExternal(url: string): Promise<string | null> {
  if (!isWebAddress(url)) return 'This posting has no web address to open.';
  const native = bridge();
  if (native) {
    const result = await native.open_external(url);
    return result.ok ? null : 'The posting could not be opened in your browser.';
  }
  window.open(url, '_blank', 'noopener,noreferrer');
  return null;
}

export interface ExportOutcome {
  saved: boolean;
  message: string;
}

// Saves the matches export: a native save dialog in the window, a download in a browser.
export async function saveExport(format: 'csv' | 'xlsx', query: string): Promise<ExportOutcome> {
  const native = bridge();
  if (native) {
    const result = await native.save_export(format, query);
    if (result.ok) return { saved: true, message: `Saved to ${result.path ?? 'the chosen file'}.` };
    if (result.cancelled) return { saved: false, message: 'Export cancelled.' };
    return { saved: false, message: 'The export could not be saved.' };
  }
  const link = document.createElement('a');
  link.href = `/api/results/export?format=${format}${query ? `&${query}` : ''}`;
  link.download = `huntloom-matches.${format}`;
  document.body.appendChild(link);
  link.click();
  link.remove();
  return { saved: true, message: 'Your download has started.' };
}

// A plain file download of a local route (used for reports).
export function downloadFile(path: string, name: string): void {
  const link = document.createElement('a');
  link.href = path;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}
