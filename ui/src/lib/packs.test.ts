import { describe, expect, it } from 'vitest';
import { deltaText, groupBySection, type Pack } from './packs';

function pack(key: string, section: string): Pack {
  return {
    key,
    name: key,
    description: '',
    category: '',
    count: 1,
    active: section === 'active',
    section: section as Pack['section'],
    keyed: false,
    unlock_message: '',
    examples: [],
  };
}

describe('pack sections', () => {
  it('orders sections, keeps the server order inside each and drops empty ones', () => {
    const groups = groupBySection([pack('a', 'available'), pack('b', 'active'), pack('c', 'update_available'), pack('d', 'available')]);
    expect(groups.map((g) => [g.section, g.packs.map((p) => p.key)])).toEqual([
      ['update_available', ['c']],
      ['active', ['b']],
      ['available', ['a', 'd']],
    ]);
  });

  it('shows a pack with an unknown section among the available ones', () => {
    expect(groupBySection([pack('x', 'archived')])).toEqual([{ section: 'available', packs: [pack('x', 'archived')] }]);
    expect(groupBySection([])).toEqual([]);
  });
});

describe('coverage change', () => {
  it.each([
    [12, '+12 companies'],
    [1, '+1 company'],
    [-3, '−3 companies'],
    [0, 'No change in companies'],
  ])('%i reads "%s"', (delta, text) => {
    expect(deltaText(delta)).toBe(text);
  });
});
