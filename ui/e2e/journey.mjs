// The end-to-end journey in Chromium against the real executable and the fake job boards:
// set titles and places → add two companies → scan → see matches → open one → save it → move it
// to Applied in the tracker → export CSV. A screenshot of each main screen goes to --out.
//
//   node e2e/journey.mjs --exe build/huntloom --fakeboards build/tools/fakeboards/hl_fakeboards \
//     --certs tools/fakeboards/make_certs --fixtures ../shared/fixtures/boards --out build/ui-e2e
//
// Everything listens on 127.0.0.1, and the whole run is bounded: past its limit every process
// it started is stopped and the run fails.

/* global document, window -- the page.evaluate and waitForFunction callbacks run in the page */

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const LIMIT_MS = 240_000;
const STEP_MS = 30_000;
const SCAN_MS = 120_000;
const BOARD_HOSTS = ['boards-api.greenhouse.io', 'api.lever.co'];
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function options() {
  const args = process.argv.slice(2);
  const found = {};
  for (let i = 0; i + 1 < args.length; i += 2) found[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['exe', 'fakeboards', 'certs', 'fixtures', 'out']) {
    if (!found[name]) throw new Error(`missing --${name}`);
  }
  found.chromium ??= '/usr/bin/chromium';
  return found;
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Starts a process and resolves with the first stdout line that `pattern` matches.
function startProcess(command, args, env, pattern, label) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const ready = new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`${label} did not start in time:\n${output}`)), STEP_MS);
    const read = (chunk) => {
      output += chunk.toString();
      const match = pattern.exec(output);
      if (match) {
        clearTimeout(timer);
        done(match);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', (chunk) => {
      output += chunk.toString();
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`${label} ended early (exit ${code}):\n${output}`));
    });
  });
  return { child, ready };
}

function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const opts = options();
const out = resolve(opts.out);
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const work = mkdtempSync(join(tmpdir(), 'huntloom-ui-e2e-'));
const started = [];
let browser = null;
let page = null;
let failed = false;

const deadline = setTimeout(async () => {
  console.error(`journey: still running after ${LIMIT_MS / 1000} s; stopping`);
  failed = true;
  await cleanup();
  process.exit(1);
}, LIMIT_MS);

async function cleanup() {
  try {
    if (browser) await browser.close();
  } catch {
    // the browser may already be gone
  }
  await Promise.all(started.map(stopProcess));
  rmSync(work, { recursive: true, force: true });
}

async function step(name, action) {
  const began = Date.now();
  await action();
  console.log(`journey: ${name} (${Date.now() - began} ms)`);
}

