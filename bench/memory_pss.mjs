// The measuring half of bench/memory_pss, loaded by the end-to-end harness as its one spec: PSS of
// the page process (WebKitWebProcess) and of the whole program (UI process and the engine's
// processes) for a bare WebKitGTK window at about:blank, the program signed in with an empty
// workspace, and the program on the tasks module with 10,000 tasks; medians of TALVOR_BENCH_RUNS
// runs (default 3), each from a fresh user, read after the page has settled.
import { realpathSync } from 'node:fs';
import { spawn } from 'node:child_process';

import { ADA, FakeService } from '../tests/e2e/lib/service.mjs';
import { Session } from '../tests/e2e/lib/webdriver.mjs';
import { SIGN_IN_BUTTON, fillSignInForm, present } from '../tests/e2e/lib/workspace.mjs';
import { seedWorkspace, waitForFirstSync } from './lib/big-workspace.mjs';
import { countNamed, findProcess, memoryOf, processTree, pssByKind } from './lib/processes.mjs';

const runs = Number(process.env.TALVOR_BENCH_RUNS ?? 3);
// Seconds between the page being ready and the first reading: start-up garbage is collected and
// the engine's caches have shrunk by then.
const settle = Number(process.env.TALVOR_BENCH_SETTLE ?? 10) * 1000;
// Extra environment for the program alone ("NAME=value NAME=value"), to measure an engine knob
// against the same bare window.
const appEnv = Object.fromEntries(
  (process.env.TALVOR_BENCH_APP_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
);
const bare = process.env.TALVOR_BENCH_BARE;
// Which cases run: "bare,empty,tasks" by default.
const cases = new Set((process.env.TALVOR_BENCH_CASES ?? 'bare,empty,tasks').split(','));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const mb = (kb) => (kb / 1024).toFixed(1);

const isPage = (name) => name.startsWith('WebKitWebProces');

// Three readings a second apart after the settling time; the middle one by the page's PSS. Each
// is {page, pageDirty, pages, app, appDirty, tree, kinds, machine} (dirty: the private dirty
// pages): the largest page process, how many there are, the whole tree, the largest one's PSS
// by kind of mapping, and how many page processes ran on the machine then (others' too: they
// share the engine's library pages).
async function measure(rootPid) {
  await sleep(settle);
  const readings = [];
  for (let i = 0; i < 3; i += 1) {
    if (i > 0) await sleep(1000);
    const tree = processTree(rootPid).map((entry) => ({
      ...entry,
      ...(memoryOf(entry.pid) ?? { pss: 0, dirty: 0 }),
    }));
    const pages = tree.filter((entry) => isPage(entry.name)).sort((a, b) => b.pss - a.pss);
    if (pages.length === 0) throw new Error(`no page process under ${rootPid}`);
    readings.push({
      page: pages[0].pss,
      pageDirty: pages[0].dirty,
      pages: pages.length,
      app: tree.reduce((sum, entry) => sum + entry.pss, 0),
      appDirty: tree.reduce((sum, entry) => sum + entry.dirty, 0),
      tree: tree.map(({ name, pss }) => `${name} ${mb(pss)}`).join(', '),
      kinds: pssByKind(pages[0].pid),
      machine: countNamed('WebKitWebProces'),
    });
  }
  return readings.sort((a, b) => a.page - b.page)[1];
}

function withAppEnv(fn) {
  const saved = Object.fromEntries(Object.keys(appEnv).map((name) => [name, process.env[name]]));
  Object.assign(process.env, appEnv);
  try {
    return fn();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

// The program for a fresh user, signed in through the email dialog, its first sync done.
async function signedIn(context) {
  const profile = await withAppEnv(() => context.profile());
  await context.waitForInstanceGone();
  const session = await Session.start(profile.driver, context.app, ['--automation']);
  context.sessions.push(session);
  await fillSignInForm(session, ADA);
  await session.click(SIGN_IN_BUTTON);
  await waitForFirstSync(session);
  const pid = findProcess(realpathSync(context.app), profile.home);
  if (pid === null) throw new Error('the program process was not found');
  return { session, pid };
}

async function openTasks(session) {
  await session.execute(`
    const button = [...document.querySelectorAll('nav.desktop-sidebar-items button')]
      .find((candidate) => candidate.textContent.trim() === 'Tasks');
    button.click();`);
  // Until the tasks screen is there, the module shows a placeholder; the reading then says so.
  return session
    .waitFor(present('li.task-row'), { timeout: 60000 })
    .then(() => true)
    .catch(() => false);
}

export default async function register(suite, context) {
  const figures = { bare: [], empty: [], tasks: [] };
  let service = null;

  suite.after(() => {
    service?.close();
    report(figures);
  });

  for (let run = 1; run <= (cases.has('bare') ? runs : 0); run += 1) {
    suite.test(`bare window, run ${run}`, async () => {
      const profile = await context.profile();
      const child = spawn(bare, ['about:blank'], {
        env: profile.env,
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      try {
        await new Promise((resolve, reject) => {
          let output = '';
          child.stdout.on('data', (chunk) => {
            output += chunk;
            if (output.includes('loaded')) resolve();
          });
          child.once('exit', (code) => reject(new Error(`the bare window ended (${code})`)));
        });
        figures.bare.push(await measure(child.pid));
      } finally {
        child.kill('SIGTERM');
      }
    });
  }

  for (let run = 1; run <= (cases.has('empty') ? runs : 0); run += 1) {
    suite.test(`signed in, empty workspace, run ${run}`, async () => {
      service ??= await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
      const { pid } = await signedIn(context);
      figures.empty.push(await measure(pid));
    });
  }

  for (let run = 1; run <= (cases.has('tasks') ? runs : 0); run += 1) {
    suite.test(
      `tasks module, 10,000 tasks, run ${run}`,
      async () => {
        service ??= await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
        if (run === 1) await seedWorkspace(service, ADA.id);
        const { session, pid } = await signedIn(context);
        const rows = await openTasks(session);
        figures.tasks.push({ ...(await measure(pid)), rows });
      },
      { timeout: 300000 },
    );
  }
}

function report(figures) {
  const bareMedian = figures.bare.length ? median(figures.bare.map((r) => r.page)) : null;
  console.log(
    `memory (MB), medians of runs, read ${settle / 1000} s after the page was ready` +
      (Object.keys(appEnv).length ? `; program run with ${process.env.TALVOR_BENCH_APP_ENV}` : '') +
      ':',
  );
  console.log(
    `${'case'.padEnd(36)} ${'page PSS'.padStart(9)} ${'x bare'.padStart(7)} ${'page dirty'.padStart(10)} ` +
      `${'program PSS'.padStart(12)} ${'prog. dirty'.padStart(12)}   page PSS of each run`,
  );
  const rows = [
    ['bare WebKitGTK window, about:blank', figures.bare],
    ['signed in, empty workspace', figures.empty],
    ['tasks module, 10,000 tasks', figures.tasks],
  ];
  for (const [label, readings] of rows) {
    if (readings.length === 0) continue;
    const at = (pick) => mb(median(readings.map(pick)));
    const page = median(readings.map((r) => r.page));
    const ratio = bareMedian ? (page / bareMedian).toFixed(2) : '-';
    console.log(
      `${label.padEnd(36)} ${mb(page).padStart(9)} ${ratio.padStart(7)} ${at((r) => r.pageDirty).padStart(10)} ` +
        `${at((r) => r.app).padStart(12)} ${at((r) => r.appDirty).padStart(12)}   ` +
        readings.map((r) => mb(r.page)).join(', '),
    );
  }
  for (const [label, readings] of rows) {
    if (readings.length === 0) continue;
    const last = readings[readings.length - 1];
    const notes = [
      last.pages > 1 ? `${last.pages} page processes` : '',
      last.rows === false ? 'NO task rows were shown' : '',
      `${last.machine} page processes on the machine`,
    ].filter(Boolean);
    console.log(`${label}, last run: ${last.tree} (${notes.join('; ')}); page PSS by kind:`);
    for (const [kind, kb] of last.kinds.slice(0, 9))
      console.log(`    ${mb(kb).padStart(7)}  ${kind}`);
  }
}
