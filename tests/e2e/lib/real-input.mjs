// Real input from the X server, as a person's keyboard and mouse make it, and the load under
// which the engine lets one overtake the other: unlike the driver's actions, nothing waits for
// the page to take one key before the next or before a click.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { availableParallelism } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { waitUntil } from './checks.mjs';
import { framesDrawn } from './page.mjs';

export const hasXdotool = () => spawnSync('xdotool', ['version']).status === 0;
export const xdotool = (...args) => execFileSync('xdotool', args.map(String));

/**
 * Gives the keysyms that the X server's keyboard lacks (dead keys, Compose) keys of their own for
 * the rest of its session. For a keysym the keyboard lacks, xdotool maps a spare key, types it
 * and maps it back at once: the toolkit, reading the keyboard again late on a loaded machine, can
 * take that key for none, and a dead key typed so is lost now and then.
 */
export function keepKeysyms(...names) {
  const display = process.env.DISPLAY;
  const keymap = execFileSync('xkbcomp', ['-xkb', display, '-'], { encoding: 'utf8' });
  const codes = keymap.match(/xkb_keycodes[^{]*\{([\s\S]*?)\n\};/)[1];
  const start = keymap.indexOf('xkb_symbols');
  const end = keymap.indexOf('\n};', start);
  const symbols = keymap.slice(start, end);
  const used = new Set([...symbols.matchAll(/key\s+(<[^>]+>)/g)].map((match) => match[1]));
  const spare = [...codes.matchAll(/^\s*(<[^>]+>)\s*=\s*\d+;/gm)]
    .map((match) => match[1])
    .filter((name) => !used.has(name));
  const missing = names.filter((name) => !new RegExp(`[\\[\\s,]${name}[\\s,\\]]`).test(symbols));
  if (missing.length > spare.length) throw new Error(`no spare keys for ${missing.join(', ')}`);
  if (!missing.length) return;
  const added = missing.map((name, index) => `\n    key ${spare[index]} { [ ${name} ] };`).join('');
  execFileSync('xkbcomp', ['-w0', '-', display], {
    input: keymap.slice(0, end) + added + keymap.slice(end),
    stdio: ['pipe', 'ignore', 'pipe'],
  });
}

/** Moves the pointer to the screen point and clicks the first button. */
export const clickAt = ([x, y]) => xdotool('mousemove', x, y, 'click', 1);

/** Types `text` at 25 ms a key, the pace of a quick typist. */
export const typeText = (text) => xdotool('type', '--delay', 25, text);

/**
 * Holds the next press of the first button at the X server, as a window manager does that looks
 * at each press before the window gets it: keys typed meanwhile reach the window first, with the
 * button already down in their state, as they do when such a manager is slow on a loaded machine.
 * Answers once the button is held: `pressed` settles when a press is held, `handOn()` gives it to
 * the window, `stop()` lets the X server go on whatever happened.
 */
export async function holdNextPress() {
  const script = fileURLToPath(new URL('./held-press.py', import.meta.url));
  const child = spawn('python3', [script], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  // Once its output is read to the end: a word it said first is taken first.
  const ended = once(child, 'close').then(([code]) => {
    throw new Error(`the press holder ended (${code})`);
  });
  ended.catch(() => {});
  const said = async (word, timeout = 60000) => {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the press holder did not say ${word}`)), timeout);
    });
    try {
      const { value, done } = await Promise.race([lines.next(), ended, late]);
      if (done || value !== word) throw new Error(`the press holder said ${value} for ${word}`);
    } finally {
      clearTimeout(timer);
    }
  };
  try {
    await said('ready');
  } catch (error) {
    child.kill();
    throw error;
  }
  const pressed = said('pressed');
  pressed.catch(() => {});
  return {
    pressed,
    async handOn() {
      await pressed;
      child.stdin.end('\n');
      await said('handed on');
    },
    stop: () => child.kill(),
  };
}

/**
 * The page's thread busy most of the time, as on a loaded machine: the engine then holds input
 * back while the page works, which is when one queue could overtake the other.
 */
export const busyPage = (session, on) =>
  session.execute(
    `clearInterval(window.__e2eBusy);
     if (arguments[0]) window.__e2eBusy = setInterval(() => {
       const end = performance.now() + 40;
       while (performance.now() < end);
     }, 50);`,
    on,
  );

/**
 * One busy process per core (or `perCore` of them) beside the program; each stops by itself once
 * this process is gone, should the test end without stopping them. Answers the stop function.
 */
export function busyCores(perCore = 1) {
  const spinners = Array.from({ length: availableParallelism() * perCore }, () =>
    spawn('sh', ['-c', 'while kill -0 "$PPID" 2>/dev/null; do :; done'], { stdio: 'ignore' }),
  );
  return () => {
    for (const spinner of spinners) spinner.kill('SIGKILL');
  };
}

/** Runs `work` beside one busy process per core and with the page's thread kept busy. */
export async function underLoad(session, work) {
  await busyPage(session, true);
  const stop = busyCores();
  try {
    return await work();
  } finally {
    stop();
    await busyPage(session, false).catch(() => {});
  }
}

/**
 * The screen points at the centres of the elements, in the window at `win`, once the layout has
 * come to rest and each point shows its own element rather than something drawn over it; with
 * `enabled`, once each element also takes input (no disabled control or fieldset).
 */
export async function steadyPoints(session, win, selectors, { enabled = false } = {}) {
  const measure = () =>
    session.execute(
      `return arguments[0].map((selector) => {
         const element = document.querySelector(selector);
         if (!element || (arguments[1] && element.matches(':disabled'))) return [0, 0, false];
         // A panel taller than the window holds its last buttons below the fold, as a person
         // would scroll to them.
         element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
         const box = element.getBoundingClientRect();
         const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
         const shown = document.elementFromPoint(x, y);
         return [x, y, shown !== null && element.contains(shown)];
       });`,
      selectors,
      enabled,
    );
  let last = await measure();
  const points = await waitUntil(
    async () => {
      await framesDrawn(session, 10);
      const now = await measure();
      const steady = JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return steady && now.every(([, , shown]) => shown) ? now : null;
    },
    {
      timeout: 20000,
      what: `${selectors.join(' and ')} at rest and uncovered${enabled ? ' and enabled' : ''}`,
    },
  ).catch((error) => {
    throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`);
  });
  return points.map(([x, y]) => [Math.round(win.x + x), Math.round(win.y + y)]);
}

