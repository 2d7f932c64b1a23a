import { describe, expect, it } from 'vitest';
import { UnsavedChanges, changedKeys, hasChanges } from './unsaved';

describe('unsaved edits', () => {
  const saved = { mode: 'both', cities: ['London', 'Leeds'], include_metro: true, notes: '' };

  it('names the fields that differ, comparing lists item by item and in order', () => {
    expect(changedKeys(saved, { ...saved, cities: ['London', 'Leeds'] })).toEqual([]);
    expect(changedKeys(saved, { ...saved, cities: ['Leeds', 'London'] })).toEqual(['cities']);
    expect(changedKeys(saved, { ...saved, cities: ['London'] })).toEqual(['cities']);
    expect(changedKeys(saved, { ...saved, notes: 'call back', include_metro: false })).toEqual(['include_metro', 'notes']);
  });

  it('sees no changes before the form and its saved state are both known', () => {
    expect(hasChanges(null, saved)).toBe(false);
    expect(hasChanges(saved, null)).toBe(false);
    expect(hasChanges(saved, { ...saved, mode: 'remote' })).toBe(true);
  });

  it('keeps one question per form until its edits are saved or dropped', () => {
    const register = new UnsavedChanges();
    expect(register.question()).toBeNull();
    register.set('places', 'Leave places?');
    register.set('tracker-row', 'Leave notes?');
    expect(register.question()).toBe('Leave places?');
    expect(register.question('tracker-row')).toBe('Leave notes?');
    register.set('places', null);
    expect(register.question()).toBe('Leave notes?');
    expect(register.question('places')).toBeNull();
    register.set('tracker-row', null);
    expect(register.question()).toBeNull();
  });
});
