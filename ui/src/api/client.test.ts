import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, api, routeExists, toQuery } from './client';

function answer(status: number, body: unknown) {
  return vi.fn(async () => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status }));
}

afterEach(() => vi.unstubAllGlobals());

describe('query text', () => {
  it('leaves out null and undefined, repeats lists and encodes values', () => {
    expect(toQuery({ q: 'a&b c', page: 2, gone: undefined, none: null, statuses: ['Applied', 'Offer'], weak: false })).toBe(
      'q=a%26b+c&page=2&statuses=Applied&statuses=Offer&weak=false',
    );
  });
});

describe('answers and errors', () => {
  it('returns refusals sent with status 200 as data for the screen to word', async () => {
    vi.stubGlobal('fetch', answer(200, { ok: false, reason: 'empty_name' }));
    await expect(api.post('/api/x', {})).resolves.toEqual({ ok: false, reason: 'empty_name' });
  });

  it('turns real statuses into errors with the reason and a readable message', async () => {
    vi.stubGlobal('fetch', answer(409, { ok: false, reason: 'batch_complete' }));
    const error = (await api.post('/api/x').catch((e: unknown) => e)) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.status).toBe(409);
    expect(error.reason).toBe('batch_complete');
    expect(error.message).toBe('Batch complete.');
  });

  it('words a validation list by its field, and never shows a raw body', async () => {
    vi.stubGlobal('fetch', answer(422, { detail: [{ loc: ['body', 'status'], msg: 'value is not allowed', type: 'value_error' }] }));
    await expect(api.post('/api/x')).rejects.toThrow('status: value is not allowed');
    vi.stubGlobal('fetch', answer(500, '<html>Traceback…</html>'));
    await expect(api.get('/api/x')).rejects.toThrow('Something went wrong on the local server.');
  });

  it('reports an unreachable server as offline', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    );
    const error = (await api.get('/api/x').catch((e: unknown) => e)) as ApiError;
    expect(error.reason).toBe('offline');
  });
});

describe('route probing', () => {
  it("tells the server's generic not-found apart from a route's own answers", async () => {
    vi.stubGlobal('fetch', answer(404, { detail: 'Not Found' }));
    expect(await routeExists('/api/tracker/momentum')).toBe(false);
    vi.stubGlobal('fetch', answer(404, { ok: false, reason: 'not_found' }));
    expect(await routeExists('/api/scan/report/latest')).toBe(true);
    vi.stubGlobal('fetch', answer(422, { detail: [] }));
    expect(await routeExists('/api/x')).toBe(true);
  });
});
