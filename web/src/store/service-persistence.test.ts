// The fake web service with a state file, as scripts/run starts it: a restart keeps accounts,
// sessions, workspaces, files and conversations; an answered change is on disk before its answer;
// writes go through "<name>.part" and a rename; a damaged or unreadable file stops the start and
// stays as it was.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);
const serviceFolder = new URL('../../../tools/fake-service/', import.meta.url);
const source = (file: string) => load(new URL(`src/${file}`, serviceFolder).href);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';
const ADA_EMAIL = 'ada@talvor.example';
const PASSWORD = 'correct horse battery staple';
const NEW_PASSWORD = 'Kept across 1 restart!';
const DEVICE = '0190a000-0000-7000-8000-dddddddddddd';
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

let fs: Loose;
let folder = '';
let file = '';
let running: Loose[] = [];

beforeEach(async () => {
  fs = await load('node:fs');
  const os = await load('node:os');
  const path = await load('node:path');
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'talvor-fake-state-'));
  file = path.join(folder, 'talvor-fake-service', 'state.json');
  running = [];
});

afterEach(async () => {
  for (const started of running.splice(0)) await stop(started);
  fs.rmSync(folder, { recursive: true, force: true });
});

/** Stops a started service and lets go of its state file, as its process's end would. */
async function stop({ service, keeper }: Loose): Promise<void> {
  keeper.close();
  if (!service.server.listening) return;
  service.server.closeAllConnections();
  await new Promise((resolve) => service.server.close(resolve));
}

/** A service started from the state file as scripts/run starts one, on a free port. */
async function startService(): Promise<{ service: Loose; origin: string; keeper: Loose }> {
  const { createFakeService } = await source('server.ts');
  const { StateKeeper } = await source('persistence.ts');
  let keeper: Loose | null = null;
  const service = createFakeService(undefined, undefined, () => keeper!.save());
  keeper = await StateKeeper.open(file, service);
  await new Promise<void>((resolve) => service.server.listen(0, '127.0.0.1', resolve));
  const started = {
    service,
    origin: `http://127.0.0.1:${service.server.address().port}`,
    keeper: keeper!,
  };
  running.push(started);
  return started;
}

function client(origin: string, token = '') {
  return async (method: string, path: string, body?: unknown, bytes?: Blob) => {
    const headers: Record<string, string> = { 'x-talvor-account': ADA };
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers['content-type'] = 'application/json';
    const response = await fetch(`${origin}${path}`, {
      method,
      headers,
      body: bytes ?? (body === undefined ? undefined : JSON.stringify(body)),
    });
    const type = response.headers.get('content-type') ?? '';
    return {
      status: response.status,
      body: type.includes('json')
        ? await response.json()
        : new Uint8Array(await response.arrayBuffer()),
    };
  };
}

async function signIn(origin: string, password = PASSWORD) {
  const answer = await client(origin)('POST', '/api/auth/login', { email: ADA_EMAIL, password });
  return { status: answer.status, token: answer.body.token as string };
}

let sequence = 0;
function operation(command: Loose) {
  sequence += 1;
  return {
    operationId: `0195f000-0000-7000-8000-${String(sequence).padStart(12, '0')}`,
    deviceId: DEVICE,
    command,
    baseRevisions: {},
    schemaVersion: 2,
    localSeq: sequence,
  };
}

const push = (origin: string, token: string, op: Loose) =>
  client(origin, token)('POST', '/api/sync/push', { protocolVersion: 8, operations: [op] });

const pull = (origin: string, token: string) =>
  client(origin, token)('POST', '/api/sync/pull', { protocolVersion: 8, cursor: '0', limit: 100 });

const taskCreate = (id: string, title: string) => ({
  type: 'task.create',
  task: { id, title, description: '', due: null, scheduled: null },
});

