// Screens are addressed by the location hash (#/results): the server serves one page.

export type ScreenName = 'setup' | 'companies' | 'packs' | 'scan' | 'results' | 'review' | 'tracker' | 'schedule';

export const SCREENS: ScreenName[] = ['setup', 'companies', 'packs', 'scan', 'results', 'review', 'tracker', 'schedule'];

// `name` is the address as typed: empty for the start page, or a screen that may not exist.
export function parseHash(hash: string): { screen: ScreenName | null; name: string; section: string } {
  const [name = '', section = ''] = hash.replace(/^#\/?/, '').split('/');
  return { screen: (SCREENS as string[]).includes(name) ? (name as ScreenName) : null, name, section };
}

// The server names a place to fix something ("keywords", "settings", …); this is our screen for it.
export function screenForView(view: string): { screen: ScreenName; section: string } {
  switch (view) {
    case 'keywords':
      return { screen: 'setup', section: 'titles' };
    case 'settings':
      return { screen: 'setup', section: 'places' };
    case 'companies':
    case 'review':
      return { screen: 'companies', section: '' };
    case 'schedule':
      return { screen: 'schedule', section: '' };
    case 'tracker':
      return { screen: 'tracker', section: '' };
    case 'scan':
      return { screen: 'scan', section: '' };
    default:
      return { screen: 'results', section: '' };
  }
}

export function go(screen: ScreenName, section = ''): void {
  window.location.hash = section ? `#/${screen}/${section}` : `#/${screen}`;
}
