// The measuring half of bench/editor_timing, loaded by the end-to-end harness as its one spec:
// how long notes and documents take to open, to show each typed letter and to save, in the real
// window, with the keys and clicks coming from the X server (xdotool) as a person's do.
//
// For each text (notes of about 1,000, 5,000 and 10,000 characters and documents of about 30,000
// and 100,000, of real Markdown from the installed packages' documents, and plain prose of 10,000
// and 100,000): the reader opened from its card; the editor opened from the reader (shown, and the
// page free again); TALVOR_BENCH_KEYS single keys (default 15) with the caret in the middle of the
// text, each from the key reaching the page (its keydown's time stamp) to the first frame showing
// its letter; twenty keys at a fast typist's 6.7 a second, and when the last of them showed; the
// save, from the click to the editor gone and to the page free; the reader again; then the same in
// the Markdown source mode. The page is free once its main thread has run no task longer than
// 50 ms for a second. At the end every text at the service must hold the keys typed into its
// source, all of them and in order.
// Beside each wall time, the CPU time the page's process spent per key: on a loaded machine the
// wall times grow with the load, the CPU time much less.
//   TALVOR_BENCH_CASES=note-1k,doc-100k   only those texts    TALVOR_BENCH_MODES=rich,source
//   TALVOR_BENCH_NICE=-10   runs the program's processes at that priority (a quiet machine's
//   share of the processors on a busy one; needs the right to raise priority)
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, realpathSync } from 'node:fs';
import { loadavg } from 'node:os';

import { waitUntil } from '../tests/e2e/lib/checks.mjs';
import { ok } from '../tests/e2e/lib/page.mjs';
import { ADA, FakeService } from '../tests/e2e/lib/service.mjs';
import { skip } from '../tests/e2e/lib/runner.mjs';
import { Session } from '../tests/e2e/lib/webdriver.mjs';
import { SIGN_IN_BUTTON, fillSignInForm } from '../tests/e2e/lib/workspace.mjs';
import { uuidv7, waitForFirstSync } from './lib/big-workspace.mjs';
import { plainProse, realisticMarkdown } from './lib/markdown-fixtures.mjs';
import { findProcess, processTree } from './lib/processes.mjs';

const CASES = [
  { name: 'note-1k', entity: 'note', kind: 'markdown', length: 1_000 },
  { name: 'note-5k', entity: 'note', kind: 'markdown', length: 5_000 },
  { name: 'note-10k', entity: 'note', kind: 'markdown', length: 9_800 },
  { name: 'doc-30k', entity: 'document', kind: 'markdown', length: 30_000 },
  { name: 'doc-100k', entity: 'document', kind: 'markdown', length: 99_000 },
  { name: 'prose-10k', entity: 'note', kind: 'prose', length: 9_800 },
  { name: 'prose-100k', entity: 'document', kind: 'prose', length: 99_000 },
];
const chosen = process.env.TALVOR_BENCH_CASES?.split(',').map((name) => name.trim());
const cases = chosen ? CASES.filter((c) => chosen.includes(c.name)) : CASES;
const modes = (process.env.TALVOR_BENCH_MODES ?? 'rich,source').split(',').map((m) => m.trim());
const singleKeys = Number(process.env.TALVOR_BENCH_KEYS ?? 15);
const BURST = 'thequickbrownfoxjump';
// xdotool's pause between the burst's keys: 6.7 keys a second.
const BURST_DELAY_MS = 150;
const verbose = process.env.TALVOR_BENCH_VERBOSE === '1';
const niceness = process.env.TALVOR_BENCH_NICE;
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String));
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const at = (sorted.length - 1) * p;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
};
const log = (text) => {
  if (verbose) console.log(`  ${text}`);
};

