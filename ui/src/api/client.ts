// The one place the interface talks to the local server: JSON in, JSON out, errors as values.

export type Query = Record<string, string | number | boolean | null | undefined | string[]>;

export class ApiError extends Error {
  readonly status: number;
  readonly reason: string;
  constructor(status: number, reason: string, message: string) {
    super(message);
    this.status = status;
    this.reason = reason;
  }
}

// Builds "a=1&b=x" from a record; empty, null and undefined values are left out, lists repeat.
export function toQuery(query: Query | undefined): string {
  if (!query) return '';
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue;
    if (Array.isArray(value)) {
      for (const item of value) params.append(key, item);
    } else {
      params.append(key, String(value));
    }
  }
  return params.toString();
}

export function withQuery(path: string, query?: Query): string {
  const text = toQuery(query);
  return text ? `${path}?${text}` : path;
}

// Words shown for problems the server describes only with a code or a validation list.
function describe(status: number, body: unknown): { reason: string; message: string } {
  if (body && typeof body === 'object') {
    const record = body as Record<string, unknown>;
    if (typeof record.reason === 'string') {
      const message = typeof record.message === 'string' ? record.message : humanReason(record.reason);
      return { reason: record.reason, message };
    }
    if (Array.isArray(record.detail)) {
      const first = record.detail[0] as Record<string, unknown> | undefined;
      const where = Array.isArray(first?.loc) ? (first?.loc as unknown[]).slice(-1).join('') : '';
      const msg = typeof first?.msg === 'string' ? first.msg : 'invalid value';
      return { reason: 'invalid_request', message: where ? `${where}: ${msg}` : msg };
    }
    if (record.detail && typeof record.detail === 'object') {
      const detail = record.detail as Record<string, unknown>;
      if (typeof detail.message === 'string') {
        return { reason: String(detail.code ?? 'error'), message: detail.message };
      }
    }
  }
  if (status === 404) return { reason: 'not_found', message: 'That item no longer exists.' };
  if (status >= 500) return { reason: 'server_error', message: 'Something went wrong on the local server.' };
  return { reason: 'error', message: `The request failed (status ${status}).` };
}

// "scan_running" → "Scan running".
export function humanReason(reason: string): string {
  const text = reason.replace(/_/g, ' ').trim();
  return text ? text[0].toUpperCase() + text.slice(1) + '.' : 'Something went wrong.';
}

async function request<T>(method: string, path: string, body?: unknown, query?: Query): Promise<T> {
  const init: RequestInit = { method, headers: { Accept: 'application/json' } };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers = { ...init.headers, 'Content-Type': 'application/json' };
  }
  let response: Response;
  try {
    response = await fetch(withQuery(path, query), init);
  } catch {
    throw new ApiError(0, 'offline', "Huntloom's local server is not answering. Is the app still running?");
  }
  let parsed: unknown = null;
  const text = await response.text();
  if (text) {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
  }
  if (!response.ok) {
    const { reason, message } = describe(response.status, parsed);
    throw new ApiError(response.status, reason, message);
  }
  return parsed as T;
}

export const api = {
  get: <T>(path: string, query?: Query) => request<T>('GET', path, undefined, query),
  post: <T>(path: string, body?: unknown, query?: Query) => request<T>('POST', path, body ?? {}, query),
  patch: <T>(path: string, body: unknown) => request<T>('PATCH', path, body),
  put: <T>(path: string, body: unknown) => request<T>('PUT', path, body),
  del: <T>(path: string) => request<T>('DELETE', path),
};

// Whether a route exists in this build: the server answers its generic 404 for unknown paths.
export async function routeExists(path: string): Promise<boolean> {
  try {
    const response = await fetch(path, { headers: { Accept: 'application/json' } });
    if (response.status !== 404) return true;
    const body = (await response.json().catch(() => null)) as Record<string, unknown> | null;
    return !(body && body.detail === 'Not Found');
  } catch {
    return false;
  }
}

export function errorText(error: unknown): string {
  if (error instanceof ApiError) return error.message;
  if (error instanceof Error) return error.message;
  return 'Something went wrong.';
}