describe('a fake service with a state file', () => {
  it('keeps accounts, sessions, workspaces, files, conversations and settings across a restart', async () => {
    const first = await startService();
    const { token } = await signIn(first.origin);
    const call = client(first.origin, token);
    expect(
      (
        await call('POST', '/api/account/password', {
          currentPassword: PASSWORD,
          password: NEW_PASSWORD,
          confirmation: NEW_PASSWORD,
        })
      ).status,
    ).toBe(200);
    const tag = operation({
      type: 'tag.create',
      id: '0195f000-0000-7000-8000-0000000000a1',
      name: 'home',
    });
    const task = operation(taskCreate('0195f000-0000-7000-8000-0000000000a2', 'Water the plants'));
    const receipts = [
      (await push(first.origin, token, tag)).body,
      (await push(first.origin, token, task)).body,
    ];
    expect(receipts.map((answer) => answer.results[0].status)).toEqual(['accepted', 'accepted']);
    const settings = {
      timezone: 'Asia/Tokyo',
      version: 0,
      operationId: '0195f000-0000-7000-8000-0000000000b1',
    };
    expect((await call('POST', '/api/account/settings', settings)).status).toBe(200);
    const key = await call('POST', '/api/account/tokens', { action: 'create', name: 'script' });
    const image = await call(
      'POST',
      '/api/note-images?filename=plant.png',
      undefined,
      new Blob([PNG]),
    );
    expect(image.status).toBe(201);
    const chat = await call('POST', '/api/ai/chat', {
      sessionId: 'ses_kept',
      requireExistingSession: false,
      messages: [{ role: 'user', content: 'hello' }],
      timeContext: { timezone: 'Asia/Tokyo', localDate: '2026-03-02' },
      locale: 'en',
    });
    expect(chat.status).toBe(200);
    const feed = (await pull(first.origin, token)).body;
    await stop(first);

    const second = await startService();
    const again = client(second.origin, token);
    // The session this PC holds is still taken, and only the new password signs in.
    expect((await again('GET', '/api/auth/me')).status).toBe(200);
    expect((await signIn(second.origin, PASSWORD)).status).toBe(401);
    expect((await signIn(second.origin, NEW_PASSWORD)).status).toBe(200);
    // The same feed from the same head; a resent operation gets its first receipt, not a second change.
    expect((await pull(second.origin, token)).body).toEqual(feed);
    expect((await push(second.origin, token, task)).body).toEqual(receipts[1]);
    expect((await pull(second.origin, token)).body.watermark).toBe('2');
    expect((await again('GET', '/api/account/settings')).body).toEqual({
      timezone: 'Asia/Tokyo',
      version: 1,
    });
    const script = await client(second.origin, key.body.rawToken)('GET', '/api/v1/tasks');
    expect(script.body.data.map((each: Loose) => each.title)).toEqual(['Water the plants']);
    expect(await again('GET', `/api/note-images/${image.body.id}`)).toEqual({
      status: 200,
      body: PNG,
    });
    const sessions = await again('GET', '/api/ai/sessions');
    expect(JSON.stringify(sessions.body)).toContain('ses_kept');

    // Secrets are kept as digests only.
    const text = fs.readFileSync(file, 'utf8');
    for (const secret of [token, NEW_PASSWORD, PASSWORD, key.body.rawToken]) {
      expect(text).not.toContain(secret);
    }
  });

  it('has a change on disk before it answers it', async () => {
    const { origin } = await startService();
    const { readStateFile } = await source('persistence.ts');
    const { token } = await signIn(origin);
    const op = operation(taskCreate('0195f000-0000-7000-8000-0000000000c1', 'Answered'));
    expect((await push(origin, token, op)).status).toBe(200);
    // Read while the service still runs: nothing waits for it to stop.
    const stored = readStateFile(file);
    const workspace = stored.workspaces.find((each: Loose) => each.userId === ADA);
    expect(workspace.head).toBe('1');
    expect(workspace.projection.tasks.map((each: Loose) => each.title)).toEqual(['Answered']);
  });

  it('writes through "<name>.part" and a rename, so a write that fails leaves the last state', async () => {
    const first = await startService();
    const { origin } = first;
    const { token } = await signIn(origin);
    const before = fs.readFileSync(file);
    // A folder where the part file goes: the write fails before the file is touched.
    fs.mkdirSync(`${file}.part`);
    const op = operation(taskCreate('0195f000-0000-7000-8000-0000000000d1', 'Not yet kept'));
    const refused = await push(origin, token, op);
    expect(refused).toEqual({ status: 503, body: { code: 'SERVICE_UNAVAILABLE' } });
    expect(fs.readFileSync(file).equals(before)).toBe(true);

    // Once it can write again, the device's resend is kept and answered.
    fs.rmdirSync(`${file}.part`);
    expect((await push(origin, token, op)).body.results[0].status).toBe('accepted');
    expect(fs.readFileSync(file, 'utf8')).toContain('Not yet kept');
    expect(fs.existsSync(`${file}.part`)).toBe(false);

    // A part file left by a write cut short is not the state: the file is.
    await stop(first);
    fs.writeFileSync(`${file}.part`, '{"format":"talvor-fake-service-state"');
    const restarted = await startService();
    const titles = (await pull(restarted.origin, token)).body.events.flatMap((event: Loose) =>
      event.snapshots.map((snapshot: Loose) => snapshot.entity.title),
    );
    expect(titles).toEqual(['Not yet kept']);
  });

  it('refuses a damaged or unreadable file with a reason and leaves it as it is', async () => {
    const { encodeState } = await source('persistence.ts');
    const { Buffer } = await load('node:buffer');
    await stop(await startService());
    const good: Loose = fs.readFileSync(file);
    const newline = good.indexOf(0x0a);
    const altered = Buffer.from(good);
    altered[newline + 20] = altered[newline + 20] === 0x41 ? 0x42 : 0x41;
    const greedy = JSON.parse(good.subarray(newline + 1).toString());
    greedy.service.accounts[0].passwordDigest = `scrypt$16777216$8$1$${'A'.repeat(22)}$${'A'.repeat(43)}`;
    const cases: [string, Loose | null, RegExp][] = [
      ['cut short', good.subarray(0, good.length - 40), /ends early: it was written only in part/],
      ['cut in its first line', good.subarray(0, 30), /ends early: it was written only in part/],
      ['changed on disk', altered, /is damaged: its contents do not match its checksum/],
      ['empty', Buffer.alloc(0), /is empty/],
      ['not a state file', Buffer.from('{"tasks": []}\n'), /is not a state file of this service/],
      [
        'of another version',
        Buffer.from(good.toString().replace('"version":1', '"version":7')),
        /was written in another format \(version 7\)/,
      ],
      [
        'of a state this version cannot read',
        Buffer.from(encodeState(JSON.stringify({ service: { accounts: {} } }))),
        /cannot be used: its account list is not a list/,
      ],
      [
        'of a password digest asking for gigabytes',
        Buffer.from(encodeState(JSON.stringify(greedy))),
        /cannot be used: its account list holds an entry it cannot read/,
      ],
      ['a folder', null, /cannot be read: EISDIR/],
    ];
    for (const [what, content, reason] of cases) {
      fs.rmSync(file, { recursive: true, force: true });
      if (content === null) fs.mkdirSync(file);
      else fs.writeFileSync(file, content);
      const failure = await startService().then(
        () => null,
        (error: Error) => error,
      );
      expect(failure?.message, what).toMatch(reason);
      expect(failure?.message, what).toContain(`The state file ${file}`);
      expect(failure?.message, what).toContain('It was left as it is');
      if (content !== null) expect(fs.readFileSync(file).equals(content), what).toBe(true);
      expect(fs.existsSync(`${file}.part`), what).toBe(false);
    }
  });
});

