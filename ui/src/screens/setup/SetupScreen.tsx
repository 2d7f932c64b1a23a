// The search set-up: the first screen of a new install, and the place to change titles and places.

import { useEffect } from 'react';
import { api } from '../../api/client';
import type { Capabilities } from '../../api/capabilities';
import type { CompaniesAnswer, KeywordsAnswer } from '../../api/types';
import { useLoad } from '../../components/ui';
import { go } from '../../lib/routes';
import { plural } from '../../lib/format';
import { AddCompanies } from '../companies/AddCompanies';
import { CatalogSearch } from '../companies/CatalogSearch';
import { KeywordsSection } from './KeywordsSection';
import { PlacesSection } from './PlacesSection';

export function SetupScreen({ caps, section }: { caps: Capabilities; section: string }) {
  const state = useLoad(async () => {
    const [keywords, companies] = await Promise.all([api.get<KeywordsAnswer>('/api/keywords'), api.get<CompaniesAnswer>('/api/companies')]);
    // Companies in the scan, not the whole catalog the packs bring in.
    return { titles: keywords.title.length, companies: companies.summary.effective };
  });

  useEffect(() => {
    if (section) document.getElementById(section)?.scrollIntoView({ block: 'start' });
  }, [section]);

  const titles = state.data?.titles ?? 0;
  const companies = state.data?.companies ?? 0;
  const ready = titles > 0 && companies > 0;
  return (
    <div className="screen">
      <div className="screen-head">
        <div>
          <h1>Your search</h1>
          <p>Tell Huntloom what you are looking for and where. Everything here can be changed later.</p>
        </div>
        {caps.scan && (
          <button type="button" className="primary" disabled={!ready} onClick={() => go('scan')}>
            Continue to scan
          </button>
        )}
      </div>
      <div className="steps" aria-label="Set-up progress">
        <span className={`step${titles > 0 ? ' done' : ''}`}>
          <span className="dot" /> {titles > 0 ? plural(titles, 'job title') : 'Add job titles'}
        </span>
        <span className={`step${companies > 0 ? ' done' : ''}`}>
          <span className="dot" /> {companies > 0 ? plural(companies, 'company', 'companies') : 'Add companies'}
        </span>
      </div>
      <KeywordsSection onChange={() => void state.reload()} />
      {caps.settings && <PlacesSection profiles={caps.searches} />}
      <section className="card" aria-labelledby="first-companies" id="companies">
        <div className="row between">
          <h2 id="first-companies">Companies to watch</h2>
          <a href="#/companies">Manage all companies</a>
        </div>
        <p className="muted">
          Add the employers you care about. Huntloom reads their job boards directly; nothing is sent anywhere else.
          {state.data && ` ${plural(state.data.companies, 'company', 'companies')} will be scanned.`}
        </p>
        <AddCompanies onAdded={() => void state.reload()} />
        <CatalogSearch compact onChanged={() => void state.reload()} />
      </section>
    </div>
  );
}
