import { describe, expect, it } from 'vitest';
import type { Company } from '../api/types';
import { companiesInView, companyStatus } from './companies';

function company(name: string, searched: boolean, last_checked: string | null = null): Company {
  return {
    id: name.length,
    name,
    career_url: null,
    ats_source: null,
    url_status: 'confident',
    favorite: false,
    status_label: 'Found jobs',
    source_label: 'Catalog',
    effective_state: searched ? 'included_by_pack' : 'not_in_active_pack',
    searched,
    last_checked,
  };
}

describe('companies in view', () => {
  const list = [company('Vercel', true), company('Acme Robotics', false), company('Acme Cloud', true)];

  it.each([
    ['scan', '', ['Vercel', 'Acme Cloud']],
    ['all', '', ['Vercel', 'Acme Robotics', 'Acme Cloud']],
    ['scan', ' acme ', ['Acme Cloud']],
    ['all', 'ACME', ['Acme Robotics', 'Acme Cloud']],
  ] as const)('view %s filtered by %j', (view, filter, names) => {
    expect(companiesInView(list, view, filter).map((c) => c.name)).toEqual(names);
  });
});

describe('company status', () => {
  it('says a never-scanned company has not been read', () => {
    expect(companyStatus(company('Vercel', true))).toBe('Not scanned yet');
    expect(companyStatus(company('Vercel', true, '2026-12-14 09:00:00'))).toBe('Found jobs');
  });
});
