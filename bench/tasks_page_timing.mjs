// The measuring half of bench/tasks_page_timing, loaded by the end-to-end harness as its one spec:
// with 10,000 tasks in 20 lists (500 of them with subtasks) pulled by a fresh user, the time from
// the navigation click to the tasks module's rows painted, from one completion click to the
// desktop's answer to the write it makes, and from one keystroke in the tasks search to the
// filtered board painted; medians of TALVOR_BENCH_RUNS runs (default 5), each from a fresh user,
// with the share of each in which the page's main thread was busy, and of that the JSON text.
import { loadavg } from 'node:os';

import { ADA, FakeService } from '../tests/e2e/lib/service.mjs';
import { ELEMENT, Session } from '../tests/e2e/lib/webdriver.mjs';
import { SIGN_IN_BUTTON, fillSignInForm, present } from '../tests/e2e/lib/workspace.mjs';
import { seedWorkspace, waitForFirstSync } from './lib/big-workspace.mjs';

const runs = Number(process.env.TALVOR_BENCH_RUNS ?? 5);
// TALVOR_BENCH_VERBOSE=1 prints each step of a run as it ends.
const verbose = process.env.TALVOR_BENCH_VERBOSE === '1';
let stepStarted = Date.now();
const step = (what) => {
  if (verbose) console.log(`  ${what} (${Date.now() - stepStarted} ms)`);
  stepStarted = Date.now();
};
const SIDEBAR_BUTTONS = 'nav.desktop-sidebar-items button';
const ROW = 'li.task-row';
const COMPLETE = 'input[type=checkbox][aria-label^="Complete "]';
const SEARCH_INLINE = '.tasks-page-header .search-bar-inline:not([hidden]) input';
const SEARCH_COMPACT = '.tasks-page-header .search-button-compact:not([hidden])';
const SEARCH_POPOVER = '.tasks-page-header .search-popover-dropdown input';
// The keystroke typed into the empty search: a digit that about a third of the titles hold.
const KEY = '7';
// How long the board must stay unchanged after a keystroke for it to count as settled.
const QUIET = 750;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Put in the page once per run. Every desktop command goes through the global fetch (the bridge's
// invoke looks it up at each call) and the store's document text through the global JSON, so
// wrapping those two notes each command's span, from the call to its answer's text, and each
// JSON call's span. A DOM watcher notes the last change, and each measurement's end is the
// animation frame after it plus one task (the frame's paint is done by then).
const INSTRUMENT = `
  if (window.__bench) return;
  const bench = (window.__bench = { commands: [], json: [], lastChange: 0 });
  const originalFetch = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === 'string' ? input : input.url;
    if (!url.startsWith('ipc://')) return originalFetch.call(this, input, init);
    const span = { command: decodeURIComponent(url.slice('ipc://localhost/'.length)),
                   start: performance.now(), end: null };
    bench.commands.push(span);
    return originalFetch.call(this, input, init).then((response) => {
      const text = response.text.bind(response);
      response.text = () => text().then((body) => { span.end = performance.now(); return body; });
      return response;
    }, (error) => { span.end = performance.now(); throw error; });
  };
  for (const name of ['stringify', 'parse']) {
    const original = JSON[name];
    JSON[name] = function (...args) {
      const start = performance.now();
      try { return original.apply(JSON, args); }
      finally {
        const end = performance.now();
        if (end - start >= 0.1) bench.json.push({ start, end });
      }
    };
  }
  new MutationObserver(() => { bench.lastChange = performance.now(); })
    .observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  bench.afterPaint = () => new Promise((resolve) =>
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  // The time covered by spans inside [from, to], overlaps counted once.
  bench.covered = (spans, from, to) => {
    let total = 0, reach = from;
    for (const span of [...spans].sort((a, b) => a.start - b.start)) {
      const start = Math.max(span.start, reach), end = Math.min(span.end ?? to, to);
      if (end > start) { total += end - start; reach = end; }
    }
    return total;
  };
  // A timer that fires as often as the page lets it: a gap longer than the timer's own 4 ms is
  // time the main thread spent on something else (scripts, style, layout, paint).
  bench.busy = [];
  let last = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - last > 6) bench.busy.push({ start: last, end: now });
    last = now;
    if (bench.probing) setTimeout(probe, 0);
  };
  bench.probe = () => { bench.probing = true; last = performance.now(); setTimeout(probe, 0); };
  bench.shares = (from, to) => ({
    busy: bench.covered(bench.busy, from, to),
    commands: bench.covered(bench.commands, from, to),
    json: bench.covered(bench.json, from, to),
    called: bench.commands.filter((c) => c.start >= from && c.start <= to).map((c) => c.command),
  });
  bench.input = null;
  for (const type of ['click', 'keydown']) {
    document.addEventListener(type, (event) => {
      if (bench.armed === type) { bench.input = event.timeStamp || performance.now(); bench.armed = null; }
    }, true);
  }`;

// Waits until no desktop command has been outstanding for a while, so that each measurement
// starts from a page at rest: a change's own sync (push, receipt, pull, refresh) moves the whole
// document to and fro for a second or two after it, and would otherwise be measured with the
// next step.
async function waitQuiet(session) {
  await session.waitFor(
    `const commands = window.__bench.commands;
     if (commands.some((c) => c.end === null)) return false;
     const last = Math.max(0, ...commands.map((c) => c.end));
     return performance.now() - last > 1500;`,
    { timeout: 60000, interval: 250 },
  );
}

// Marks the element for the driver: the first under `selector` that shows `text`.
async function markNamed(session, selector, text, mark) {
  await session.waitFor(
    `const [selector, text, mark] = arguments;
     const found = [...document.querySelectorAll(selector)]
       .find((element) => element.textContent.trim() === text);
     if (found) found.setAttribute('data-bench', mark);
     return !!found;`,
    { args: [selector, text, mark], timeout: 15000 },
  );
  return `[data-bench="${mark}"]`;
}

// The measurement's result once the page has it; the busy probe stops with it. The page is asked
// twice a second only: each of the driver's scripts takes the page's main thread for a moment.
async function finish(session, timeout) {
  const result = await session.waitFor('return window.__bench.result', { timeout, interval: 500 });
  await session.execute('window.__bench.probing = false;');
  return result;
}

// a. navigation click to the first task row painted.
async function timeOpen(session) {
  const dashboard = await markNamed(session, SIDEBAR_BUTTONS, 'Dashboard', 'dashboard');
  await session.click(dashboard);
  await session.waitFor(`return !document.querySelector(${JSON.stringify(ROW)})`, {
    timeout: 15000,
  });
  const tasks = await markNamed(session, SIDEBAR_BUTTONS, 'Tasks', 'tasks');
  await session.execute(`
    const bench = window.__bench;
    bench.armed = 'click'; bench.input = null; bench.result = null; bench.probe();
    new MutationObserver((records, observer) => {
      if (!document.querySelector(${JSON.stringify(ROW)})) return;
      observer.disconnect();
      const present = performance.now();
      bench.afterPaint().then((painted) => {
        bench.result = { total: painted - bench.input, present: present - bench.input,
                         ...bench.shares(bench.input, painted) };
      });
    }).observe(document.body, { childList: true, subtree: true });`);
  await session.click(tasks);
  return finish(session, 60000);
}

// b. completion click to the answer of the local_write it makes.
async function timeComplete(session) {
  await session.waitFor(
    `const box = [...document.querySelectorAll(${JSON.stringify(`${ROW} ${COMPLETE}`)})]
       .find((candidate) => !candidate.checked && !candidate.disabled &&
             candidate.getBoundingClientRect().height > 0);
     if (box) box.setAttribute('data-bench', 'complete');
     return !!box;`,
    { timeout: 15000 },
  );
  await session.execute(`
    const bench = window.__bench;
    bench.armed = 'click'; bench.input = null; bench.result = null; bench.probe();
    const seen = bench.commands.length;
    const look = () => {
      const write = bench.input !== null &&
        bench.commands.slice(seen).find((c) => c.command === 'local_write' && c.start >= bench.input);
      if (!write || write.end === null) { setTimeout(look, 0); return; }
      bench.result = { total: write.end - bench.input, beforeWrite: write.start - bench.input,
                       write: write.end - write.start, ...bench.shares(bench.input, write.end) };
    };
    look();`);
  await session.click('[data-bench="complete"]');
  return finish(session, 30000);
}

// c. one keystroke in the empty search to the filtered board painted, and to the board settled.
async function timeSearch(session) {
  const inline = await session.execute(
    `return !!document.querySelector(${JSON.stringify(SEARCH_INLINE)})`,
  );
  let field = SEARCH_INLINE;
  if (!inline) {
    await session.click(SEARCH_COMPACT);
    await session.waitFor(present(SEARCH_POPOVER));
    field = SEARCH_POPOVER;
  }
  const element = await session.findElement(field);
  await session.execute(`
    const bench = window.__bench;
    bench.armed = 'keydown'; bench.input = null; bench.result = null; bench.probe();
    // Filtered: rows are shown and every one of them holds the key (the seeded descriptions are
    // empty, so a row matches by its title).
    const filtered = () => {
      const rows = [...document.querySelectorAll(${JSON.stringify(`${ROW} .task-row-title-text`)})];
      return rows.length > 0 && rows.every((row) => row.textContent.includes(${JSON.stringify(KEY)}));
    };
    let painted = null;
    const watcher = new MutationObserver(() => {
      if (bench.input === null || painted !== null || !filtered()) return;
      watcher.disconnect();
      painted = bench.afterPaint();
    });
    watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
    const look = async () => {
      if (bench.input === null || painted === null ||
          performance.now() - Math.max(bench.lastChange, bench.input) < ${QUIET}) {
        setTimeout(look, 50);
        return;
      }
      // The last change was ${QUIET} ms ago; its frame has long been painted.
      const at = await painted;
      const settled = bench.lastChange;
      bench.result = { total: at - bench.input, ...bench.shares(bench.input, at),
                       settled: settled - bench.input,
                       rows: document.querySelectorAll(${JSON.stringify(ROW)}).length };
    };
    look();`);
  await session
    .performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: KEY },
          { type: 'keyUp', value: KEY },
        ],
      },
    ])
    .catch(async () => {
      // A driver without input actions gets the keystroke through the element.
      await fetch(session.url(`/element/${element[ELEMENT]}/value`), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ text: KEY }),
      });
    });
  return finish(session, 30000);
}