describe('one fake service per state file, and what it writes there', () => {
  it('lets one service keep the file: another refuses before reading or writing it, until the first lets go', async () => {
    const first = await startService();
    await signIn(first.origin);
    // Not a state file any more: a service that read it would say so rather than that it is held.
    fs.writeFileSync(file, 'not a state file');
    const before = fs.statSync(file);
    const refused = await startService().then(
      () => null,
      (error: Error) => error,
    );
    expect(refused?.constructor.name).toBe('StateFileHeld');
    expect(refused?.message).toBe(`another fake service already keeps its state in ${file}`);
    const after = fs.statSync(file);
    expect([after.mtimeMs, after.ino, fs.readFileSync(file, 'utf8')]).toEqual([
      before.mtimeMs,
      before.ino,
      'not a state file',
    ]);
    expect(fs.existsSync(`${file}.part`)).toBe(false);

    // Once the first lets go, the next one takes the file, here as the first left it.
    await signIn(first.origin);
    await stop(first);
    const next = await startService();
    expect((await signIn(next.origin)).status).toBe(200);
  });

  it('writes its part file readable by its owner only, whatever a write cut short left there', async () => {
    const path = await load('node:path');
    const first = await startService();
    const outside = path.join(folder, 'elsewhere.txt');
    const cases: [string, () => void][] = [
      [
        'a part file readable by all',
        () => fs.writeFileSync(`${file}.part`, 'stale', { mode: 0o644 }),
      ],
      [
        'a link to another file',
        () => {
          fs.writeFileSync(outside, "not the service's", { mode: 0o644 });
          fs.symlinkSync(outside, `${file}.part`);
        },
      ],
    ];
    for (const [what, leave] of cases) {
      leave();
      fs.chmodSync(`${file}.part`, 0o644);
      // A sign-in is a change the service keeps before it answers.
      expect((await signIn(first.origin)).status, what).toBe(200);
      expect(fs.statSync(file).mode & 0o777, what).toBe(0o600);
      expect(fs.existsSync(`${file}.part`), what).toBe(false);
    }
    expect(fs.readFileSync(outside, 'utf8')).toBe("not the service's");
  });

  it('keeps passwords as scrypt digests at N = 16384, and still takes those of the earlier cost', async () => {
    const { encodeState, readStateFile } = await source('persistence.ts');
    const { randomBytes, scryptSync } = await load('node:crypto');
    const adaOf = (stored: Loose) =>
      stored.service.accounts.find((account: Loose) => account.id === ADA);
    await stop(await startService());
    const stored = readStateFile(file);
    expect(adaOf(stored).passwordDigest).toMatch(/^scrypt\$16384\$8\$1\$[\w-]{22}\$[\w-]{43}$/);

    // A state file written before the cost was kept with each digest: N = 1024, r = 8, p = 1.
    const salt = randomBytes(16);
    const hash = scryptSync(PASSWORD, salt, 32, { N: 1024, r: 8, p: 1 });
    const earlier = `scrypt$${salt.toString('base64url')}$${hash.toString('base64url')}`;
    adaOf(stored).passwordDigest = earlier;
    fs.writeFileSync(file, encodeState(JSON.stringify(stored)));

    const service = await startService();
    expect((await signIn(service.origin, 'wrong horse battery staple')).status).toBe(401);
    expect(adaOf(readStateFile(file)).passwordDigest).toBe(earlier);
    expect((await signIn(service.origin)).status).toBe(200);
    // Signed in, the digest is made again at today's cost.
    const upgraded = adaOf(readStateFile(file)).passwordDigest;
    expect(upgraded).toMatch(/^scrypt\$16384\$8\$1\$/);
    expect((await signIn(service.origin)).status).toBe(200);
    expect(adaOf(readStateFile(file)).passwordDigest).toBe(upgraded);

    // A changed password gets today's cost too.
    const { token } = await signIn(service.origin);
    const change = await client(service.origin, token)('POST', '/api/account/password', {
      currentPassword: PASSWORD,
      password: NEW_PASSWORD,
      confirmation: NEW_PASSWORD,
    });
    expect(change.status).toBe(200);
    expect(adaOf(readStateFile(file)).passwordDigest).toMatch(/^scrypt\$16384\$8\$1\$/);
  });
});