// Put in the page once: what a measurement needs there. Each measurement starts at an input's
// own time stamp (a pointer press, a keydown) and ends at the frame after the page shows its
// result: the animation frame after the change, plus one task (the frame's paint is done by then).
// A timer that runs as often as the page lets it notes every task longer than 50 ms.
const INSTRUMENT = `
  if (window.__eb) return;
  const eb = (window.__eb = { long: [], probing: false });
  eb.afterPaint = () => new Promise((resolve) =>
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  let last = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - last > 50) eb.long.push({ start: last, end: now });
    last = now;
    if (eb.probing) setTimeout(probe, 0);
  };
  eb.stopProbe = () => {
    eb.probing = false;
  };
  eb.probe = () => {
    if (eb.probing) return;
    eb.probing = true;
    last = performance.now();
    setTimeout(probe, 0);
  };
  // The end of the last long task after 'from', once the main thread has run none for a second;
  // null before that (also when a long task has just ended and the timer has yet to note it).
  eb.freeAfter = (from) => {
    const now = performance.now();
    if (!eb.probing || now - last > 50) return null;
    const after = eb.long.filter((task) => task.end > from);
    const end = after.length ? after[after.length - 1].end : from;
    return now - end >= 1000 ? end : null;
  };

  // Opening or closing something by a click: the press's stamp, and the first frame after the
  // element of 'selector' is there with content ('filled'), is there ('present') or is gone.
  eb.watchClick = (selector, state) => {
    const shown = () => {
      const element = document.querySelector(selector);
      return state === 'absent' ? !element
        : state === 'present' ? !!element : (element?.childElementCount ?? 0) > 0;
    };
    const run = (eb.run = { input: null, shown: null, painted: null });
    const pressed = (event) => {
      if (run.input !== null) return;
      run.input = event.timeStamp;
      document.removeEventListener('pointerdown', pressed, true);
    };
    document.addEventListener('pointerdown', pressed, true);
    const look = () => {
      if (run.input === null || run.shown !== null || !shown()) return false;
      run.shown = performance.now();
      eb.afterPaint().then((at) => { run.painted = at; });
      return true;
    };
    const observer = new MutationObserver(() => { if (look()) observer.disconnect(); });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    eb.probe();
  };
  eb.clickResult = () => {
    const run = eb.run;
    if (!run || run.painted === null) return null;
    const free = eb.freeAfter(run.input);
    if (free === null) return null;
    return { shown: run.painted - run.input, free: Math.max(free, run.painted) - run.input };
  };

  // Keys into an editor: for each keydown its stamp, and the frame after the first change of the
  // editor's text that follows it (an input event, for a plain text area).
  eb.watchKeys = (selector) => {
    eb.stopKeys?.();
    const keys = (eb.keys = []);
    const target = document.querySelector(selector);
    // The key's own task (its events, the editor's and the page's work on them) ends before a
    // message posted from its keydown is taken.
    const channel = new MessageChannel();
    const working = [];
    channel.port1.onmessage = () => {
      const key = working.shift();
      if (key) key.worked = performance.now();
    };
    const down = (event) => {
      if (event.key.length !== 1) return;
      const key = { key: event.key, stamp: event.timeStamp, at: performance.now(), shown: null, painted: null, worked: null };
      keys.push(key);
      working.push(key);
      channel.port2.postMessage(null);
    };
    const changed = () => {
      const key = keys.find((entry) => entry.shown === null);
      if (!key) return;
      key.shown = performance.now();
      eb.afterPaint().then((at) => { key.painted = at; });
    };
    document.addEventListener('keydown', down, true);
    const observer = new MutationObserver(changed);
    if (target instanceof HTMLTextAreaElement) target.addEventListener('input', changed);
    else observer.observe(target, { childList: true, subtree: true, characterData: true });
    eb.stopKeys = () => {
      document.removeEventListener('keydown', down, true);
      target.removeEventListener('input', changed);
      observer.disconnect();
      eb.stopKeys = null;
    };
    eb.probe();
  };
  eb.keysShown = (count) => {
    const keys = eb.keys ?? [];
    if (keys.length < count || keys.slice(0, count).some((key) => key.painted === null)) return null;
    return keys.slice(0, count).map((key) => ({ key: key.key, latency: key.painted - key.stamp,
      waited: key.at - key.stamp, work: (key.worked ?? key.at) - key.at, shown: key.painted }));
  };`;

const EDITOR = 'dialog.note-editor[open]';
const READER = 'dialog.note-reader[open]';
const RICH = `${EDITOR} .ProseMirror.note-visual-content`;
const SOURCE = `${EDITOR} .note-source-input`;

