// The dashboard in Debian's Chromium, driven by playwright-core, against the agent and peers
// DashboardBrowserTest started (their ports in the setup file named by the first argument).
// Every wait is bounded; nothing here measures speed.

import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {mkdirSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {promisify} from 'node:util';

const setup = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const {chromium} = createRequire(`${setup.modules}/`)('playwright-core');
const execFileAsync = promisify(execFile);

const WAIT = 90000;
const PAGES = ['overview', 'proxies', 'chains', 'finder', 'events', 'settings'];
const HOSTILE = '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2">';

const log = (text) => console.log(`[dashboard] ${text}`);

// curl through the agent's listen port (SOCKS5 unless told); the body's length.
async function fetchThroughAgent(path, proxy = `socks5://127.0.0.1:${setup.listen_port}`) {
  const {stdout} = await execFileAsync('curl', ['-s', '-m', '60', '--path-as-is',
    '-x', proxy, `${setup.origin}${path}`],
  {timeout: 90000, maxBuffer: 64 << 20, encoding: 'buffer'});
  return stdout.length;
}

async function waitFor(condition, what) {
  const deadline = Date.now() + WAIT;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

async function openPage(page, name) {
  await page.getByRole('navigation', {name: 'Pages'}).locator(`a[href="#${name}"]`).click();
  await page.waitForFunction((n) => location.hash === `#${n}`, name);
}

// Every control named for assistive technology; the page no wider than the window.
async function checkPageShape(page, where) {
  const unnamed = await page.evaluate(() => [...document.querySelectorAll(
    'input, select, textarea, button')].filter((el) => el.offsetParent !== null).filter((el) => {
    if (el.tagName === 'BUTTON') return !(el.textContent.trim() || el.getAttribute('aria-label'));
    return !(el.labels && el.labels.length) && !el.getAttribute('aria-label') &&
      !el.getAttribute('aria-labelledby');
  }).map((el) => el.outerHTML.slice(0, 120)));
  assert.deepEqual(unnamed, [], `controls without a name on ${where}`);
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 1, `${where} is ${overflow}px wider than the window`);
}

let page = null;
const problems = [];

async function main(browser) {
  const context = await browser.newContext({viewport: {width: 1280, height: 800}});
  page = await context.newPage();
  page.setDefaultTimeout(WAIT);
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    // A refused token is a 401 the browser reports; anything else is a fault of the page.
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource'))
      problems.push(`console: ${m.text()}`);
  });
  page.on('dialog', (d) => d.accept());

  log('the login page comes with its policy');
  const first = await page.goto(setup.url);
  const csp = first.headers()['content-security-policy'] || '';
  assert.match(csp, /script-src 'self'/);
  assert.doesNotMatch(csp, /unsafe-inline/);
  assert.equal(await page.evaluate(() => document.querySelectorAll('script:not([src])').length), 0);

  log('a wrong token is refused, the right one logs in (kept in the tab, no cookie)');
  await page.getByLabel('TOKEN').fill('not-the-token');
  await page.getByRole('button', {name: 'LOG IN'}).click();
  await page.locator('#login-error', {hasText: 'NOT THE AGENT'}).waitFor();
  await page.getByLabel('TOKEN').fill(setup.token);
  await page.getByRole('button', {name: 'LOG IN'}).click();
  await page.getByRole('heading', {name: 'OVERVIEW', level: 1}).waitFor();
  assert.equal(await page.evaluate(() => document.cookie), '');
  assert.equal(await page.evaluate((t) => Object.values(sessionStorage).includes(t), setup.token),
    true);
  assert.equal(await page.evaluate(() => localStorage.length), 0);

  log('settings: a number out of range is brought into it; the checker script is set');
  await openPage(page, 'settings');
  const threads = page.getByLabel('CHECKER THREADS', {exact: true});
  await threads.fill('9');
  await threads.press('Tab');
  assert.equal(await threads.inputValue(), '3');
  await page.getByLabel('CHECKER SCRIPT URL', {exact: true}).fill(setup.checker_url);
  await page.getByLabel('USE CHECKER SCRIPT', {exact: true}).check();
  await page.getByRole('button', {name: 'APPLY'}).click();
  await page.locator('#settings-applied', {hasText: 'CHECKER SCRIPT URL'}).waitFor();

  log('proxy list: paste an import, check it');
  await openPage(page, 'proxies');
  const list = [setup.danted_port, setup.microsocks_port, setup.dead_port]
    .map((p) => `127.0.0.1:${p}`).join('\n');
  await page.getByLabel('PROXIES, ONE A LINE OR AS A PAGE\'S TEXT').fill(list);
  await page.getByRole('button', {name: 'IMPORT', exact: true}).click();
  await page.locator('#proxy-count', {hasText: '3 PROXIES MATCH'}).waitFor();
  await page.getByRole('button', {name: 'CHECK ALL'}).click();
  await page.locator('#check-text', {hasText: 'LAST CHECK: 3 OF 3'}).waitFor();
  const results = page.locator('#check-results tbody tr');
  assert.equal(await results.count(), 3);
  assert.equal(await page.locator('#check-results .state.GOOD').count(), 2);
  assert.equal(await page.locator('#check-results .state.BAD').count(), 1);

  log('sorting by port, then filtering GOOD');
  await page.getByRole('button', {name: /^PORT/}).click();
  await page.locator('#proxy-table th[aria-sort="ascending"]', {hasText: 'PORT'}).waitFor();
  await page.getByLabel('STATE', {exact: true}).selectOption('GOOD');
  await page.getByRole('button', {name: 'FILTER', exact: true}).click();
  await page.locator('#proxy-count', {hasText: '2 PROXIES MATCH'}).waitFor();

  log('a hostile location is shown as text');
  const listRequest = (url) => url.pathname === '/v1/proxies';
  await page.route(listRequest, async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    for (const p of body.proxies) p.location = HOSTILE;
    await route.fulfill({response, json: body});
  }, {times: 1});
  await page.getByRole('button', {name: 'FILTER', exact: true}).click();
  await page.locator('#proxy-table td', {hasText: '<script>'}).first().waitFor();
  assert.equal(await page.locator('#proxy-table script, #proxy-table img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.unroute(listRequest);

  log('chains: build a two-hop chain from the list, check it, make it the default, start it');
  await openPage(page, 'chains');
  const builder = page.locator('#chain-builder');
  await builder.getByLabel('NAME', {exact: true}).fill('TWO HOPS');
  await builder.getByLabel('PORT', {exact: true}).first().fill(String(setup.chain_port));
  await builder.getByLabel('TYPE', {exact: true}).selectOption('SOCKS5');
  const pick = builder.getByLabel('PROXY OF THE LIST');
  for (const port of [setup.danted_port, setup.microsocks_port]) {
    await page.waitForFunction((p) => [...document.querySelectorAll('#chain-builder option')]
      .some((o) => o.textContent.includes(`:${p} `)), port);
    const value = await pick.evaluate((sel, p) => [...sel.options]
      .find((o) => o.textContent.includes(`:${p} `)).value, port);
    await pick.selectOption(value);
    await builder.getByRole('button', {name: 'ADD PROXY'}).click();
  }
  // A random link added and taken away again.
  await builder.getByRole('button', {name: 'ADD RANDOM PROXY'}).click();
  await builder.getByRole('button', {name: 'REMOVE HOP 3'}).click();
  assert.equal(await page.locator('#hop-list li').count(), 2);
  await builder.getByRole('button', {name: 'CREATE CHAIN'}).click();
  await page.locator('#chain-table td', {hasText: 'TWO HOPS'}).waitFor();

  await page.getByRole('button', {name: 'CHECK TWO HOPS'}).click();
  await page.locator('#chain-check td', {hasText: 'GOOD'}).waitFor();
  const hopTimes = await page.locator('#chain-check td[data-label="HOP TIMES"] li').allTextContents();
  assert.equal(hopTimes.length, 2, hopTimes.join(' | '));
  assert.ok(hopTimes.every((t) => / MS$/.test(t)), hopTimes.join(' | '));
  const path = await page.locator('#chain-check td[data-label="PATH"]').textContent();
  assert.ok(path.includes(String(setup.microsocks_port)), path);

  await page.getByLabel('TWO HOPS IS THE DEFAULT SOCKS5 CHAIN').check();
  await page.locator('#toast', {hasText: 'IS THE DEFAULT SOCKS5 CHAIN'}).waitFor();
  await page.getByRole('button', {name: 'START TWO HOPS'}).click();
  await page.locator('#chain-table .state.RUNNING').waitFor();

  log('events: the live tail shows a fetch through the chain, hostile text as text');
  await openPage(page, 'events');
  await page.locator('#stream-state', {hasText: 'FOLLOWING'}).waitFor();
  assert.equal(await fetchThroughAgent('/bytes/3000'), 3000);
  // An HTTP request's event names its URL: a hostile one.
  await fetchThroughAgent(`/${HOSTILE.replace(/ /g, '')}`, `http://127.0.0.1:${setup.listen_port}`);
  await page.locator('#event-list .event.REQUEST', {hasText: 'service: TWO HOPS'}).first()
    .waitFor();
  await page.locator('#event-list .event', {hasText: '<script>'}).first().waitFor();
  assert.equal(await page.locator('#event-list script, #event-list img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.getByLabel('SEARCH').fill('TWO HOPS');
  await page.getByRole('button', {name: 'SHOW'}).click();
  await waitFor(async () => (await page.locator('#event-list .event').count()) >= 1 &&
    (await page.locator('#event-list .event', {hasNotText: 'TWO HOPS'}).count()) === 0,
  'the search to leave only matching events');
  await page.getByLabel('TYPE').selectOption('ERROR');
  await waitFor(async () => (await page.locator('#event-list .event.REQUEST').count()) === 0,
    'the type filter to leave no REQUEST event');

  log('overview: the traffic chart moves with a fetch');
  await openPage(page, 'overview');
  await page.locator('#agent-state', {hasText: 'ON, LISTENING'}).waitFor();
  await page.locator('dd[data-figure="PROXY CHAINS"]', {hasText: '1'}).waitFor();
  await page.waitForTimeout(2500);
  assert.equal(await fetchThroughAgent('/bytes/4000000'), 4000000);
  await waitFor(async () => Number(await page.locator('#traffic-chart svg').first()
    .getAttribute('data-peak')) > 0, 'the traffic chart to show the fetch');
  await waitFor(async () => Number(await page.locator('#traffic-chart svg').nth(1)
    .getAttribute('data-peak')) > 0, 'the request chart to show the fetch');
  await page.locator('#traffic-chart polyline').first().waitFor();

  log('finder: a source, an update with its progress, the source\'s health');
  await openPage(page, 'finder');
  await page.getByLabel('URL', {exact: true}).fill(setup.finder_url);
  await page.getByRole('button', {name: 'ADD SOURCE'}).click();
  await page.locator('#source-table td', {hasText: setup.finder_url}).waitFor();
  await page.getByRole('button', {name: 'UPDATE', exact: true}).click();
  await page.locator('#update-text', {hasText: 'LAST UPDATE'}).waitFor();
  await page.locator('#source-table td[data-label="ADDED"]', {hasText: '2'}).waitFor();
  await page.locator('#source-table .state.GOOD').waitFor();

  log('chains: a stopped chain is edited (name, hops); refused edits show their reason');
  await openPage(page, 'chains');
  await page.getByRole('button', {name: 'STOP TWO HOPS'}).click();
  await page.locator('#chain-table .state.STOPPED').waitFor();
  // The keyboard reaches EDIT; the builder is filled with the chain.
  await page.getByRole('button', {name: 'EDIT TWO HOPS'}).focus();
  await page.keyboard.press('Enter');
  await builder.getByRole('button', {name: 'SAVE CHANGES'}).waitFor();
  assert.equal(await builder.getByLabel('NAME', {exact: true}).inputValue(), 'TWO HOPS');
  assert.equal(await builder.getByLabel('PORT', {exact: true}).first().inputValue(),
    String(setup.chain_port));
  assert.equal(await page.locator('#hop-list li').count(), 2);
  await checkPageShape(page, 'chains in edit mode');
  mkdirSync(setup.screenshots, {recursive: true});
  await page.screenshot({path: `${setup.screenshots}/chains-edit-1280x800.png`, fullPage: true});

  // A port the agent itself listens on.
  const portField = builder.getByLabel('PORT', {exact: true}).first();
  await portField.fill(String(setup.listen_port));
  await builder.getByRole('button', {name: 'SAVE CHANGES'}).click();
  await page.locator('#toast.error', {hasText: 'IS ALREADY USED BY ORVANDELQUISTRAM'}).waitFor();
  await portField.fill(String(setup.chain_port));

  // Started meanwhile from elsewhere: the agent refuses to change a running chain.
  const apiCall = (method, path) => page.evaluate(async ({method, path, token}) =>
    (await fetch(path, {method, headers: {Authorization: `Bearer ${token}`}})).status,
  {method, path, token: setup.token});
  const chainId = await page.evaluate(async (token) => (await (await fetch('/v1/chains',
    {headers: {Authorization: `Bearer ${token}`}})).json()).chains
    .find((c) => c.name === 'TWO HOPS').id, setup.token);
  assert.equal(await apiCall('POST', `/v1/chains/${chainId}/start`), 202);
  await builder.getByRole('button', {name: 'SAVE CHANGES'}).click();
  await page.locator('#toast.error', {hasText: 'PLEASE STOP THE PROXY CHAIN'}).waitFor();
  await page.locator('#chain-table .state.RUNNING').waitFor();
  assert.equal(await apiCall('POST', `/v1/chains/${chainId}/stop`), 202);
  await page.locator('#chain-table .state.STOPPED').waitFor();

  // The first hop goes, a random SOCKS5 link comes last; the new name and links are listed.
  await builder.getByLabel('NAME', {exact: true}).fill('EDITED HOPS');
  await builder.getByRole('button', {name: 'REMOVE HOP 1'}).click();
  await builder.locator('fieldset').getByLabel('SOCKS5', {exact: true}).check();
  await builder.getByRole('button', {name: 'ADD RANDOM PROXY'}).click();
  assert.equal(await page.locator('#hop-list li').count(), 2);
  await builder.getByRole('button', {name: 'SAVE CHANGES'}).click();
  await page.locator('#toast', {hasText: 'PROXY CHAIN EDITED HOPS SAVED.'}).waitFor();
  await builder.getByRole('button', {name: 'CREATE CHAIN'}).waitFor();
  await page.locator('#chain-table td', {hasText: 'EDITED HOPS'}).waitFor();
  assert.equal(await page.locator('#chain-table td', {hasText: 'TWO HOPS'}).count(), 0);
  const links = await page.locator('#chain-table td[data-label="LINKS"] li').allTextContents();
  assert.equal(links.length, 2, links.join(' | '));
  assert.ok(links[0].includes(`:${setup.microsocks_port} `), links.join(' | '));
  assert.match(links[1], /^RANDOM: SOCKS5/, links.join(' | '));
  assert.equal(await page.locator('#hop-list li').count(), 0);

  // CANCEL leaves the chain as it was.
  await page.getByRole('button', {name: 'EDIT EDITED HOPS'}).click();
  await builder.getByLabel('NAME', {exact: true}).fill('NOT SAVED');
  await builder.getByRole('button', {name: 'CANCEL THE CHANGES'}).click();
  await builder.getByRole('button', {name: 'CREATE CHAIN'}).waitFor();
  assert.equal(await builder.getByLabel('NAME', {exact: true}).inputValue(), '');
  await page.locator('#chain-table td', {hasText: 'EDITED HOPS'}).waitFor();

  log('keyboard: the page links work with Enter');
  await page.getByRole('link', {name: 'EVENTS'}).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('heading', {name: 'EVENTS', level: 1}).waitFor();

  log('screenshots of every page at 1280x800, at phone width and at 200% zoom');
  mkdirSync(setup.screenshots, {recursive: true});
  for (const [size, viewport] of [['1280x800', {width: 1280, height: 800}],
    ['phone', {width: 390, height: 844}], ['zoom200', {width: 640, height: 400}]]) {
    await page.setViewportSize(viewport);
    for (const name of PAGES) {
      await openPage(page, name);
      await page.waitForTimeout(1200);
      await checkPageShape(page, `${name} at ${size}`);
      await page.screenshot({path: `${setup.screenshots}/${name}-${size}.png`,
        fullPage: size !== 'zoom200'});
    }
  }
  await page.setViewportSize({width: 1280, height: 800});

  log('log out');
  await page.getByRole('button', {name: 'LOG OUT'}).click();
  await page.getByLabel('TOKEN').waitFor();
  assert.equal(await page.evaluate(() => sessionStorage.length), 0);
  await page.screenshot({path: `${setup.screenshots}/login-1280x800.png`});

  assert.deepEqual(problems, []);
}

const browser = await chromium.launch({executablePath: setup.chromium, headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []});
try {
  await main(browser);
  log('done');
} catch (e) {
  console.error(e);
  process.exitCode = 1;
  if (page) {
    // What the page showed when it failed, for the log and a look.
    console.error(`status line: ${await page.locator('#toast').textContent().catch(() => '')}`);
    console.error(`page problems: ${problems.join('\n')}`);
    console.error(await page.evaluate(() => [...document.querySelectorAll('select')].map((x) => x.outerHTML).join('\n')));
    mkdirSync(setup.screenshots, {recursive: true});
    await page.screenshot({path: `${setup.screenshots}/failure.png`, fullPage: true})
      .catch(() => {});
  }
} finally {
  await browser.close();
}