// A screenshot for a person to look at; every screen shown is also checked for raw records.
async function shot(name) {
  await page.screenshot({ path: join(out, `${name}.png`), fullPage: false });
  const body = await page.locator('body').innerText();
  check(!/[{[]\s*"[a-z_]+"\s*:/.test(body), `the ${name} screen shows a raw JSON record`);
}

// What the server says, read beside the page to confirm what the screen claims.
async function apiGet(base, path) {
  const response = await fetch(base + path);
  return response.json();
}

async function run() {
  // The fake boards under the real host names, with a throw-away certificate authority.
  const certs = join(work, 'certs');
  execFileSync(opts.certs, [certs, ...BOARD_HOSTS]);
  const fixtures = resolve(opts.fixtures);
  const routes = [
    {
      host: 'boards-api.greenhouse.io',
      target: '/v1/boards/vercel/jobs',
      answers: [{ file: join(fixtures, 'greenhouse/jobs_content_true_vercel.json'), content_type: 'application/json' }],
    },
    {
      host: 'api.lever.co',
      target: '/v0/postings/spotify',
      answers: [{ file: join(fixtures, 'lever/postings_mode_json_spotify.json'), content_type: 'application/json' }],
    },
  ];
  writeFileSync(join(work, 'routes.json'), JSON.stringify(routes));
  const boards = startProcess(
    opts.fakeboards,
    [
      '--cert',
      join(certs, 'server.pem'),
      '--key',
      join(certs, 'server.key'),
      '--fixtures',
      fixtures,
      '--routes',
      join(work, 'routes.json'),
      '--max-seconds',
      String(LIMIT_MS / 1000 + 30),
    ],
    {},
    /^(\d+)\s*$/m,
    'fake boards',
  );
  started.push(boards.child);
  const boardPort = Number((await boards.ready)[1]);

  const data = join(work, 'data');
  mkdirSync(data, { recursive: true });
  const app = startProcess(
    opts.exe,
    ['--serve', '--no-open'],
    {
      XDG_DATA_HOME: data,
      HUNTLOOM_TEST_GUARD_PORT: String(await freePort()),
      HUNTLOOM_TEST_CONNECT_TO: BOARD_HOSTS.map((host) => `${host}:443:127.0.0.1:${boardPort}`).join(','),
      HUNTLOOM_TEST_CA_FILE: join(certs, 'ca.pem'),
    },
    /Huntloom is running at (http:\/\/127\.0\.0\.1:\d+)/,
    'huntloom',
  );
  started.push(app.child);
  const base = (await app.ready)[1];

  const profile = join(work, 'profile');
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: opts.chromium,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1000, height: 680 },
    acceptDownloads: true,
    timeout: STEP_MS,
  });
  browser.setDefaultTimeout(STEP_MS);
  page = browser.pages()[0] ?? (await browser.newPage());
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  // The interface must never reach beyond the local server.
  const outside = [];
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(base) && !url.startsWith('data:') && !url.startsWith('blob:')) outside.push(url);
  });

  await step('a new install opens on the search set-up', async () => {
    await page.goto(base);
    await page.waitForURL(/#\/setup/);
    await page.getByRole('heading', { name: 'Your search' }).waitFor();
    await shot('setup');
  });

  await step('set titles', async () => {
    await page.getByLabel('Add job titles').fill('Account Executive, Android Engineer');
    await page.getByLabel('Add job titles').press('Enter');
    await page.getByText('Job titles (2)').waitFor();
  });

  await step('set places', async () => {
    const places = page.getByRole('heading', { name: 'Places and work mode' });
    check((await places.count()) === 1, 'the places section is missing: GET /api/settings is not answered by this build');
    await page.getByLabel('Remote and on-site').check();
    await page.getByRole('textbox', { name: /^Places/ }).fill('London');
    await page.getByRole('button', { name: 'Save places' }).click();
    await page.getByText('Places saved').waitFor();
    const settings = await apiGet(base, '/api/settings');
    check(JSON.stringify(settings.location.cities) === '["London"]', `places not stored: ${JSON.stringify(settings.location)}`);
  });

  await step('add two companies by their board addresses', async () => {
    await page.getByRole('button', { name: 'Paste addresses' }).click();
    await page.getByLabel(/Careers page or job-board addresses/).fill('https://boards.greenhouse.io/vercel\nhttps://jobs.lever.co/spotify');
    await page.getByRole('button', { name: 'Add companies' }).click();
    await page.getByText('Added 2 companies').waitFor();
    await page.getByText('2 companies', { exact: true }).waitFor();
  });

  await step('scan', async () => {
    const next = page.getByRole('button', { name: 'Continue to scan' });
    check(await next.isVisible(), 'no scan screen: /api/scan/status is not answered by this build');
    await next.click();
    await page.waitForURL(/#\/scan/);
    const start = page.getByRole('button', { name: 'Start scan' });
    await start.waitFor();
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Start scan');
      return button && !button.disabled;
    });
    await shot('scan');
    await start.click();
    await page.getByRole('heading', { name: /Scan (finished|stopped|failed)/ }).waitFor({ timeout: SCAN_MS });
    check(await page.getByRole('heading', { name: 'Scan finished' }).isVisible(), 'the scan did not finish normally');
    await page.getByRole('heading', { name: 'Last scan' }).waitFor();
    await shot('scan-report');
  });

  await step('see matches and open one', async () => {
    await page.getByRole('link', { name: 'Results' }).click();
    await page.waitForURL(/#\/results/);
    const match = page.getByRole('button', { name: /Account Executive, Commercial/ });
    await match.waitFor();
    await match.click();
    await page.getByRole('heading', { name: 'Account Executive, Commercial', level: 2 }).waitFor();
    await page.getByRole('heading', { name: 'Why it matched' }).waitFor();
    // The posting's own description, as the board gave it, not a note that none was kept.
    await page
      .getByText(/Vercel is the agentic infrastructure company/)
      .first()
      .waitFor();
    check(!(await page.getByText(/kept no description text/).isVisible()), 'the results detail says no description was kept');
    await shot('results');
  });

  let matchId = 0;
  await step('save it', async () => {
    await page.getByRole('group', { name: 'Decision' }).getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved to your tracker.').waitFor();
    const saved = await apiGet(base, '/api/results?show=saved');
    check(
      saved.matches.length === 1 && saved.matches[0].job_title === 'Account Executive, Commercial',
      `saved matches: ${JSON.stringify(saved.matches.map((m) => m.job_title))}`,
    );
    matchId = saved.matches[0].id;
  });

  await step('the review screen lists the scan batch', async () => {
    const review = page.getByRole('link', { name: 'Review' });
    if ((await review.count()) === 0) {
      console.log('journey: no review screen in this build (no /api/review-batches)');
      return;
    }
    await review.click();
    await page.getByRole('heading', { name: 'Review', level: 1 }).waitFor();
    await page
      .getByText(/Dig #\d+/)
      .first()
      .waitFor();
    await shot('review');
    // A session decided from the keyboard: R rejects the card on screen.
    await page.getByRole('button', { name: /^All \d+$/ }).click();
    await page.getByRole('heading', { name: /Reviewing \d+ jobs/ }).waitFor();
    await page.getByText('Card 1 of').waitFor();
    await page.locator('details.card-description summary').click();
    await page.locator('details.card-description .description p').first().waitFor();
    await page.locator('details.card-description summary').click();
    await page.keyboard.press('r');
    await page.getByText(/^1 of \d+ decided$/).waitFor();
    await shot('review-session');
    await page.getByRole('button', { name: 'Pause' }).click();
  });

  await step('move it to Applied in the tracker', async () => {
    const tracker = page.getByRole('link', { name: 'Tracker' });
    check((await tracker.count()) === 1, 'no tracker screen: /api/tracker is not answered by this build');
    await tracker.click();
    const board = page.getByLabel('Pipeline board');
    await board.waitFor();
    await board
      .getByRole('region', { name: 'Saved' })
      .getByRole('button', { name: /Account Executive, Commercial/ })
      .click();
    // The drawer's own Stage field: the filter bar's Sort field also carries a "Stage" option, and the
    // drawer shows a loading card for a moment before its form.
    await page.getByRole('dialog', { name: 'Tracked job' }).getByRole('combobox', { name: 'Stage', exact: true }).selectOption('Applied');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await board
      .getByRole('region', { name: 'Applied' })
      .getByRole('button', { name: /Account Executive, Commercial/ })
      .waitFor();
    const row = await apiGet(base, `/api/tracker/${matchId}`);
    check(
      row.ok && row.row.status === 'Applied' && row.row.date_applied,
      `tracker row: ${JSON.stringify(row.row && { status: row.row.status, date_applied: row.row.date_applied })}`,
    );
    await shot('tracker');
  });

  await step('export CSV', async () => {
    await page.getByRole('link', { name: 'Results' }).click();
    await page.getByLabel('Export').selectOption('all');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export CSV' }).click()]);
    const file = join(out, 'huntloom-matches.csv');
    await download.saveAs(file);
    const text = readFileSync(file, 'utf8');
    const [header, ...rows] = text.split('\r\n').filter((line) => line.length > 0);
    check(header.startsWith('Stars,Score,Job Title,Company,Location'), `CSV header: ${header}`);
    check(
      rows.some((line) => line.includes('Account Executive, Commercial')),
      'the saved match is not in the CSV',
    );
  });

  await step('companies and schedule screens', async () => {
    await page.getByRole('link', { name: 'Companies' }).click();
    await page.getByRole('heading', { name: 'Your list' }).waitFor();
    await page
      .getByRole('cell', { name: /Vercel/ })
      .first()
      .waitFor();
    await shot('companies');
    const schedule = page.getByRole('link', { name: 'Schedule' });
    if ((await schedule.count()) === 1) {
      await schedule.click();
      await page.getByRole('heading', { name: 'Automatic scans' }).waitFor();
      await shot('schedule');
    }
  });

  await step('packs screen previews a pack', async () => {
    const packs = page.getByRole('link', { name: 'Packs' });
    if ((await packs.count()) === 1) {
      await packs.click();
      await page.getByRole('heading', { name: 'Quick start' }).waitFor();
      await page
        .getByRole('button', { name: /^Preview / })
        .first()
        .click();
      await page.getByText(/changes your scan by/).waitFor();
      await shot('packs');
    }
  });

  await step('places that leave jobs out are named after a scan', async () => {
    await page.getByRole('link', { name: 'Your search', exact: true }).click();
    await page.getByRole('textbox', { name: /^Places/ }).fill('Portland, OR');
    await page.getByRole('button', { name: 'Save places' }).click();
    await page.getByText(/Places saved/).waitFor();
    await page.getByRole('link', { name: 'Scan', exact: true }).click();
    const start = page.getByRole('button', { name: 'Start scan' });
    await start.waitFor();
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Start scan');
      return button && !button.disabled;
    });
    await start.click();
    await page.getByRole('heading', { name: /Scan (finished|stopped|failed)/ }).waitFor({ timeout: SCAN_MS });
    await page
      .getByText(/outside your places/)
      .first()
      .waitFor();
    await page.getByRole('button', { name: 'Change places' }).first().waitFor();
    await shot('scan-places');
  });

  await step('every screen at 1280 and 1000 px: nothing cut off, no page-wide sideways scroll', async () => {
    const links = page.getByRole('navigation', { name: 'Main' }).getByRole('link');
    const names = await links.allInnerTexts();
    for (const [width, height] of [
      [1280, 800],
      [1000, 700],
    ]) {
      await page.setViewportSize({ width, height });
      for (const name of names) {
        await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name, exact: true }).click();
        await page.getByRole('heading', { level: 1 }).first().waitFor();
        await page.waitForLoadState('networkidle');
        // Screens show a loading line until their data arrives; the picture is of the loaded screen.
        await page.waitForFunction(() => document.querySelectorAll('p.muted[role="status"]').length === 0, null, { timeout: STEP_MS });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        check(overflow <= 0, `${name} at ${width} px scrolls the page sideways by ${overflow} px`);
        await shot(`${name.toLowerCase().replace(/[^a-z]+/g, '-')}-${width}`);
      }
    }
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tracker', exact: true }).click();
    const board = page.getByLabel('Pipeline board');
    await board.waitFor();
    await page.setViewportSize({ width: 1280, height: 800 });
    const cut = await board.evaluate((element) => element.scrollWidth - element.clientWidth);
    check(cut <= 1, `the tracker board is cut off at 1280 px by ${cut} px`);
  });

  await step('no script errors and no requests beyond the local server', async () => {
    check(pageErrors.length === 0, `page errors: ${pageErrors.join(' | ')}`);
    check(outside.length === 0, `requests beyond the local server: ${outside.join(' ')}`);
  });
}

try {
  await run();
  console.log(`journey: passed; screenshots in ${out}`);
} catch (error) {
  failed = true;
  console.error(`journey: FAILED: ${error.message}`);
  if (page) await page.screenshot({ path: join(out, 'failure.png') }).catch(() => undefined);
} finally {
  clearTimeout(deadline);
  await cleanup();
}
process.exit(failed ? 1 : 0);