// The screen point at the centre of the first element `script` answers (a page function body
// answering an element), once it stays put for a few frames.
async function screenPoint(session, script, args = []) {
  const win = await session.windowRect();
  let last = null;
  for (let attempt = 0; attempt < 50; attempt += 1) {
    const point = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const element = (function () { ${script} }).apply(null, [...arguments].slice(0, -1));
       if (!element) { done(null); return; }
       requestAnimationFrame(() => requestAnimationFrame(() => {
         const box = element.getBoundingClientRect();
         const [x, y] = [box.left + Math.min(box.width / 2, 40), box.top + Math.min(box.height / 2, 12)];
         const shown = document.elementFromPoint(x, y);
         done(shown && element.contains(shown) ? [Math.round(x), Math.round(y)] : null);
       }));`,
      ...args,
    );
    if (point && last && point[0] === last[0] && point[1] === last[1]) {
      return [win.x + point[0], win.y + point[1]];
    }
    last = point;
    await sleep(100);
  }
  const seen = await session.execute(
    `const element = (function () { ${script} })();
     const box = element?.getBoundingClientRect();
     const at = box && document.elementFromPoint(box.left + 10, box.top + 5);
     return [box && [box.left, box.top, box.width, box.height], at?.outerHTML.slice(0, 200)];`,
  );
  throw new Error(`no steady point for ${script}: ${JSON.stringify(seen)}`);
}

const click = ([x, y]) => xdotool('mousemove', x, y, 'click', 1);

// The result of a page measurement once it is there; the page is asked twice a second, as each
// of the driver's scripts takes its main thread for a moment.
async function result(session, script, what, timeout = 120000) {
  try {
    return await session.waitFor(script, { timeout, interval: 500 });
  } catch {
    if (process.env.TALVOR_BENCH_SHOT) {
      spawnSync('import', ['-window', 'root', process.env.TALVOR_BENCH_SHOT]);
    }
    throw new Error(`no result for ${what}`);
  }
}

/**
 * A click timed to the first frame after the element of `selector` is in the state `state`
 * ("filled", "present" or "absent"), and to the page free again.
 */
async function timedClick(session, point, [selector, state], what) {
  await session.execute('window.__eb.watchClick(arguments[0], arguments[1])', selector, state);
  click(point);
  const timing = await result(session, 'return window.__eb.clickResult()', what);
  await session.execute('window.__eb.stopProbe()');
  log(`${what}: ${JSON.stringify(timing)}`);
  return timing;
}

const cardTitle = (title) =>
  `return [...document.querySelectorAll('article.note-card .note-title')]
     .find((element) => element.textContent.trim() === ${JSON.stringify(title)}) ?? null;`;
const buttonIn = (dialog, text) =>
  `return [...document.querySelectorAll('${dialog} button')]
     .find((b) => b.textContent.trim() === ${JSON.stringify(text)}) ?? null;`;

async function openReader(session, title) {
  const point = await screenPoint(session, cardTitle(title));
  return timedClick(session, point, [`${READER} .markdown-content`, 'filled'], 'reader opened');
}

async function openEditor(session) {
  const point = await screenPoint(session, buttonIn(READER, 'Edit'));
  return timedClick(session, point, [RICH, 'filled'], 'editor opened');
}

async function save(session) {
  const point = await screenPoint(
    session,
    `return document.querySelector('${EDITOR} button[type=submit]')`,
  );
  return timedClick(session, point, [EDITOR, 'absent'], 'saved');
}

// Puts the caret at the start of a paragraph in the middle of the rich text, by a click there.
async function caretInMiddle(session) {
  // By its place: the editor draws its own nodes again when anything else marks them.
  const index = await session.execute(
    `const blocks = [...document.querySelector('${RICH}').children];
     const middle = Math.floor(blocks.length / 2);
     for (let step = 0; step < blocks.length; step += 1) {
       const block = blocks[middle + (step % 2 ? -1 : 1) * Math.ceil(step / 2)];
       if (block?.tagName === 'P' && block.textContent.length > 40) {
         block.scrollIntoView({ block: 'center', behavior: 'instant' });
         return blocks.indexOf(block);
       }
     }
     return -1;`,
  );
  const point = await screenPoint(
    session,
    `return document.querySelector('${RICH}').children[arguments[0]]`,
    [index],
  );
  click(point);
  await session.waitFor(`return document.activeElement === document.querySelector('${RICH}')`);
}

// Puts the caret at the start of a line in the middle of the source text, by a click there.
async function sourceCaretInMiddle(session) {
  const plain = await session.execute(
    `return document.querySelector('${SOURCE}') instanceof HTMLTextAreaElement`,
  );
  if (plain) {
    // A plain text area: clicked, then the caret put at the start of a line in the middle.
    click(await screenPoint(session, `return document.querySelector('${SOURCE}')`));
    await session.waitFor(`return document.activeElement === document.querySelector('${SOURCE}')`);
    await session.execute(`
      const field = document.querySelector('${SOURCE}');
      const middle = field.value.indexOf('\\n', Math.floor(field.value.length / 2)) + 1;
      field.setSelectionRange(middle, middle);`);
    return;
  }
  const index = await session.execute(
    // The field's blocks hold a few lines each: the click lands in the first line of one.
    `const blocks = [...document.querySelector('${SOURCE}').children];
     for (let step = 0; step < blocks.length; step += 1) {
       const middle = Math.floor(blocks.length / 2);
       const block = blocks[middle + (step % 2 ? -1 : 1) * Math.ceil(step / 2)];
       if (block && block.textContent.length > 20) {
         block.scrollIntoView({ block: 'center', behavior: 'instant' });
         return blocks.indexOf(block);
       }
     }
     return -1;`,
  );
  const point = await screenPoint(
    session,
    `return document.querySelector('${SOURCE}').children[arguments[0]]`,
    [index],
  );
  click(point);
  await session.waitFor(`return document.activeElement === document.querySelector('${SOURCE}')`);
}

// Waits until the page has been free for a second; the busy probe stops with it, so that it is
// not counted in what the keys cost.
async function waitFree(session) {
  await session.execute('window.__eb.mark = performance.now(); window.__eb.probe();');
  await result(session, 'return window.__eb.freeAfter(window.__eb.mark) !== null', 'page free');
  await session.execute('window.__eb.stopProbe()');
}

// The page's process (the web engine's process under the program), once known.
let pageProcess = null;

/** CPU milliseconds the page's process has used, all its threads together. */
function pageCpu() {
  if (pageProcess === null) return NaN;
  try {
    const stat = readFileSync(`/proc/${pageProcess}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicks;
  } catch {
    return NaN;
  }
}

