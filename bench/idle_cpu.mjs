// The measuring half of bench/idle_cpu, loaded by the end-to-end harness as its one spec: CPU
// time of the whole program (UI, page and network processes) while nobody touches it, read from
// /proc over a window of TALVOR_BENCH_WINDOW seconds (default 60), with the window shown and then
// hidden in the tray, for a fresh user signed in through the window with 0, 3,000 and 10,000
// tasks (TALVOR_BENCH_SIZES) pulled from the fake service; every tenth task has a reminder a year
// ahead. Each case also names the threads that took most of the time.
import { readFileSync, readdirSync, realpathSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

import { ADA, FakeService } from '../tests/e2e/lib/service.mjs';
import { Session } from '../tests/e2e/lib/webdriver.mjs';
import { SIGN_IN_BUTTON, fillSignInForm } from '../tests/e2e/lib/workspace.mjs';
import { seedWorkspace, waitForFirstSync } from './lib/big-workspace.mjs';
import { findProcess, processTree } from './lib/processes.mjs';

const sizes = (process.env.TALVOR_BENCH_SIZES ?? '0,3000,10000')
  .split(',')
  .map((size) => Number(size.trim()))
  .sort((a, b) => a - b);
const windowSeconds = Number(process.env.TALVOR_BENCH_WINDOW ?? 60);
// Seconds between the first sync (or the hide) and the start of the window: the sign-in's
// after-work (profile, appearance, first deliveries, the collector) is over by then.
const settleSeconds = Number(process.env.TALVOR_BENCH_SETTLE ?? 20);
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null;
  }
};

/** {name, ticks} of a /proc stat file (user and system time), or null once it is gone. */
function statOf(file) {
  const stat = read(file);
  if (stat === null) return null;
  const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // Fields from the state on: utime and stime are the 12th and 13th.
  return { name, ticks: Number(fields[11]) + Number(fields[12]) };
}

/** CPU ticks of every thread of the program's processes, by "process/thread (tid)". */
function sample(rootPid) {
  const threads = new Map();
  for (const { pid, name } of processTree(rootPid)) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      const stat = statOf(`/proc/${pid}/task/${tid}/stat`);
      if (stat) threads.set(`${name}/${stat.name} (${tid})`, { process: name, ticks: stat.ticks });
    }
  }
  return threads;
}

/** Percent of one core over the window, in all and by process and busiest threads. */
async function measure(rootPid) {
  const before = sample(rootPid);
  const started = process.hrtime.bigint();
  await sleep(windowSeconds * 1000);
  const after = sample(rootPid);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const percent = (ticks) => (100 * ticks) / clockTicks / seconds;
  const byProcess = new Map();
  const byThread = [];
  for (const [key, { process: name, ticks }] of after) {
    const used = ticks - (before.get(key)?.ticks ?? 0);
    byProcess.set(name, (byProcess.get(name) ?? 0) + used);
    if (used > 0) byThread.push([key, used]);
  }
  const total = [...byProcess.values()].reduce((sum, ticks) => sum + ticks, 0);
  byThread.sort((a, b) => b[1] - a[1]);
  return {
    total: percent(total),
    processes: [...byProcess].map(([name, ticks]) => `${name} ${percent(ticks).toFixed(2)}`),
    threads: byThread.slice(0, 5).map(([key, ticks]) => `${key} ${percent(ticks).toFixed(2)}`),
  };
}

/** The load of the machine as uptime shows it, and how many page processes run on it. */
function machineLoad() {
  const loadavg = read('/proc/loadavg')?.split(' ').slice(0, 3).join(' ') ?? '?';
  return `load average ${loadavg}`;
}

export default async function register(suite, context) {
  const figures = [];
  let service = null;
  let seeded = 0;

  suite.after(() => {
    service?.close();
    report(figures);
  });

  for (const size of sizes) {
    suite.test(
      `idle CPU, ${size} tasks`,
      async () => {
        service ??= await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
        if (size > seeded) {
          const tasks = size - seeded;
          await seedWorkspace(service, ADA.id, {
            lists: 20,
            tasks,
            parents: Math.floor(tasks / 20),
            subtasksEach: 2,
            reminderEvery: 10,
          });
          seeded = size;
        }
        const profile = await context.profile();
        await context.waitForInstanceGone();
        const session = await Session.start(profile.driver, context.app, ['--automation']);
        context.sessions.push(session);
        await fillSignInForm(session, ADA);
        await session.click(SIGN_IN_BUTTON);
        await waitForFirstSync(session);
        const pid = findProcess(realpathSync(context.app), profile.home);
        if (pid === null) throw new Error('the program process was not found');

        await sleep(settleSeconds * 1000);
        const loadShown = machineLoad();
        const shown = await measure(pid);
        await session.invoke('plugin:window|close');
        await session.waitFor('return document.visibilityState === "hidden"');
        await sleep(settleSeconds * 1000);
        const loadHidden = machineLoad();
        const hidden = await measure(pid);
        figures.push({ size, shown, hidden, loadShown, loadHidden });
      },
      { timeout: 1800000 },
    );
  }
}

function report(figures) {
  console.log(
    `idle CPU of the whole program, % of one core over ${windowSeconds} s, ` +
      `${settleSeconds} s after the first sync or the hide:`,
  );
  console.log(`${'tasks'.padStart(6)} ${'shown'.padStart(7)} ${'hidden'.padStart(7)}`);
  const empty = figures.find((figure) => figure.size === 0);
  for (const { size, shown, hidden } of figures) {
    const ratio = (value, base) => (base && base > 0 ? ` (${(value / base).toFixed(2)}x)` : '');
    console.log(
      `${String(size).padStart(6)} ${shown.total.toFixed(2).padStart(7)} ` +
        `${hidden.total.toFixed(2).padStart(7)}` +
        (empty && size !== 0
          ? `   vs empty: shown${ratio(shown.total, empty.shown.total)}, ` +
            `hidden${ratio(hidden.total, empty.hidden.total)}`
          : ''),
    );
  }
  for (const { size, shown, hidden, loadShown, loadHidden } of figures) {
    for (const [label, figure, load] of [
      ['shown', shown, loadShown],
      ['hidden', hidden, loadHidden],
    ]) {
      console.log(`${size} tasks, ${label} (${load}): ${figure.processes.join(', ')}`);
      console.log(`    busiest threads: ${figure.threads.join(', ')}`);
    }
  }
}
