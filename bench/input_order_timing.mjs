// The measuring half of bench/input_order_timing: runs inside its D-Bus session and X display.
// For each port host given: how late keys typed on the X server's keyboard reach the page while
// nothing waits, and how late a click made right after typing reaches it, with whether the keys
// typed before the click all landed in the field they were typed in.
import { execFileSync, spawn } from 'node:child_process';
import net from 'node:net';
import { availableParallelism } from 'node:os';

import { Session, waitForDriver } from '../tests/e2e/lib/webdriver.mjs';

const hosts = process.argv.slice(2);
const rounds = Number(process.env.TALVOR_BENCH_ROUNDS ?? 20);
// With TALVOR_BENCH_BUSY=1 the clicks after typing are made beside one busy process per core.
const busy = process.env.TALVOR_BENCH_BUSY === '1';
const xdotool = (...args) => execFileSync('xdotool', args.map(String));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
const figures = (values) =>
  `median ${quantile(values, 0.5).toFixed(1)} ms, p95 ${quantile(values, 0.95).toFixed(1)} ms, ` +
  `max ${Math.max(...values).toFixed(1)} ms`;

const port = await new Promise((resolve) => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const { port: free } = server.address();
    server.close(() => resolve(free));
  });
});
const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
const driver = `http://127.0.0.1:${port}`;
await waitForDriver(driver);

// Two fields over the page, and the lag of every key press and button press the page receives:
// its dispatch time less the time the X server stamped on it.
const SETUP = `
  for (const id of ['bench-a', 'bench-b']) document.getElementById(id)?.remove();
  const field = (id, top) => {
    const input = document.createElement('input');
    input.id = id;
    input.style.cssText = 'position:fixed;left:40px;width:400px;height:32px;z-index:2147483647;top:' + top + 'px';
    document.body.append(input);
    return input;
  };
  field('bench-a', 40);
  field('bench-b', 100);
  window.__lags = { keys: [], presses: [] };
  if (!window.__lagsListening) {
    window.__lagsListening = true;
    addEventListener('keydown', (e) => window.__lags.keys.push(performance.now() - e.timeStamp), true);
    addEventListener('pointerdown', (e) => window.__lags.presses.push(performance.now() - e.timeStamp), true);
  }
  const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2]; };
  return [box('bench-a'), box('bench-b')];`;

async function measure(host) {
  const session = await Session.start(driver, host, ['--automation']);
  await session.waitFor('return !!window.__TALVOR__ && document.readyState === "complete"');
  await sleep(2000);
  const win = await session.windowRect();
  const [[ax, ay], [bx, by]] = (await session.execute(SETUP)).map(([x, y]) => [
    Math.round(win.x + x),
    Math.round(win.y + y),
  ]);
  const value = (id) => session.execute(`return document.getElementById('${id}').value`);
  const lags = () =>
    session.execute(
      'const l = window.__lags; window.__lags = { keys: [], presses: [] }; return l;',
    );

  // Keys with nothing waiting: 200 characters at 40 ms a key, slow enough for the page to keep up,
  // so that the lag is each key's own way through rather than a queue behind it.
  xdotool('mousemove', ax, ay, 'click', 1);
  await session.waitFor(`return document.activeElement?.id === 'bench-a'`);
  await lags();
  const text = 'the quick brown fox jumps over the lazy dog '.repeat(5).slice(0, 200);
  xdotool('type', '--delay', 40, text);
  await session.waitFor(
    `return document.getElementById('bench-a').value.length >= ${text.length}`,
    {
      timeout: 60000,
      interval: 250,
    },
  );
  const straight = (await lags()).keys;

  // A click on the other field right after typing ten characters.
  const clicks = [];
  let misplaced = 0;
  const spinners = busy
    ? Array.from({ length: availableParallelism() }, () =>
        spawn('sh', ['-c', 'while kill -0 "$PPID" 2>/dev/null; do :; done'], { stdio: 'ignore' }),
      )
    : [];
  for (let round = 0; round < rounds; round += 1) {
    await session.execute(`document.getElementById('bench-a').value = '';
      document.getElementById('bench-b').value = '';`);
    xdotool('mousemove', ax, ay, 'click', 1);
    await session.waitFor(`return document.activeElement?.id === 'bench-a'`);
    await lags();
    xdotool('type', '--delay', 10, 'abcdefghij');
    xdotool('mousemove', bx, by, 'click', 1);
    await session.waitFor(
      `return document.activeElement?.id === 'bench-b' &&
         document.getElementById('bench-a').value.length + document.getElementById('bench-b').value.length >= 10`,
      { timeout: 60000, interval: 100 },
    );
    if ((await value('bench-a')) !== 'abcdefghij') misplaced += 1;
    clicks.push(...(await lags()).presses);
  }
  for (const spinner of spinners) spinner.kill('SIGKILL');
  await session.end();
  await sleep(1000);
  return { straight, clicks, misplaced };
}

const load = () =>
  execFileSync('cat', ['/proc/loadavg']).toString().split(' ').slice(0, 3).join(' ');
for (const host of hosts) {
  const before = load();
  const { straight, clicks, misplaced } = await measure(host);
  console.log(`${host} (load average ${before} before, ${load()} after)`);
  console.log(`  keys, nothing waiting (${straight.length}): ${figures(straight)}`);
  console.log(
    `  click right after typing${busy ? ', a busy process per core' : ''} (${clicks.length}): ` +
      figures(clicks),
  );
  console.log(
    `  rounds where a key typed before the click left its field: ${misplaced} of ${rounds}`,
  );
}
driverProcess.kill('SIGTERM');
