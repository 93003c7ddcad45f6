// The measuring half of bench/gtk_port_bench: runs inside its D-Bus session and X display.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';

import { Session, waitForDriver } from '../tests/e2e/lib/webdriver.mjs';

const [app, bare] = process.argv.slice(2);
const runs = Number(process.env.TALVOR_BENCH_RUNS ?? 5);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const port = await new Promise((resolve) => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const { port: free } = server.address();
    server.close(() => resolve(free));
  });
});
const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
const driver = `http://127.0.0.1:${port}`;
await waitForDriver(driver);

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) out.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

// Resident memory of the program and every process it started (web, network, GPU processes).
function treeRss(pid) {
  let total = 0;
  const rss = (p) =>
    Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
  const walk = (p) => {
    try {
      total += rss(p);
    } catch {
      return;
    }
    for (const child of children(p)) walk(child);
  };
  walk(pid);
  return total;
}

async function startOnce(binary) {
  const started = Date.now();
  const session = await Session.start(driver, binary, ['--automation']);
  await session.waitFor('return document.readyState === "complete"', { timeout: 30000 });
  const dcl = await session.execute(
    'const t = performance.getEntriesByType("navigation")[0]; return performance.timeOrigin + t.domContentLoadedEventStart;',
  );
  await sleep(3000);
  const [pid] = children(driverProcess.pid);
  const memory = treeRss(pid);
  await session.end();
  await sleep(1000);
  return { startup: dcl - started, memory, session };
}

// Both ways post the same JSON bytes to the same command, which answers the body's length
// without parsing it, so both read the same small answer. `invoke` starts from the arguments
// object, as the interface calls it; the baseline posts bytes encoded beforehand. A second
// baseline, the same JSON text posted as a string body, shows the part of the gap that is the
// engine's own encoding of a string body.
async function bridgeRatio(size) {
  const session = await Session.start(driver, app, ['--automation']);
  await session.waitFor('return !!window.__TALVOR__ && document.readyState === "complete"');
  const result = await session.executeAsync(
    `const [size, rounds, done] = arguments;
    const args = { data: 'x'.repeat(size - 12) };
    const json = JSON.stringify(args);
    const bytes = new TextEncoder().encode(json);
    const post = (type, body) => fetch('ipc://localhost/echo_size', { method: 'POST',
      headers: { 'Content-Type': type }, body }).then((r) => r.text());
    const ways = {
      invoke: () => window.__TALVOR__.invoke('echo_size', args),
      fetched: () => post('application/octet-stream', bytes),
      text: () => post('application/json', json),
    };
    // The page's clock counts whole milliseconds, so each sample times a batch of calls that
    // carries 32 MB in all (60 ms and more). Ways alternate batch by batch after a warm-up, so
    // that none alone absorbs the page's own start-up work or the collector's debt of another.
    const batch = Math.max(1, Math.round((32 << 20) / size));
    const median = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
    (async () => {
      const times = { invoke: [], fetched: [], text: [] };
      for (let i = 0; i < 2; i++) for (const way of Object.values(ways)) await way();
      for (let i = 0; i < rounds; i++) for (const [name, way] of Object.entries(ways)) {
        const s = performance.now();
        for (let k = 0; k < batch; k++) await way();
        times[name].push((performance.now() - s) / batch);
      }
      done(Object.fromEntries(Object.entries(times).map(([name, t]) => [name, median(t)])));
    })().catch((e) => done({ error: String(e) }));`,
    size,
    15,
  );
  await session.end();
  await sleep(1000);
  return result;
}

for (const [label, size] of [
  ['1 MB', 1 << 20],
  ['8 MB', 8 << 20],
]) {
  const { invoke, fetched, text, error } = await bridgeRatio(size);
  if (error) throw new Error(error);
  console.log(
    `invoke ${label}: ${invoke.toFixed(2)} ms, plain fetch ${fetched.toFixed(2)} ms, ratio ${(invoke / fetched).toFixed(2)} (goal <= 1.3)`,
  );
  console.log(
    `  same JSON posted as a string body: ${text.toFixed(2)} ms, invoke / that ${(invoke / text).toFixed(2)}`,
  );
}
if (runs === 0) {
  driverProcess.kill('SIGTERM');
  process.exit(0);
}
const appRuns = [];
const bareRuns = [];
for (let i = 0; i < runs; i += 1) {
  appRuns.push(await startOnce(app));
  bareRuns.push(await startOnce(bare));
}
const appStart = median(appRuns.map((r) => r.startup));
const bareStart = median(bareRuns.map((r) => r.startup));
const appMemory = median(appRuns.map((r) => r.memory));
const bareMemory = median(bareRuns.map((r) => r.memory));
console.log(
  `cold start to DOMContentLoaded: port ${appStart.toFixed(0)} ms, bare ${bareStart.toFixed(0)} ms, ratio ${(appStart / bareStart).toFixed(2)} (goal <= 1.15)`,
);
console.log(
  `resident memory: port ${(appMemory / 1024).toFixed(1)} MiB, bare ${(bareMemory / 1024).toFixed(1)} MiB, ratio ${(appMemory / bareMemory).toFixed(2)} (goal <= 1.10)`,
);
driverProcess.kill('SIGTERM');
