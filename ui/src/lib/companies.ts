// Which companies the companies screen lists, and what it says of each one's careers page.

import type { Company } from '../api/types';

// "scan": the companies the next scan reads (the user's own list); "all": every known company,
// the catalog's included.
export type CompanyView = 'scan' | 'all';

export function companiesInView(list: Company[], view: CompanyView, filter: string): Company[] {
  const text = filter.trim().toLocaleLowerCase();
  return list.filter((c) => (view === 'all' || c.searched) && (!text || c.name.toLocaleLowerCase().includes(text)));
}

// A company no scan has read yet says so, whatever its catalog entry claims about the page.
export function companyStatus(company: Company): string {
  return company.last_checked ? company.status_label : 'Not scanned yet';
}
