// Runs inside the suite's D-Bus session on the suite's X display: starts the Secret Service
// (gnome-keyring with an unlocked login keyring), the notification server (dunst), a tray host
// and WebKitWebDriver, runs every spec (or the spec files named after the results file) and writes
// {"passed","failed","skipped"} to the results file.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { waitUntil } from './checks.mjs';
import { freePort } from './free-port.mjs';
import { createSuite } from './runner.mjs';
import { Session, waitForDriver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [resultsFile, ...specFiles] = process.argv.slice(2);
// The program under test; a spec may start it through a wrapper of its own.
const app = process.env.TALVOR_E2E_BINARY;
const children = [];

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
  let stderr = '';
  child.stderr?.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  child.output = () => stderr;
  children.push(child);
  return child;
}

function stopChildren() {
  for (const child of children.reverse()) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The login keyring is created (or unlocked) with the password on standard input; the daemon
// then serves org.freedesktop.secrets on this session bus.
function startKeyring() {
  const result = spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    input: 'talvor-e2e\n',
    encoding: 'utf8',
    timeout: 20000,
  });
  if (result.status !== 0) throw new Error(`gnome-keyring-daemon failed: ${result.stderr}`);
  for (const line of result.stdout.split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) process.env[line.slice(0, at)] = line.slice(at + 1);
  }
}

// The daemon takes its name on the bus only after it has answered: a call made before that would
// have the bus start a second daemon, one without the unlocked keyring.
async function waitForKeyring() {
  const owned = () =>
    spawnSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.NameHasOwner',
        'org.freedesktop.secrets',
      ],
      { encoding: 'utf8', timeout: 10000 },
    ).stdout?.includes('true');
  await waitUntil(owned, { timeout: 60000, interval: 100, what: 'the Secret Service on the bus' });
}

async function startDunst() {
  start('dunst', []);
  for (let i = 0; i < 100; i += 1) {
    if (spawnSync('dunstctl', ['count'], { timeout: 2000 }).status === 0) return;
    await sleep(100);
  }
  throw new Error('dunst did not start');
}

// A status-notifier host, as a desktop with a tray has; "off" and "on" on its standard input
// unregister and register it again. Without the stub the program sees no tray host.
async function startTrayHost() {
  const binary = process.env.TALVOR_E2E_TRAY_HOST;
  if (!binary || !existsSync(binary)) return () => undefined;
  const child = start(binary, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', () => reject(new Error(`the tray host stub ended: ${child.output()}`)));
  });
  return (present) => child.stdin.write(present ? 'on\n' : 'off\n');
}

function instanceSocket() {
  return path.join(process.env.XDG_RUNTIME_DIR, 'com.talvor.desktop', 'instance.sock');
}

function socketAnswers() {
  return new Promise((resolve) => {
    const socket = net.connect(instanceSocket());
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// A later start must find no running instance, or it would hand over and end at once.
async function waitForInstanceGone(timeout = 15000) {
  const end = Date.now() + timeout;
  while (existsSync(instanceSocket()) && (await socketAnswers())) {
    if (Date.now() > end) throw new Error('the previous instance did not end');
    await sleep(100);
  }
}

// Runs the program as a second start would: same user, session and folders.
async function runOnce(binary, args, timeout = 15000, env = process.env) {
  await requireRunning(app);
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    });
  });
}