/**
 * Waits until the element can take a person's click: shown, enabled, at rest and not covered. The
 * driver's click fails ("element not interactable") on a field still being laid out.
 */
export const untilClickable = (session, selector) =>
  steadyPoints(session, { x: 0, y: 0 }, [selector], { enabled: true });

/**
 * Records the key and pointer events and focus moves the page sees from now on. A key the page
 * puts back where it was typed may never show its press here, but its release always comes.
 */
export const recordInput = (session) =>
  session.execute(
    `window.__e2eInput = [];
     for (const type of ['keydown', 'keyup', 'pointerdown', 'focusin'])
       document.addEventListener(type, (event) => window.__e2eInput.push([type, event.key ?? '',
         Math.round(event.timeStamp), event.target.dataset?.e2e ?? event.target.tagName,
         Math.round(performance.now())]), true);`,
  );

export const recordedInput = async (session) =>
  JSON.stringify(await session.execute('return window.__e2eInput ?? []').catch(() => []));

/**
 * Polls a page condition slowly: each script the driver runs is answered ahead of the engine's
 * queued input, so quick polling would keep holding back the very input it waits for.
 */
export const slowly = { timeout: 60000, interval: 1000 };

/** The driver's key for Control, to hold in a chord such as `[CONTROL, 'a']`. */
export const CONTROL = '\uE009';

/**
 * The keys (a string, or an array in which an array is a chord, as Control and A) without a pause
 * between them, then at once a click on `target`, as the driver sends them.
 */
export async function typeThenClick(session, keys, target) {
  const actions = [...keys].flatMap((value) =>
    Array.isArray(value)
      ? [
          ...value.map((key) => ({ type: 'keyDown', value: key })),
          ...value.map((key) => ({ type: 'keyUp', value: key })).reverse(),
        ]
      : [
          { type: 'keyDown', value },
          { type: 'keyUp', value },
        ],
  );
  await session.performActions([
    { type: 'key', id: 'keyboard', actions },
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        ...actions.map(() => ({ type: 'pause', duration: 0 })),
        { type: 'pointerMove', origin: await session.findElement(target), x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
  await session.releaseActions();
}
