import { describe, expect, it } from 'vitest';
import { parseHash } from './routes';

describe('screen addresses', () => {
  it('tells a screen, the start page and an address that names no screen apart', () => {
    expect(parseHash('#/results')).toEqual({ screen: 'results', name: 'results', section: '' });
    expect(parseHash('#/setup/places')).toEqual({ screen: 'setup', name: 'setup', section: 'places' });
    expect(parseHash('')).toEqual({ screen: null, name: '', section: '' });
    expect(parseHash('#/')).toEqual({ screen: null, name: '', section: '' });
    expect(parseHash('#/inbox')).toEqual({ screen: null, name: 'inbox', section: '' });
  });
});
