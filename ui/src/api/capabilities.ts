// What this build's server offers: the navigation shows only screens whose routes answer.

import { routeExists } from './client';

export interface Capabilities {
  scan: boolean;
  results: boolean;
  searches: boolean;
  review: boolean;
  tracker: boolean;
  schedule: boolean;
  settings: boolean;
  packs: boolean;
  jobContext: boolean;
}

const PROBES: Record<keyof Capabilities, string> = {
  scan: '/api/scan/status',
  results: '/api/results/summary',
  searches: '/api/searches/filters',
  review: '/api/review-batches/sessions/active',
  tracker: '/api/tracker/momentum',
  schedule: '/api/schedule',
  settings: '/api/settings',
  packs: '/api/packs/presets',
  jobContext: '/api/apply-kit/job-context?job_id=0',
};

export async function probeCapabilities(): Promise<Capabilities> {
  const keys = Object.keys(PROBES) as (keyof Capabilities)[];
  const answers = await Promise.all(keys.map((key) => routeExists(PROBES[key])));
  return Object.fromEntries(keys.map((key, i) => [key, answers[i]])) as unknown as Capabilities;
}
