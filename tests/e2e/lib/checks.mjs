// Checks both spec files make of a running page: the load under the policy, the blocked
// foreign requests, secrets kept out of plain files, and timers while the window is hidden.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';

export async function checkPageUnderPolicy(session) {
  assert.equal(await session.currentUrl(), 'talvor://localhost/index.html');
  const page = await session.execute(`return {
    origin: location.origin,
    secure: isSecureContext,
    uuid: typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : null,
    subtle: typeof crypto.subtle?.digest === 'function',
    modules: [...document.querySelectorAll('script[type=module]')].length,
  }`);
  assert.equal(page.origin, 'talvor://localhost');
  assert.equal(page.secure, true, 'the page must be a secure context');
  assert.match(page.uuid ?? '', /^[0-9a-f-]{36}$/);
  assert.equal(page.subtle, true);
  assert.ok(page.modules > 0);
  // The interface's module script ran: it renders into #root.
  await session.waitFor('return document.getElementById("root")?.childElementCount > 0');
}

// A fetch to a foreign origin and a foreign image are refused by the page's policy.
export async function checkForeignRequestsBlocked(session) {
  const outcome = await session.executeAsync(`const done = arguments[0];
    const violations = [];
    document.addEventListener('securitypolicyviolation',
      (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
    const fetched = fetch('https://foreign.example/data.json').then(() => 'loaded', () => 'refused');
    const image = new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('refused');
      img.src = 'https://foreign.example/pixel.png';
    });
    Promise.all([fetched, image]).then(([fetch, image]) =>
      setTimeout(() => done({ fetch, image, violations }), 200));`);
  assert.deepEqual([outcome.fetch, outcome.image], ['refused', 'refused']);
  assert.ok(
    outcome.violations.some((v) => v.startsWith('connect-src https://foreign.example')),
    JSON.stringify(outcome.violations),
  );
  assert.ok(
    outcome.violations.some((v) => v.startsWith('img-src https://foreign.example')),
    JSON.stringify(outcome.violations),
  );
}

// No file under the folder holds the text (credentials live only in the Secret Service).
export function assertNotInFiles(folder, text) {
  const needle = Buffer.from(text);
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = path.join(dir, name);
      const info = statSync(file, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(file);
      else if (info.isFile() && info.size < 64 << 20) {
        assert.ok(!readFileSync(file).includes(needle), `${file} holds the secret in the clear`);
      }
    }
  };
  walk(folder);
}

// Starts a one-second ticker, runs `hide`, waits, and answers how many ticks the hidden page saw.
export async function ticksWhileHidden(session, hide, seconds) {
  await session.execute(`window.__e2eTicks = 0;
    window.__e2eTicker = setInterval(() => { window.__e2eTicks += 1; }, 1000);`);
  await hide();
  await session.waitFor('return document.visibilityState === "hidden"');
  await session.execute('window.__e2eTicks = 0;');
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return session.execute('return [window.__e2eTicks, document.visibilityState]');
}

// Waits until `probe` answers something truthy (outside the page: files, the fake service).
export async function waitUntil(
  probe,
  { timeout = 10000, interval = 200, what = 'a condition' } = {},
) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
