// Pack records from the server and how the Packs screen orders them.

import type { ScopeSummary } from '../api/types';

export type PackSection = 'update_available' | 'active' | 'paused' | 'available';

export interface Pack {
  key: string;
  name: string;
  description: string;
  category: string;
  count: number;
  active: boolean;
  section: PackSection;
  keyed: boolean;
  unlock_message: string;
  examples: string[];
}

export interface PacksAnswer {
  packs: Pack[];
  summary: ScopeSummary;
}

export interface Preset {
  key: string;
  name: string;
  pack_keys: string[];
}

export interface PackChange {
  ok: boolean;
  reason?: string;
  message?: string;
  active?: boolean;
  coverage?: ScopeSummary;
  coverage_delta?: number;
}

export interface PackPreview {
  ok: boolean;
  reason?: string;
  pack?: Pack;
  companies?: { id: number; name: string; favorite: boolean }[];
  unique_company_count?: number;
  overlap_count?: number;
  coverage_delta?: number;
}

export const SECTION_ORDER: PackSection[] = ['update_available', 'active', 'paused', 'available'];

export const SECTION_LABELS: Record<PackSection, string> = {
  update_available: 'Updates available',
  active: 'Active',
  paused: 'Paused',
  available: 'Available',
};

// Sections in a fixed order, empty ones left out; an unknown section lands in "available" so no pack is hidden.
export function groupBySection(packs: Pack[]): { section: PackSection; packs: Pack[] }[] {
  const groups = new Map<PackSection, Pack[]>(SECTION_ORDER.map((s) => [s, []]));
  for (const pack of packs) {
    const section = SECTION_ORDER.includes(pack.section) ? pack.section : 'available';
    groups.get(section)!.push(pack);
  }
  return SECTION_ORDER.filter((s) => groups.get(s)!.length > 0).map((s) => ({ section: s, packs: groups.get(s)! }));
}

// "+12 companies", "−3 companies", "No change in companies".
export function deltaText(delta: number): string {
  if (!delta) return 'No change in companies';
  const size = Math.abs(delta);
  return `${delta > 0 ? '+' : '−'}${size} ${size === 1 ? 'company' : 'companies'}`;
}
