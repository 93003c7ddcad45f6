// scripts/run with the fake web service, a stand-in program in place of the built one: a second
// run while the first is open uses the first's service and leaves it to the first, whose end
// ends it once no Talvor is open; a run that starts a service for a Talvor already open keeps it
// until that Talvor ends, also through a hang-up of its terminal, Ctrl+C or SIGTERM; a port it
// cannot use is one line and a failed run, before anything starts.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

const root = resolve(fileURLToPath(import.meta.url), '../../..');

let scratch = '';
let port = 0;
let stateFile = '';
let env: NodeJS.ProcessEnv = {};
let started: ChildProcess[] = [];

const STAND_IN = `
const { connect, createServer } = require('node:net');
const { mkdirSync, rmSync } = require('node:fs');
const { join } = require('node:path');
const folder = join(process.env.XDG_RUNTIME_DIR, 'com.talvor.desktop');
mkdirSync(folder, { recursive: true, mode: 0o700 });
const socket = join(folder, 'instance.sock');
console.log('program: started for ' + process.env.TALVOR_SERVICE_ORIGIN);
const open = connect(socket);
open.on('connect', () => {
  console.log('program: handed over');
  open.end();
});
open.on('error', () => {
  rmSync(socket, { force: true });
  const server = createServer((peer) => peer.end()).listen(socket, () => {
    console.log('program: open');
    process.stdin.on('end', () => server.close(() => process.exit(0))).resume();
  });
});
`;

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port: free } = server.address() as { port: number };
  await new Promise((done) => server.close(done));
  return free;
}

beforeEach(async () => {
  scratch = realpathSync(mkdtempSync(join(tmpdir(), 'talvor-run-')));
  port = await freePort();
  stateFile = join(scratch, 'data', 'talvor-fake-service', 'state.json');
  // The program as a person leaves it open, one at a time as the real one: the first start
  // listens on the instance socket until its input ends; a later start hands over to it and ends.
  const program = join(scratch, 'talvor');
  writeFileSync(program, `#!${process.execPath}\n${STAND_IN}`);
  chmodSync(program, 0o755);
  env = { ...process.env };
  delete env.TALVOR_SERVICE_ORIGIN;
  Object.assign(env, {
    HOME: join(scratch, 'home'),
    XDG_DATA_HOME: join(scratch, 'data'),
    DISPLAY: ':0',
    TALVOR_RUN_SERVICE_PORT: String(port),
    TALVOR_RUN_BINARY: program,
    XDG_RUNTIME_DIR: join(scratch, 'runtime'),
  });
  started = [];
});

afterEach(() => {
  // A run that failed an expectation is ended with its service, as its own end would.
  for (const child of started) {
    child.stdin?.end();
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  }
  rmSync(scratch, { recursive: true, force: true });
});

interface Run {
  child: ChildProcess;
  exited: Promise<number | null>;
  stdout(): string;
  stderr(): string;
  /** Settles once the output holds the text; rejects when the run ends without it. */
  says(text: string): Promise<void>;
}

// `group` starts it in a process group of its own, as a terminal starts a command.
function start(args: string[], { input = false, cwd = root, group = false } = {}): Run {
  const child = spawn(args[0], args.slice(1), {
    cwd,
    env,
    detached: group,
    stdio: [input ? 'pipe' : 'ignore', 'pipe', 'pipe'],
  });
  started.push(child);
  let [out, err] = ['', ''];
  const exited = new Promise<number | null>((done) => child.on('exit', (code) => done(code)));
  const waiting: [string, () => void][] = [];
  const heard = () => {
    for (const [text, done] of waiting) if (out.includes(text)) done();
  };
  child.stdout!.on('data', (chunk) => {
    out += chunk;
    heard();
  });
  child.stderr!.on('data', (chunk) => (err += chunk));
  return {
    child,
    exited,
    stdout: () => out,
    stderr: () => err,
    says: (text) =>
      new Promise((done, fail) => {
        waiting.push([text, done]);
        heard();
        void exited.then(() =>
          out.includes(text) ? done() : fail(new Error(`ended without "${text}": ${out}${err}`)),
        );
      }),
  };
}

const runScript = (options?: { input?: boolean; group?: boolean }) =>
  start(['bash', join(root, 'scripts', 'run')], options);

/** What answers on the port: the fake service's own description, or null when nothing listens. */
async function onPort(): Promise<string | null> {
  try {
    return await (await fetch(`http://127.0.0.1:${port}/fake-service`)).text();
  } catch {
    return null;
  }
}