export default async function register(suite, context) {
  const figures = [];
  const loads = [];
  let service = null;

  suite.after(() => {
    service?.close();
    if (figures.length > 0) report(figures, loads);
  });

  for (let run = 1; run <= runs; run += 1) {
    suite.test(
      `tasks page timing run ${run}`,
      async () => {
        if (!service) {
          service = await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
          await seedWorkspace(service, ADA.id);
        }
        step('workspace seeded');
        const profile = await context.profile();
        await context.waitForInstanceGone();
        const session = await Session.start(profile.driver, context.app, ['--automation']);
        context.sessions.push(session);
        await fillSignInForm(session, ADA);
        await session.click(SIGN_IN_BUTTON);
        step('started');
        await waitForFirstSync(session);
        step('signed in and synced');
        await session.execute(INSTRUMENT);
        const before = loadavg();
        await waitQuiet(session);
        const open = await timeOpen(session);
        step(`tasks module opened: ${JSON.stringify(open)}`);
        // Let the board finish whatever it does after its first rows.
        await context.sleep(1000);
        await waitQuiet(session);
        const complete = await timeComplete(session);
        step(`task completed: ${JSON.stringify(complete)}`);
        await waitQuiet(session);
        const search = await timeSearch(session);
        step(`searched: ${JSON.stringify(search)}`);
        figures.push({ open, complete, search });
        loads.push(before, loadavg());
      },
      { timeout: 300000 },
    );
  }
}

