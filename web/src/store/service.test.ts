// The store against the fake web service over loopback HTTP: sign-in both ways, an offline
// session, resent pushes, conflict recovery, account settings and refused requests.

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AppearanceSync, TimezoneSync, type TimezonePorts } from './account-settings';
import { desktopDocumentPort, type LocalAccountDocument } from './account-document';
import { activations } from './activations';
import { DesktopAuth, desktopHandoff } from './auth';
import { auth as authCommands } from './bridge';
import { createDesktopFetch } from './desktop-fetch';
import { FakeDesktop } from './fake-desktop';
import { LocalRepository } from './repository';
import {
  CapabilitiesCache,
  STATUS_OFFLINE,
  STATUS_REFUSED,
  STATUS_UP_TO_DATE,
  SyncEngine,
  SyncSchedule,
  createSyncTransport,
  engineTransport,
  type SyncTransport,
} from './sync';
import { TaskService } from './task-service';
import { idSource, outcome } from './test-support';
import { ChunkedVault } from './vault';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);

const ADA = { id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01', email: 'ada@talvor.example' };
const PASSWORD = 'correct horse battery staple';
const DEVICE = '0190a000-0000-7000-8000-dddddddddddd';
const API_HEADERS = ['content-type', 'authorization', 'x-talvor-account', 'x-talvor-execution'];

let service: Loose;
let origin = '';

beforeEach(async () => {
  const { createFakeService } = await load(
    new URL('../../../tools/fake-service/src/server.ts', import.meta.url).href,
  );
  service = createFakeService();
  await new Promise<void>((resolve) => service.server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${service.server.address().port}`;
});

afterEach(async () => {
  service.server.closeAllConnections();
  await new Promise((resolve) => service.server.close(resolve));
});

/** A one-shot loopback listener that behaves like the desktop's sign-in listener. */
async function loopbackListener(desktop: FakeDesktop, state: string): Promise<Loose> {
  const http = await load('node:http');
  const server = http.createServer((req: Loose, res: Loose) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const keys = [...url.searchParams.keys()];
    const code = url.searchParams.get('code') ?? '';
    const valid =
      req.method === 'GET' &&
      url.pathname === '/auth/callback' &&
      keys.join(',') === 'code,state' &&
      /^[A-Za-z0-9_-]{43}$/.test(code) &&
      url.searchParams.get('state') === state;
    if (!valid) {
      res.writeHead(400).end('invalid');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/plain' }).end('You can return to Talvor.');
    const params = new URLSearchParams({ code, state });
    desktop.emit('desktop-auth-callback', `talvor://auth/callback?${params}`);
    server.close();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

/** The desktop side of a test: the fake store plus the two request commands over real HTTP. */
function desktopWithService() {
  const desktop = new FakeDesktop();
  const listeners: Loose[] = [];
  desktop.handlers.set('api_request', async (args) => {
    const headers = Object.fromEntries(
      Object.entries(args.headers as Record<string, string>).filter(([name]) =>
        API_HEADERS.includes(name),
      ),
    );
    const response = await fetch(origin + String(args.path), {
      method: String(args.method),
      headers: { ...headers, accept: 'application/json' },
      body: (args.body as string | null) ?? undefined,
      redirect: 'manual',
    });
    return {
      status: response.status,
      body: await response.text(),
      content_type: response.headers.get('content-type') ?? 'application/json',
    };
  });
  desktop.handlers.set('auth_request', async (args) => {
    const headers: Record<string, string> = { accept: 'application/json' };
    if (typeof args.token === 'string') headers.authorization = `Bearer ${args.token}`;
    if (args.body !== null && args.body !== undefined) headers['content-type'] = 'application/json';
    const response = await fetch(origin + String(args.path), {
      method: String(args.method),
      headers,
      body: args.body === null || args.body === undefined ? undefined : JSON.stringify(args.body),
      redirect: 'manual',
    });
    const text = await response.text();
    let body: unknown = null;
    try {
      body = text === '' ? null : JSON.parse(text);
    } catch {
      body = null;
    }
    return {
      status: response.status,
      body,
      loopback: response.headers.get('x-talvor-desktop-loopback') === '1',
    };
  });
  desktop.handlers.set('auth_callback_begin', async (args) => {
    const server = await loopbackListener(desktop, String(args.state));
    listeners.push(server);
    return `http://127.0.0.1:${server.address().port}/auth/callback`;
  });
  desktop.handlers.set('auth_callback_cancel', async () => {
    for (const server of listeners.splice(0)) server.close();
    return null;
  });
  return desktop;
}

let desktop: FakeDesktop;
let uninstall: () => void = () => undefined;
beforeEach(() => {
  desktop = desktopWithService();
  uninstall = desktop.install();
  service.workspaces.options.down = false;
});
afterEach(() => uninstall());

const newAuth = () => new DesktopAuth(new ChunkedVault(), authCommands.request, desktopHandoff);

async function signedInSession() {
  const auth = newAuth();
  const user = await auth.password(ADA.email, PASSWORD, null);
  desktop.controls.set(
    'account',
    JSON.stringify({ ...user, deviceId: DEVICE, initializedAt: '2026-03-01T00:00:00.000Z' }),
  );
  const desktopFetch = createDesktopFetch({ token: (userId) => auth.token(userId) });
  const repository = new LocalRepository(desktopDocumentPort(user.userId), user.userId, DEVICE);
  let schedule: SyncSchedule | null = null;
  const transport: SyncTransport = createSyncTransport({
    userId: user.userId,
    isClosing: () => false,
    isCurrent: () => true,
    token: () => auth.token(user.userId),
    fetch: desktopFetch,
    storeControl: (key, value) => desktop.invoke('control_set', { key, value }),
    onReachable: () => schedule?.reachable(),
  });
  const clock = { now: 1_000_000 };
  const capabilities = new CapabilitiesCache(
    transport,
    () => clock.now,
    () => true,
  );
  const engine = new SyncEngine(repository, engineTransport(transport), {
    nextId: idSource(500),
    supported: () => capabilities.supported(),
  });
  schedule = new SyncSchedule({
    engine: () => engine,
    isClosing: () => false,
    isOnline: () => true,
    now: () => clock.now,
    random: () => 0.5,
  });
  const tasks = new TaskService(repository, {
    userId: user.userId,
    deviceId: DEVICE,
    nextId: idSource(),
    now: () => '2026-03-01T10:00:00.000Z',
  });
  const workspace = service.workspaces.of(user.userId);
  return { auth, user, repository, transport, engine, schedule, tasks, workspace, clock };
}

describe('sign-in against the service', () => {
  it('signs in by password and keeps the session in the vault', async () => {
    const auth = newAuth();
    const user = await auth.password(ADA.email, PASSWORD, null);
    expect(user).toEqual({ userId: ADA.id, email: ADA.email });
    const token = await auth.token(ADA.id);
    expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    // Only the manifest and its pieces are in the vault; nothing holds the token in clear text.
    expect([...desktop.controls.keys()]).toContain('vault-index');
    expect(await auth.clear(ADA.id)).toBe(true);
    expect(desktop.secrets.size).toBe(0);
    await expect(auth.password(ADA.email, 'wrong', null)).rejects.toThrow('INVALID_CREDENTIALS');
  });

  it('signs in through the browser and the loopback callback', async () => {
    const auth = newAuth();
    const received: string[] = [];
    const stop = await activations.listen((addresses) => received.push(...addresses));
    const start = await auth.browser(origin);
    // The test plays the browser: open the start page and follow its redirect to the listener.
    const page = await fetch(start, { redirect: 'manual' });
    expect(page.status).toBe(302);
    const back = await fetch(page.headers.get('location')!);
    expect(back.status).toBe(200);
    expect(received).toHaveLength(1);
    const user = await auth.callback(received[0], null);
    expect(user).toEqual({ userId: ADA.id, email: ADA.email });
    expect(await auth.token(ADA.id)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await expect(auth.callback(received[0], null)).rejects.toThrow('AUTH_CALLBACK_INVALID');
    stop();
  });
});

describe('sync against the service', () => {
  it('queues work while the service is down, then pushes it in order and pulls it back', async () => {
    const session = await signedInSession();
    service.workspaces.options.down = true;
    const first = await session.tasks.create({ title: 'Offline one' });
    const second = await session.tasks.create({ title: 'Offline two' });
    await session.tasks.patch(first.id, { starred: true });
    await session.schedule.request();
    expect(session.schedule.status).toBe(STATUS_OFFLINE);
    expect(await session.repository.pendingCount()).toBe(3);

    service.workspaces.options.down = false;
    await session.schedule.request(true);
    expect(session.schedule.status).toBe(STATUS_UP_TO_DATE);
    expect(session.schedule.remoteReady).toBe(true);
    const document = (await session.repository.read()) as LocalAccountDocument;
    expect(document.queue.map((entry) => entry.status)).toEqual([
      'acknowledged',
      'acknowledged',
      'acknowledged',
    ]);
    expect(session.workspace.feed.map((event: Loose) => String(event.sequence))).toEqual([
      '1',
      '2',
      '3',
    ]);
    expect(document.cursor).toBe('3');
    const byId = new Map(
      document.canonical.map((snapshot) => [snapshot.entity.id, snapshot.entity]),
    );
    expect(byId.get(first.id)).toMatchObject({ title: 'Offline one', starred: true, revision: 2 });
    expect(byId.get(second.id)).toMatchObject({ title: 'Offline two', revision: 1 });
    expect(document.projection.tasks.map((task) => task.revision).sort()).toEqual([1, 2]);
  });

  it('answers a push sent twice with the same receipt and applies it once', async () => {
    const session = await signedInSession();
    await session.tasks.create({ title: 'Sent twice' });
    const [operation] = await session.repository.pendingOperations();
    const body = { protocolVersion: 8, operations: [operation] };
    // The first answer was given up on after the time-out; the client sends the operation again.
    const [first, second] = await Promise.all([
      session.transport('push', body),
      session.transport('push', body),
    ]);
    expect(second).toEqual(first);
    expect(session.workspace.pushCounts.get(operation.operationId)).toBe(2);
    expect(session.workspace.feed).toHaveLength(1);
    await session.engine.run();
    expect(await session.repository.pendingCount()).toBe(0);
    expect((await session.repository.snapshot()).tasks).toHaveLength(1);
  });

  it('re-queues a conflicting task change on the synced revision and syncs it', async () => {
    const session = await signedInSession();
    const task = await session.tasks.create({ title: 'Shared' });
    await session.engine.run();
    // Another device renames the task meanwhile.
    const [current] = session.workspace.projection.tasks;
    const renamed = { ...current, title: 'Theirs', revision: current.revision + 1 };
    session.workspace.projection.tasks[0] = renamed;
    session.workspace.publish([{ kind: 'task', entity: renamed }]);
    await session.tasks.patch(task.id, { starred: true });
    await session.engine.run();
    const document = await session.repository.read();
    expect(document.queue.map((entry) => [entry.status, entry.automaticRetryOf ?? null])).toEqual([
      ['acknowledged', null],
      ['acknowledged', null],
      ['acknowledged', document.queue[1].operation.operationId],
    ]);
    expect(session.workspace.projection.tasks[0]).toMatchObject({ title: 'Theirs', starred: true });
    expect(document.projection.tasks[0]).toMatchObject({ title: 'Theirs', starred: true });
  });

  it('syncs the timezone and keeps the service’s record after a conflict', async () => {
    const session = await signedInSession();
    const published: string[] = [];
    const controls: TimezonePorts = {
      get: (key) => desktop.invoke('control_get', { key }),
      set: (key, value) => desktop.invoke('control_set', { key, value }),
      request: (method, body) => session.transport('account/settings', body, method),
      rebase: async () => undefined,
      nextId: idSource(900),
      browserZone: () => 'Europe/Berlin',
      now: () => 0,
      changed: (_zone, status) => published.push(status),
    };
    const sync = new TimezoneSync(session.user.userId, controls);
    await sync.initialize();
    await sync.synchronize();
    sync.retryAt = 0;
    await sync.synchronize();
    expect(session.workspace.timezone).toEqual({ timezone: 'Europe/Berlin', version: 1 });
    session.workspace.timezone = { timezone: 'Asia/Tokyo', version: 5 };
    await sync.save('Europe/Paris');
    await sync.synchronize();
    expect(published.at(-1)).toBe(
      'Timezone changed on another device. Save again to use your choice.',
    );
    await sync.save('Europe/Paris');
    sync.retryAt = 0;
    await sync.synchronize();
    expect(session.workspace.timezone).toEqual({ timezone: 'Europe/Paris', version: 6 });
  });

  it('after the service lost the workspace: says it refused, keeps everything, keeps the timezone', async () => {
    const session = await signedInSession();
    const published: string[] = [];
    const sync = new TimezoneSync(session.user.userId, {
      get: (key) => desktop.invoke('control_get', { key }),
      set: (key, value) => desktop.invoke('control_set', { key, value }),
      request: (method, body) => session.transport('account/settings', body, method),
      rebase: async () => undefined,
      nextId: idSource(900),
      browserZone: () => 'Europe/Berlin',
      now: () => 0,
      changed: (_zone, status) => published.push(status),
    });
    const timezoneRound = async () => {
      sync.retryAt = 0;
      await sync.synchronize();
    };
    await sync.initialize();
    await sync.save('Asia/Tokyo');
    await timezoneRound();
    await session.tasks.create({ title: 'Kept one' });
    await session.tasks.create({ title: 'Kept two' });
    await session.schedule.request(true);
    expect(session.schedule.status).toBe(STATUS_UP_TO_DATE);
    const before = await session.repository.read();
    expect(before.cursor).toBe('2');

    // The service comes back without its store; the same account signs in again.
    service.state.forgetSessions();
    service.workspaces.forget();
    await session.auth.password(ADA.email, PASSWORD, ADA.id);
    await session.schedule.request(true);
    expect(session.schedule.status).toBe(STATUS_REFUSED);
    const after = await session.repository.read();
    expect(after.projection.tasks.map((task) => task.title).sort()).toEqual([
      'Kept one',
      'Kept two',
    ]);
    expect([after.cursor, after.queue]).toEqual([before.cursor, before.queue]);

    // The service has no timezone now: the one this PC used is sent again, not the system's.
    const workspace = service.workspaces.of(ADA.id);
    await timezoneRound();
    await timezoneRound();
    expect(workspace.timezone).toEqual({ timezone: 'Asia/Tokyo', version: 1 });
    // A save based on the record from before the loss meets the service's older record: nobody
    // else chose a timezone, so the change goes through without asking the person again.
    workspace.timezone = { timezone: null, version: 0 };
    await sync.save('Europe/Paris');
    await timezoneRound();
    expect(workspace.timezone).toEqual({ timezone: 'Europe/Paris', version: 1 });
    expect(published).not.toContain(
      'Timezone changed on another device. Save again to use your choice.',
    );
    expect(published.at(-1)).toBe('Daily reminders use this timezone.');
  });

  it('carries on, up to date, with a service restarted from its state file', async () => {
    const { mkdtempSync, rmSync } = await load('node:fs');
    const { tmpdir } = await load('node:os');
    const { StateKeeper } = await load(
      new URL('../../../tools/fake-service/src/persistence.ts', import.meta.url).href,
    );
    const { createFakeService } = await load(
      new URL('../../../tools/fake-service/src/server.ts', import.meta.url).href,
    );
    const folder = mkdtempSync(`${tmpdir()}/talvor-fake-state-`);
    const port = Number(new URL(origin).port);
    // The service on this test's port, started from the state file as scripts/run starts it;
    // the one it replaces lets go of the file as its process's end would.
    let keeper: Loose | null = null;
    const restart = async () => {
      service.server.closeAllConnections();
      await new Promise((resolve) => service.server.close(resolve));
      keeper?.close();
      service = createFakeService(undefined, undefined, () => keeper!.save());
      keeper = await StateKeeper.open(`${folder}/state.json`, service);
      await new Promise<void>((resolve) => service.server.listen(port, '127.0.0.1', resolve));
    };
    try {
      await restart();
      const session = await signedInSession();
      await session.tasks.create({ title: 'Before the restart' });
      await session.schedule.request(true);
      expect(session.schedule.status).toBe(STATUS_UP_TO_DATE);

      await restart();
      await session.tasks.create({ title: 'After the restart' });
      await session.schedule.request(true);
      expect(session.schedule.status).toBe(STATUS_UP_TO_DATE);
      const titles = (document: { projection: { tasks: { title: string }[] } }) =>
        document.projection.tasks.map((task) => task.title).sort();
      expect(titles(await session.repository.read())).toEqual([
        'After the restart',
        'Before the restart',
      ]);
      expect(titles(service.workspaces.of(ADA.id))).toEqual([
        'After the restart',
        'Before the restart',
      ]);
    } finally {
      // Set by `restart`, which the type checker does not follow.
      (keeper as Loose | null)?.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('refuses a malformed push with 400 and a foreign account header with 403', async () => {
    const session = await signedInSession();
    const token = await session.auth.token(session.user.userId);
    const send = (body: unknown, account = session.user.userId) =>
      fetch(`${origin}/api/sync/push`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'x-talvor-account': account },
        body: JSON.stringify(body),
      });
    expect((await send({ protocolVersion: 8, operations: [{ operationId: 'x' }] })).status).toBe(
      400,
    );
    expect((await send({ protocolVersion: 8, operations: [] })).status).toBe(400);
    const valid = {
      protocolVersion: 8,
      operations: [
        {
          operationId: '0195f000-0000-7000-8000-000000000001',
          deviceId: DEVICE,
          command: { type: 'tag.create', id: '0195f000-0000-7000-8000-000000000002', name: 'x' },
          baseRevisions: {},
          schemaVersion: 2,
          localSeq: 1,
        },
      ],
    };
    expect((await send(valid, '0190a000-0000-7000-8000-000000000009')).status).toBe(403);
    expect((await send(valid)).status).toBe(200);
  });

  it('serves appearance, the week, access tokens and forwarded actions', async () => {
    const session = await signedInSession();
    const colours: string[] = [];
    const appearance = new AppearanceSync({
      read: async () => null,
      write: async () => undefined,
      request: (method, body) => session.transport('account/appearance', body, method),
      now: () => 0,
      changed: (colour, status) => colours.push(`${colour}:${status}`),
    });
    await appearance.save('teal');
    await appearance.synchronize(true);
    expect(colours.at(-1)).toBe('teal:saved');
    expect(session.workspace.appearance.primaryColor).toBe('teal');

    expect(await session.transport('workspace/week?start=2026-03-02', undefined, 'GET')).toEqual({
      start: '2026-03-02',
      timezone: 'UTC',
      previews: [],
    });
    expect(await outcome(session.transport('workspace/week?start=nope', undefined, 'GET'))).toBe(
      'SYNC_UNAVAILABLE',
    );

    const desktopFetch = createDesktopFetch({ token: (userId) => session.auth.token(userId) });
    const json = { 'Content-Type': 'application/json' };
    const created = await desktopFetch('/api/account/tokens', {
      method: 'POST',
      headers: json,
      body: JSON.stringify({ action: 'create', name: 'CLI', expiresInDays: 30 }),
    });
    const { rawToken, id } = (await created.json()) as { rawToken: string; id: string };
    expect(rawToken).toMatch(/^tvr_/);
    const listed = (await (await desktopFetch('/api/account/tokens')).json()) as {
      tokens: { id: string; expiresAt?: string }[];
    };
    expect(listed.tokens.map((token) => token.id)).toEqual([id]);
    await desktopFetch('/api/account/tokens', {
      method: 'POST',
      headers: json,
      body: JSON.stringify({ action: 'delete', id }),
    });
    expect(session.workspace.tokens).toHaveLength(0);

    // A lone list action is not run on this PC; the service answers it.
    const forwarded = await desktopFetch('/api/v1/actions', {
      method: 'POST',
      headers: json,
      body: JSON.stringify({ action: 'find', type: 'list' }),
    });
    expect(forwarded.status).toBe(200);
    expect(await forwarded.json()).toMatchObject({ action: 'find', type: 'list', success: true });
  });
});

describe('planned push conflicts', () => {
  /** The service's test controls on a loopback port of their own, as the e2e specs reach them. */
  async function controls(): Promise<{ post(body: unknown): Promise<Response>; close(): void }> {
    const here = (file: string) =>
      new URL(`../../../tools/fake-service/src/${file}`, import.meta.url).href;
    const { controlRoutes, serviceListener } = await load(here('controls.ts'));
    const { createHandler } = await load(here('router.ts'));
    const http = await load('node:http');
    const handle = createHandler(controlRoutes(service, serviceListener(service.server, 0)));
    const server = http.createServer((req: Loose, res: Loose) => void handle(req, res));
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const address = `http://127.0.0.1:${server.address().port}/sync/conflicts`;
    return {
      post: (body) =>
        fetch(address, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify(body),
        }),
      close: () => {
        server.closeAllConnections();
        server.close();
      },
    };
  }

  async function syncedTask(session: Awaited<ReturnType<typeof signedInSession>>) {
    const task = await session.tasks.create({ title: 'Shared' });
    await session.engine.run();
    return task;
  }

  it('checks the plan: a known account, a live task, one change and a sane count', async () => {
    const session = await signedInSession();
    const task = await syncedTask(session);
    const control = await controls();
    try {
      const userId = session.user.userId;
      const statuses = [];
      for (const body of [
        { userId, taskId: task.id, title: 'Theirs' },
        { userId, taskId: task.id, deleted: true, pushes: 2 },
        { userId, taskId: task.id, title: 'Theirs', deleted: true },
        { userId, taskId: task.id },
        { userId, taskId: task.id, title: '   ' },
        { userId, taskId: task.id, title: 'Theirs', pushes: 0 },
        { userId, taskId: task.id, title: 'Theirs', extra: 1 },
        { userId, taskId: '0190a000-0000-7000-8000-000000000099', title: 'Theirs' },
        { userId: '0190a000-0000-7000-8000-000000000098', taskId: task.id, title: 'Theirs' },
      ]) {
        statuses.push((await control.post(body)).status);
      }
      expect(statuses).toEqual([200, 200, 400, 400, 400, 400, 400, 404, 404]);
      // The last accepted plan replaced the first.
      expect(session.workspace.plannedConflicts.get(task.id)).toEqual({
        change: { deleted: true },
        pushes: 2,
        made: false,
      });
    } finally {
      control.close();
    }
  });

  it('rejects a renamed task’s change for review, past the automatic resend, then keeps it', async () => {
    const session = await signedInSession();
    const task = await syncedTask(session);
    const control = await controls();
    try {
      const planned = await control.post({
        userId: session.user.userId,
        taskId: task.id,
        title: 'Theirs',
        pushes: 2,
      });
      expect(planned.status).toBe(200);
    } finally {
      control.close();
    }
    await session.tasks.patch(task.id, { starred: true });
    await session.engine.run();

    const [failure, ...others] = await session.repository.failures();
    expect(others).toEqual([]);
    expect(failure).toMatchObject({ code: 'SYNC_CONFLICT', canRetry: true });
    expect(failure.taskReview?.tasks).toEqual([
      expect.objectContaining({
        title: 'Theirs',
        local: { starred: true },
        synced: expect.objectContaining({ title: 'Theirs', starred: false, revision: 2 }),
      }),
    ]);
    // The other device wrote once, though two pushes were refused.
    expect(session.workspace.feed).toHaveLength(2);

    await session.repository.retryOperation(
      failure.operationId,
      '0190a000-0000-7000-8000-00000000f001',
      '2026-03-01T10:05:00.000Z',
      failure.reviewVersion,
    );
    await session.engine.run();
    expect(await session.repository.failures()).toEqual([]);
    expect(session.workspace.projection.tasks[0]).toMatchObject({ title: 'Theirs', starred: true });
  });

  it('rejects a change to a task deleted meanwhile; using the synced version removes it', async () => {
    const session = await signedInSession();
    const task = await syncedTask(session);
    const child = await session.tasks.create({ title: 'Child', parentTaskId: task.id });
    await session.engine.run();
    const { planConflict } = await load(
      new URL('../../../tools/fake-service/src/planned-conflicts.ts', import.meta.url).href,
    );
    expect(planConflict(session.workspace, task.id, { deleted: true })).toBe(true);
    await session.tasks.patch(task.id, { title: 'Mine' });
    await session.engine.run();

    const [failure] = await session.repository.failures();
    // The rejected change no longer applies to the synced state, which names the reason.
    expect(failure).toMatchObject({ code: 'ENTITY_DELETED', canRetry: false });
    expect(failure.taskReview?.tasks[0].synced?.deletedAt).not.toBeNull();
    // The subtask went with it on the service, and the desktop heard of both.
    expect(session.workspace.projection.tasks.every((each: Loose) => each.deletedAt !== null)).toBe(
      true,
    );
    await expect(
      session.repository.retryOperation(
        failure.operationId,
        '0190a000-0000-7000-8000-00000000f002',
        '2026-03-01T10:05:00.000Z',
        failure.reviewVersion,
      ),
    ).rejects.toThrow('RETRY_NOT_SUPPORTED');

    await session.repository.cancelOperation(failure.operationId, failure.reviewVersion);
    expect(await session.repository.failures()).toEqual([]);
    // The local title is gone with the dropped change; both tasks stand deleted.
    const shown = (await session.repository.snapshot()).tasks.map((each) => [
      each.id,
      each.title,
      each.deletedAt !== null,
    ]);
    expect(shown).toEqual([
      [task.id, 'Shared', true],
      [child.id, 'Child', true],
    ]);
  });
});