describe('scripts/run', () => {
  it('run again while open, uses the first run’s service and leaves it running; the first’s end ends it', async () => {
    const origin = `http://127.0.0.1:${port}`;
    const first = runScript({ input: true });
    await first.says(`program: started for ${origin}`);
    const kept = `talvor-fake-service\nstate-file ${stateFile}\n`;
    expect(await onPort()).toBe(kept);

    const second = runScript();
    expect(await second.exited, second.stdout() + second.stderr()).toBe(0);
    expect(second.stderr()).toBe('');
    expect(second.stdout()).toContain(
      `run: the fake web service on ${origin} already runs, keeping ${stateFile}; using it\n`,
    );
    expect(second.stdout()).toContain(`program: started for ${origin}\n`);
    expect(await onPort()).toBe(kept);

    first.child.stdin!.end();
    expect(await first.exited, first.stderr()).toBe(0);
    expect(await onPort()).toBeNull();
  });

  it('run while a Talvor is open whose service has ended, keeps the service it starts until that Talvor ends', async () => {
    const origin = `http://127.0.0.1:${port}`;
    // The window of a run whose service is gone: it is open, and nothing answers on the port.
    env.TALVOR_SERVICE_ORIGIN = origin;
    const window = start([env.TALVOR_RUN_BINARY!], { input: true });
    await window.says('program: open');
    delete env.TALVOR_SERVICE_ORIGIN;
    expect(await onPort()).toBeNull();

    const run = runScript();
    await run.says('program: handed over');
    // The run stays, and its service with it, past the program's end: the open window uses it.
    await run.says(
      `run: the fake web service on ${origin} runs until the open Talvor window closes\n`,
    );
    expect(run.child.exitCode).toBeNull();
    expect(await onPort()).toBe(`talvor-fake-service\nstate-file ${stateFile}\n`);

    window.child.stdin!.end();
    expect(await window.exited).toBe(0);
    expect(await run.exited, run.stdout() + run.stderr()).toBe(0);
    expect(await onPort()).toBeNull();
  });

  it('keeps the service a Talvor still uses through a hang-up of its terminal, Ctrl+C or SIGTERM, and ends it once that Talvor ends', async () => {
    const origin = `http://127.0.0.1:${port}`;
    const kept = `talvor-fake-service\nstate-file ${stateFile}\n`;
    // A terminal that closes sends SIGHUP, and Ctrl+C SIGINT, to the run's whole process group;
    // SIGTERM may come to the run alone.
    const signals: [NodeJS.Signals, boolean][] = [
      ['SIGHUP', true],
      ['SIGINT', true],
      ['SIGTERM', false],
    ];
    for (const [signal, toGroup] of signals) {
      env.TALVOR_SERVICE_ORIGIN = origin;
      const window = start([env.TALVOR_RUN_BINARY!], { input: true });
      await window.says('program: open');
      delete env.TALVOR_SERVICE_ORIGIN;

      const run = runScript({ group: true });
      await run.says(
        `run: the fake web service on ${origin} runs until the open Talvor window closes`,
      );
      process.kill(toGroup ? -run.child.pid! : run.child.pid!, signal);
      await run.says(
        `run: a Talvor window is still open; the fake web service on ${origin} runs until it closes\n`,
      );
      expect(await onPort(), signal).toBe(kept);

      window.child.stdin!.end();
      expect(await window.exited, signal).toBe(0);
      expect(await run.exited, signal + run.stdout() + run.stderr()).toBe(0);
      expect(await onPort(), signal).toBeNull();
    }
  });

  it('says in one line that the port is taken, and starts nothing', async () => {
    const other = join(scratch, 'other', 'state.json');
    const holders: [string, () => Promise<() => Promise<unknown>>, string][] = [
      [
        'another program',
        async () => {
          const server: Server = createServer((_, res) => res.writeHead(404).end('not here'));
          await new Promise<void>((done) => server.listen(port, '127.0.0.1', done));
          return () => new Promise((done) => server.close(done));
        },
        'another program',
      ],
      [
        'a fake service keeping another file',
        async () => {
          const service = start(
            [
              'node',
              '--import',
              'tsx',
              'src/main.ts',
              '--port',
              String(port),
              '--state-file',
              other,
            ],
            { cwd: join(root, 'tools', 'fake-service') },
          );
          await service.says('fake-service listening on');
          return async () => {
            service.child.kill('SIGTERM');
            await service.exited;
          };
        },
        `a fake web service keeping its state in ${other}`,
      ],
    ];
    for (const [what, hold, by] of holders) {
      const release = await hold();
      try {
        const run = runScript();
        expect(await run.exited, what).toBe(1);
        expect(run.stderr(), what).toBe(
          `run: port ${port} is taken by ${by}; set TALVOR_RUN_SERVICE_PORT to another port\n`,
        );
        expect(run.stdout(), what).not.toContain('program: started');
        expect(existsSync(stateFile), what).toBe(false);
      } finally {
        await release();
      }
    }
  });
});