function report(figures, loads) {
  const oneMinute = loads.map((load) => load[0]);
  console.log(
    `tasks page timings with 10,000 tasks in 20 lists, ${figures.length} runs (load average over ` +
      `1 min: ${Math.min(...oneMinute).toFixed(1)} to ${Math.max(...oneMinute).toFixed(1)}):`,
  );
  const line = (label, pick, goal) => {
    const values = figures.map(pick);
    const all = median(values);
    const verdict =
      goal === undefined ? '' : `   goal <= ${goal} ms ${all <= goal ? 'met' : 'NOT met'}`;
    console.log(
      `${label.padEnd(62)} median ${all.toFixed(1).padStart(7)} ms${verdict}   ` +
        `(${values.map((value) => value.toFixed(0)).join(', ')})`,
    );
  };
  const shares = (name) => {
    line(
      "   of which the page's main thread was busy (store, React, layout, paint)",
      (f) => f[name].busy,
    );
    line(
      "     of those in JSON text (the store's document and command arguments)",
      (f) => f[name].json,
    );
    line(
      '   of which the page waited (desktop commands outstanding, frames)',
      (f) => f[name].total - f[name].busy,
    );
  };
  line('a. "Tasks" clicked -> first task row painted', (f) => f.open.total, 500);
  line('   of which to the first row in the document', (f) => f.open.present);
  shares('open');
  line('b. completion click -> local_write answered', (f) => f.complete.total, 100);
  line('   of which before local_write was sent', (f) => f.complete.beforeWrite);
  line('   of which local_write, call to answer text', (f) => f.complete.write);
  shares('complete');
  line('c. keystroke in the search -> filtered board painted', (f) => f.search.total, 100);
  shares('search');
  line(
    '   board settled (no change for 750 ms, background work included)',
    (f) => f.search.settled,
  );
  const last = figures[figures.length - 1];
  console.log(
    `desktop commands in the last run: a. ${last.open.called.join(', ') || 'none'}; ` +
      `b. ${last.complete.called.join(', ') || 'none'}; c. ${last.search.called.join(', ') || 'none'}; ` +
      `rows after the keystroke: ${last.search.rows}`,
  );
}