describe('the fake service command line with --state-file', () => {
  const nodeOf = async (args: string[]) => {
    const { spawn } = await load('node:child_process');
    const { execPath } = await load('node:process');
    const child = spawn(execPath, ['--import', 'tsx', 'src/main.ts', ...args], {
      cwd: serviceFolder,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (chunk: Loose) => (output += chunk));
    child.stderr.on('data', (chunk: Loose) => (output += chunk));
    const exited = new Promise<number>((resolve) =>
      child.on('exit', (code: number) => resolve(code)),
    );
    const listening = new Promise<string | null>((resolve) => {
      child.stdout.on('data', () => {
        const found = /fake-service listening on (http:\S+)/.exec(output);
        if (found) resolve(found[1]);
      });
      void exited.then(() => resolve(null));
    });
    return { child, exited, listening, output: () => output };
  };

  it('carries a session over a stop with Ctrl+C, and does not start on a damaged file', async () => {
    const first = await nodeOf(['--port', '0', '--state-file', file]);
    const origin = await first.listening;
    expect(origin, first.output()).not.toBeNull();
    const { token } = await signIn(origin!);
    first.child.kill('SIGINT');
    expect(await first.exited).toBe(0);

    const second = await nodeOf(['--port', '0', '--state-file', file]);
    const again = await second.listening;
    expect(again, second.output()).not.toBeNull();
    expect((await client(again!, token)('GET', '/api/auth/me')).status).toBe(200);
    second.child.kill('SIGINT');
    expect(await second.exited).toBe(0);

    const damaged = fs.readFileSync(file).subarray(0, 100);
    fs.writeFileSync(file, damaged);
    const third = await nodeOf(['--port', '0', '--state-file', file]);
    expect(await third.exited).toBe(1);
    expect(third.output()).toContain(
      `fake-service: The state file ${file} ends early: it was written only in part. It was left as it is`,
    );
    expect(fs.readFileSync(file).equals(damaged)).toBe(true);
  });

  it('refuses a second service on the file in one line, tells its file on its port, and lets go when killed', async () => {
    const path = await load('node:path');
    const real = path.join(folder, 'talvor-fake-service');
    fs.mkdirSync(real);
    fs.symlinkSync(real, path.join(folder, 'linked'));
    const started: Loose[] = [];
    const start = async (args: string[]) => {
      const each = await nodeOf(args);
      started.push(each);
      return each;
    };
    try {
      // The first keeps the file under another name of its folder.
      const first = await start([
        '--port',
        '0',
        '--state-file',
        path.join(folder, 'linked', 'state.json'),
      ]);
      const origin = await first.listening;
      expect(origin, first.output()).not.toBeNull();
      const identity = await fetch(`${origin}/fake-service`).then((answer) => answer.text());
      expect(identity).toBe(`talvor-fake-service\nstate-file ${file}\n`);
      const kept = fs.readFileSync(file);

      const second = await start(['--port', '0', '--state-file', file]);
      expect(await second.exited).toBe(3);
      expect(second.output()).toBe(
        `fake-service: another fake service already keeps its state in ${file}\n`,
      );
      expect(fs.readFileSync(file).equals(kept)).toBe(true);

      // Its port taken, a service says so in one line rather than with Node's stack trace.
      const port = new URL(origin!).port;
      const third = await start(['--port', port]);
      expect(await third.exited).toBe(1);
      expect(third.output()).toBe(
        `fake-service: port ${port} on 127.0.0.1 is in use by another program\n`,
      );

      // However the holder ends, the file is free for the next service.
      first.child.kill('SIGKILL');
      await first.exited;
      const next = await start(['--port', '0', '--state-file', file]);
      expect(await next.listening, next.output()).not.toBeNull();
    } finally {
      for (const each of started) each.child.kill('SIGKILL');
    }
  });
});