/** Single keys, one at a time with the page free between them, then a burst at 6.7 a second. */
async function typeKeys(session, selector) {
  await waitFree(session);
  await session.execute('window.__eb.watchKeys(arguments[0])', selector);
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  let cpu = 0;
  for (let index = 0; index < singleKeys; index += 1) {
    const before = pageCpu();
    xdotool('key', letters[index % letters.length]);
    await result(session, `return window.__eb.keysShown(${index + 1})`, `key ${index + 1}`);
    // The driver's own scripts run in the page too: counted only up to the key's frame.
    cpu += pageCpu() - before;
    await waitFree(session);
  }
  const single = await session.execute(`return window.__eb.keysShown(${singleKeys})`);
  await session.execute('window.__eb.watchKeys(arguments[0])', selector);
  xdotool('type', '--delay', BURST_DELAY_MS, BURST);
  const burst = await result(
    session,
    `return window.__eb.keysShown(${BURST.length})`,
    'the burst',
    600000,
  );
  await session.execute('window.__eb.stopKeys?.()');
  const latencies = single.map((key) => key.latency);
  const work = single.map((key) => key.work);
  const last = burst[burst.length - 1];
  const typed = {
    median: percentile(latencies, 0.5),
    p95: percentile(latencies, 0.95),
    burstLast: last.latency,
    burstWorst: Math.max(...burst.map((key) => key.latency)),
    work: percentile(work, 0.5),
    cpu: cpu / singleKeys,
  };
  log(`keys: ${JSON.stringify(typed)} (${latencies.map((v) => v.toFixed(0)).join(', ')})`);
  log(`work: ${work.map((v) => v.toFixed(0)).join(', ')}`);
  log(
    `burst: ${burst.map((key) => `${key.latency.toFixed(0)}/${key.waited.toFixed(0)}`).join(' ')}`,
  );
  return typed;
}