function dunstctl(...args) {
  const result = spawnSync('dunstctl', args, { encoding: 'utf8', timeout: 5000 });
  if (result.status !== 0) throw new Error(`dunstctl ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
}

// What the notification server holds: on screen, and queued behind them.
function toastCounts() {
  const count = dunstctl('count');
  const read = (label) => Number(new RegExp(`${label}: *(\\d+)`).exec(count)?.[1] ?? NaN);
  return { displayed: read('Currently displayed'), waiting: read('Waiting') };
}

// Waits until exactly `n` toasts are on screen (toasts reach the server after the command that
// shows them has answered, and a busy server takes its time).
function waitForToasts(n, what = `${n} toasts on screen`, timeout = 15000) {
  return waitUntil(() => toastCounts().displayed === n, { timeout, interval: 100, what });
}

// Closes every toast the server shows or queues, so that a test counts only its own.
function clearToasts() {
  return waitUntil(
    () => {
      dunstctl('close-all');
      const { displayed, waiting } = toastCounts();
      return displayed === 0 && !(waiting > 0);
    },
    { timeout: 15000, interval: 100, what: 'the notification list to empty' },
  );
}

// Whether the program stays up as the application does: started in a scratch home, it must
// still run 4 s later. Answers how it ended otherwise, with what it printed on standard error.
async function staysRunning(binary) {
  const scratch = mkdtempSync(path.join(process.env.HOME, 'stays-running-'));
  const env = {
    ...process.env,
    HOME: scratch,
    XDG_DATA_HOME: `${scratch}/data`,
    XDG_CACHE_HOME: `${scratch}/cache`,
    XDG_CONFIG_HOME: `${scratch}/config`,
    XDG_RUNTIME_DIR: scratch,
  };
  const child = spawn(binary, ['--autostart'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  const exited = new Promise((resolve) => {
    child.once('error', (error) => resolve(`could not be started (${error.message})`));
    child.once('exit', (code, signal) => resolve(signal ? `ended by ${signal}` : `exit ${code}`));
  });
  const ended = await Promise.race([exited, sleep(4000).then(() => null)]);
  if (!ended) {
    child.kill('SIGTERM');
    // It ends within 25 s of a signal however its page does; a look must not hang the suite.
    if (!(await Promise.race([exited, sleep(30000).then(() => null)]))) child.kill('SIGKILL');
    await exited;
  }
  try {
    rmSync(scratch, { recursive: true, force: true });
  } catch {
    // a helper process still writing as it ends; the suite's scratch folder goes at its end
  }
  return { running: !ended, ended, stderr: stderr.trim() };
}

// A program that ends by itself as it starts fails every test that starts it, saying how it
// ended and what it printed. The binary does not change during a run: its first look, which
// waits seconds to see it stay up, answers every later start.
const lookedAt = new Map();
async function requireRunning(binary) {
  if (!binary) throw new Error('no program to test (TALVOR_E2E_BINARY is not set)');
  if (!lookedAt.has(binary)) lookedAt.set(binary, staysRunning(binary));
  const look = await lookedAt.get(binary);
  if (look.running) return;
  const printed = look.stderr
    ? `; its standard error:\n  ${look.stderr.split('\n').slice(-30).join('\n  ')}`
    : '; it printed nothing on standard error';
  throw new Error(`${binary} ended by itself within 4 s of a start (${look.ended})${printed}`);
}

async function startDriver(env = process.env) {
  const port = await freePort();
  const child = start('WebKitWebDriver', [`--port=${port}`, '--host=local'], { env });
  const driver = `http://127.0.0.1:${port}`;
  await waitForDriver(driver);
  return { driver, child };
}

// Starts the binary under the driver and waits until its page can take commands.
// A page that never comes is told with what the driver and the program last printed.
async function launchOn({ driver, child }, binary, args) {
  await requireRunning(app);
  await waitForInstanceGone();
  const session = await Session.start(driver, binary, ['--automation', ...args]);
  // A first page load on a busy machine takes its time.
  try {
    await session.waitFor('return !!window.__TALVOR__ && document.readyState !== "loading"', {
      timeout: 60000,
    });
  } catch (error) {
    const printed = child.output().trim().split('\n').slice(-20).join('\n  ');
    error.message += printed ? `\n  the driver and the program printed:\n  ${printed}` : '';
    throw error;
  }
  return session;
}

// A user of its own: fresh home and data folders, and a driver that starts the program with them,
// so that a spec sees a first start whatever earlier specs left behind. The Secret Service, the
// notification server, the display and the instance socket stay the suite's.
async function createProfile(context) {
  const parent = path.join(process.env.HOME, 'profiles');
  mkdirSync(parent, { recursive: true });
  const home = mkdtempSync(path.join(parent, 'user-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
  };
  for (const dir of [env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.XDG_CONFIG_HOME]) {
    mkdirSync(dir, { recursive: true });
  }
  const started = await startDriver(env);
  const { driver, child } = started;
  return {
    home,
    env,
    driver,
    async launch(args = [], binary = context.app) {
      const session = await launchOn(started, binary, args);
      context.sessions.push(session);
      return session;
    },
    runOnce: (args, timeout) => runOnce(context.app, args, timeout, env),
    async close() {
      // The driver ends the program of a deleted session; it must live until it has.
      await waitForInstanceGone();
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      // Helper processes of the program may still be writing their caches as they end; what
      // stays goes with the suite's scratch folder.
      try {
        rmSync(home, { recursive: true, force: true });
      } catch {
        // left for the suite's clean-up
      }
    },
  };
}

// The spec files named on the command line, or every spec, in the order of their names.
function specsToRun() {
  if (specFiles.length) return specFiles.map((file) => path.resolve(file));
  const folder = path.join(here, '..', 'specs');
  return readdirSync(folder)
    .filter((name) => name.endsWith('.spec.mjs'))
    .sort()
    .map((name) => path.join(folder, name));
}

async function main() {
  const counts = { passed: 0, failed: 0, skipped: 0 };
  try {
    startKeyring();
    await waitForKeyring();
    await startDunst();
    const trayHost = await startTrayHost();
    const suiteDriver = await startDriver();
    const { driver } = suiteDriver;

    const profiles = [];
    const context = {
      driver,
      app,
      portHost: process.env.TALVOR_E2E_PORT_HOST,
      sessions: [],
      async launch(binary, args = []) {
        const session = await launchOn(suiteDriver, binary, args);
        context.sessions.push(session);
        return session;
      },
      // A fresh user for one test; it goes away after the test.
      async profile() {
        const profile = await createProfile(context);
        profiles.push(profile);
        return profile;
      },
      waitForInstanceGone,
      // For a test that starts the program itself rather than through launch() or runOnce().
      requireApp: () => requireRunning(app),
      async afterEach() {
        for (const session of context.sessions.splice(0)) await session.end();
        for (const profile of profiles.splice(0)) await profile.close();
      },
      runOnce,
      trayHost,
      dunstctl,
      toastCounts,
      waitForToasts,
      clearToasts,
      sleep,
    };

    for (const file of specsToRun()) {
      console.log(`== ${path.basename(file)}`);
      const suite = createSuite();
      const module = await import(pathToFileURL(file).href);
      await module.default(suite, context);
      const result = await suite.run(context);
      for (const key of Object.keys(counts)) counts[key] += result[key];
    }
  } catch (error) {
    console.error(`e2e: ${error?.stack ?? error}`);
    counts.failed += 1;
  } finally {
    stopChildren();
  }
  writeFileSync(resultsFile, JSON.stringify(counts) + '\n');
  console.log(`e2e: ${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
  process.exit(counts.failed === 0 ? 0 : 1);
}

await main();