async function measureCase(session, item) {
  const figures = { load: [loadavg()[0]] };
  const module = item.entity === 'document' ? 'documents' : 'notes';
  await session.click(`.sidebar-item[data-item="${module}"]`);
  await session.waitFor(`${cardTitle(item.title)}`, { timeout: 30000 });
  await waitFree(session);

  figures.reader = await openReader(session, item.title);
  await waitFree(session);
  figures.open = await openEditor(session);
  const editable = await session.execute(
    `return document.querySelector('${RICH}')?.getAttribute('contenteditable') === 'true' &&
       !document.querySelector('${EDITOR} .note-source-only')`,
  );
  if (!editable) throw new Error(`${item.name}: the rich editor does not take typing`);

  if (modes.includes('rich')) {
    await caretInMiddle(session);
    figures.rich = await typeKeys(session, RICH);
    const saved = await save(session);
    figures.rich.save = saved;
    await waitFree(session);
    figures.readerAfter = await openReader(session, item.title);
    const kept = await session.execute(
      `return document.querySelector('${READER} .markdown-content').textContent.includes(arguments[0])`,
      BURST,
    );
    if (!kept) throw new Error(`${item.name}: the saved text lacks the typed keys`);
    await waitFree(session);
    await openEditor(session);
  }

  if (modes.includes('source')) {
    await waitFree(session);
    const toggle = await screenPoint(
      session,
      `return document.querySelector('${EDITOR} .editor-source-toggle')`,
    );
    figures.toggle = await timedClick(session, toggle, [SOURCE, 'present'], 'source shown');
    await sourceCaretInMiddle(session);
    figures.source = await typeKeys(session, SOURCE);
    figures.source.save = await save(session);
  } else {
    await session.execute(`(function () { ${buttonIn(EDITOR, 'Cancel')} })()?.click()`);
  }
  await waitFree(session);
  figures.load.push(loadavg()[0]);
  return figures;
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  const figures = [];
  suite.after(() => {
    service?.close();
    if (figures.length) report(figures);
  });

  suite.test(
    'editor timing',
    async () => {
      if (spawnSync('xdotool', ['version']).status !== 0) skip('xdotool is missing');
      service = await FakeService.start(port);
      const items = cases.map((item, index) => ({
        ...item,
        title: `Benchmark ${item.name}`,
        text:
          item.kind === 'prose'
            ? plainProse(item.length, index + 1)
            : realisticMarkdown(item.length, index * 97),
      }));
      const deviceId = uuidv7();
      for (const item of items) {
        const record = { title: item.title, content: item.text };
        await service.change(
          ADA.id,
          deviceId,
          item.entity === 'document'
            ? { type: 'document.create', id: uuidv7(), document: record }
            : { type: 'note.create', id: uuidv7(), note: record },
        );
      }
      const profile = await context.profile();
      const session = await Session.start(profile.driver, context.app, ['--automation']);
      context.sessions.push(session);
      const program = findProcess(realpathSync(context.app), profile.home);
      const tree = () => (program ? processTree(program) : []);
      await fillSignInForm(session, ADA);
      await session.click(SIGN_IN_BUTTON);
      await waitForFirstSync(session).catch(async (error) => {
        const shown = await session.execute('return document.body.innerText.slice(300, 1500)');
        throw new Error(`${error.message}; the window shows ${JSON.stringify(shown)}`);
      });
      await session.execute(INSTRUMENT);
      pageProcess = tree().find((found) => /WebKitWebProc/.test(found.name))?.pid ?? null;
      if (niceness) {
        // Linux keeps a priority per thread.
        const threads = tree().flatMap(({ pid }) => {
          try {
            return readdirSync(`/proc/${pid}/task`);
          } catch {
            return [];
          }
        });
        for (const tid of threads) spawnSync('renice', ['-n', niceness, '-p', tid]);
      }

      // A first editor opened and closed, so that every measured one finds the editor's module
      // loaded and the engine's code warm, as every editor after a person's first one does.
      const first = items[0];
      const element = (script) => `(function () { ${script} })()`;
      await session.click(
        `.sidebar-item[data-item="${first.entity === 'document' ? 'documents' : 'notes'}"]`,
      );
      await session.waitFor(cardTitle(first.title), { timeout: 30000 });
      await session.execute(`${element(cardTitle(first.title))}.click()`);
      await session.waitFor(`return !!document.querySelector('${READER}')`);
      await session.execute(`${element(buttonIn(READER, 'Edit'))}.click()`);
      await session.waitFor(`return !!document.querySelector('${RICH}')`, { timeout: 30000 });
      await session.execute(`${element(buttonIn(EDITOR, 'Cancel'))}.click()`);
      await session.waitFor(`return !document.querySelector('${EDITOR}')`);

      for (const item of items) {
        log(`${item.name}: ${item.text.length} characters`);
        const measured = await measureCase(session, item);
        figures.push({ item, ...measured });
      }

      // The keys typed into the source, every one in order, are in each text the service holds.
      if (modes.includes('source')) {
        const letters = 'abcdefghijklmnopqrstuvwxyz';
        const typed = Array.from({ length: singleKeys }, (_, index) => letters[index % 26]);
        const expected = typed.join('') + BURST;
        await ok(session, 'desktop_run_command', { command: 'sync' });
        await waitUntil(
          async () => {
            const { projection } = await service.workspace(ADA.id);
            return items.every((item) => {
              const kind = item.entity === 'document' ? projection.documents : projection.notes;
              const saved = kind.find((entry) => entry.title === item.title);
              return saved?.content.includes(expected);
            });
          },
          { timeout: 60000, interval: 1000, what: `every saved text with ${expected}` },
        );
      }
    },
    { timeout: 3_600_000 },
  );
}

function report(figures) {
  const ms = (value) => (value === undefined || Number.isNaN(value) ? '-' : value.toFixed(0));
  const pair = (timing) => (timing ? `${ms(timing.shown)} / ${ms(timing.free)}` : '-');
  const loads = figures.flatMap((f) => f.load);
  console.log(
    `editor timings in the real window, keys and clicks from the X server, ${singleKeys} single ` +
      `keys a text (load average over 1 min: ${Math.min(...loads).toFixed(1)} to ` +
      `${Math.max(...loads).toFixed(1)} on ${navigatorCores()} cores); milliseconds:`,
  );
  const header = [
    'text'.padEnd(12),
    'chars'.padStart(7),
    'reader'.padStart(12),
    'open shown/free'.padStart(16),
    'key med/p95 (cpu)'.padStart(18),
    '20 keys last'.padStart(13),
    'save closed/free'.padStart(17),
    'reader after'.padStart(13),
    'src shown/free'.padStart(15),
    'src key med/p95 (cpu)'.padStart(22),
    'src 20 last'.padStart(12),
    'src save'.padStart(12),
  ];
  console.log(header.join(' '));
  for (const f of figures) {
    const keys = (typed) =>
      typed ? `${ms(typed.median)}/${ms(typed.p95)} (${ms(typed.cpu)})` : '-';
    console.log(
      [
        f.item.name.padEnd(12),
        String(f.item.text.length).padStart(7),
        pair(f.reader).padStart(12),
        pair(f.open).padStart(16),
        keys(f.rich).padStart(18),
        ms(f.rich?.burstLast).padStart(13),
        pair(f.rich?.save).padStart(17),
        pair(f.readerAfter).padStart(13),
        pair(f.toggle).padStart(15),
        keys(f.source).padStart(22),
        ms(f.source?.burstLast).padStart(12),
        pair(f.source?.save).padStart(12),
      ].join(' '),
    );
  }
  goals(figures);
}

// The goals, each with the figure it is read from.
function goals(figures) {
  const by = new Map(figures.map((f) => [f.item.name, f]));
  const lines = [];
  const check = (what, value, limit) => {
    if (value === undefined || Number.isNaN(value)) return;
    const verdict = value <= limit ? 'met' : 'NOT met';
    lines.push(
      `${what.padEnd(72)} ${value.toFixed(value < 10 ? 2 : 0).padStart(7)}  goal <= ${limit}  ${verdict}`,
    );
  };
  for (const [mode, label] of [
    ['rich', 'rich editor'],
    ['source', 'Markdown source'],
  ]) {
    const base = by.get('note-1k')?.[mode]?.median;
    for (const [name, ratio, median, p95] of [
      ['note-10k', 1.5, 50, 80],
      ['prose-10k', 1.5, 50, 80],
      ['doc-100k', 2, 80, undefined],
      ['prose-100k', 2, 80, undefined],
    ]) {
      const typed = by.get(name)?.[mode];
      if (!typed) continue;
      if (base) check(`${label}, ${name}: key median / note-1k's`, typed.median / base, ratio);
      check(`${label}, ${name}: key median, ms`, typed.median, median);
      if (p95) check(`${label}, ${name}: key p95, ms`, typed.p95, p95);
    }
    for (const f of figures) {
      check(
        `${label}, ${f.item.name}: 20 keys at 6.7/s, last shown after, ms`,
        f[mode]?.burstLast,
        100,
      );
    }
  }
  for (const f of figures) {
    const limit = f.item.text.length > 20_000 ? 2000 : 500;
    check(`${f.item.name}: editor open until the page is free, ms`, f.open?.free, limit);
    check(
      `${f.item.name}: reader after saving until the page is free, ms`,
      f.readerAfter?.free,
      limit,
    );
    check(`${f.item.name}: source shown until the page is free, ms`, f.toggle?.free, limit);
    if (f.item.text.length > 20_000) {
      check(`${f.item.name}: save until the page is free, ms`, f.rich?.save?.free, 1000);
      check(
        `${f.item.name}: save from the source until the page is free, ms`,
        f.source?.save?.free,
        1000,
      );
    }
  }
  console.log(lines.join('\n'));
}

function navigatorCores() {
  try {
    return execFileSync('nproc', { encoding: 'utf8' }).trim();
  } catch {
    return '?';
  }
}
