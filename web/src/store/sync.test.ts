// The sync engine against a scripted service, the transport's addressing and answers, the
// schedule's back-off and coalescing, capabilities, and the timezone and colour syncs.

import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import {
  AccountGate,
  AppearanceSync,
  RefreshGate,
  rebaseListReminders,
  TIMEZONE_CONFLICT_TEXT,
  TIMEZONE_PENDING_TEXT,
  TIMEZONE_SAVED_TEXT,
  TIMEZONE_WAITING_TEXT,
  TimezoneSync,
  type TimezonePorts,
} from './account-settings';
import { desktopDocumentPort } from './account-document';
import { LocalRepository } from './repository';
import {
  CapabilitiesCache,
  CoalescingRunner,
  STATUS_INVALID,
  STATUS_STORAGE,
  STATUS_OFFLINE,
  STATUS_REFUSED,
  STATUS_VAULT,
  STATUS_SIGN_IN,
  STATUS_UP_TO_DATE,
  STATUS_WAITING,
  SyncEngine,
  SyncSchedule,
  createSyncTransport,
  engineTransport,
  installSyncTriggers,
  shownSyncStatus,
  type SyncEngineTransport,
} from './sync';
import {
  AT,
  DEVICE,
  USER,
  createTask,
  idOf,
  operation,
  outcome,
  serverTask,
  setup,
} from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

function start() {
  const context = setup();
  cleanup = context.uninstall;
  return context;
}

const accept = (op: { operationId: string }, sequence: string) => ({
  results: [{ operationId: op.operationId, status: 'accepted', snapshots: [], sequence }],
});

function scriptedTransport(answerPush: (operations: { operationId: string }[]) => unknown) {
  const pushes: { operations: { operationId: string }[] }[] = [];
  const pulls: Record<string, unknown>[] = [];
  const pages: unknown[] = [];
  const transport: SyncEngineTransport = {
    async push(body) {
      const request = body as { operations: { operationId: string }[] };
      pushes.push(request);
      return (answerPush(request.operations) as { results: unknown[] }).results[0];
    },
    async pull(body) {
      pulls.push(body as Record<string, unknown>);
      const cursor = (body as { cursor: string }).cursor;
      return pages.shift() ?? { events: [], nextCursor: cursor, watermark: cursor, hasMore: false };
    },
  };
  return { transport, pushes, pulls, pages };
}

describe('sync engine', () => {
  it('pushes one operation per request and stops at a rejection', async () => {
    const { repository } = start();
    await repository.commitMany(
      [1, 2, 3].map((n) => operation(n, createTask(idOf(n)))),
      AT,
    );
    const { transport, pushes } = scriptedTransport(([op]) =>
      op.operationId === idOf(1002)
        ? {
            results: [
              {
                operationId: op.operationId,
                status: 'rejected',
                snapshots: [],
                sequence: '2',
                code: 'QUOTA',
              },
            ],
          }
        : accept(op, '1'),
    );
    await new SyncEngine(repository, transport).pushPending();
    expect(pushes.map((push) => push.operations.length)).toEqual([1, 1]);
    const document = await repository.read();
    expect(document.queue.map((entry) => entry.status)).toEqual([
      'acknowledged',
      'failed',
      'pending',
    ]);
  });

  it.each([
    // The read of the sync's start finds the kept copy stale; the first receipt reads again.
    ['none while the document it wrote is still stored', false, 0],
    ['the moved-on document while another writer wrote last', true, 2],
  ])(
    'reads %s: receipts answer the next operation, the pull starts from the first read',
    async (_, elsewhere, expectedReads) => {
      const { desktop, repository } = start();
      await repository.commitMany(
        [1, 2].map((n) => operation(n, createTask(idOf(n)))),
        AT,
      );
      await repository.applyPull({ events: [], nextCursor: '0', watermark: '0', hasMore: false });
      if (elsewhere) {
        const other = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
        await other.change(() => undefined);
      }
      const { transport, pushes, pulls, pages } = scriptedTransport(([op]) => accept(op, '1'));
      pages.push({ events: [], nextCursor: '0', watermark: '2', hasMore: false });
      const reads = desktop.commands('local_read').length;
      await new SyncEngine(repository, transport).run();
      expect(desktop.commands('local_read').length - reads).toBe(expectedReads);
      expect(pushes).toHaveLength(2);
      expect(pulls.map((request) => request.cursor)).toEqual(['0']);
      expect((await repository.read()).queue.map((entry) => entry.status)).toEqual([
        'acknowledged',
        'acknowledged',
      ]);
    },
  );

  describe('the receipt of the last queued operation, written with the pull', () => {
    const echo = (sequence: string) => ({
      events: [{ sequence, snapshots: [serverTask(idOf(1), { revision: 1 })] }],
      nextCursor: sequence,
      watermark: sequence,
      hasMore: false,
    });

    it.each([
      ['a page that brings its change', 'answer', 'ok', '1'],
      ['no answer to the pull', 'throw', 'SYNC_UNAVAILABLE', '0'],
      ['a page the pull refuses', 'invalid', 'VALIDATION_FAILED', '0'],
    ])('is written once with %s, and kept', async (_, pullAnswer, expected, cursor) => {
      const { desktop, repository } = start();
      await repository.commit(operation(1, createTask(idOf(1))), AT);
      const { transport, pushes } = scriptedTransport(([op]) => accept(op, '1'));
      const writes = desktop.commands('local_write').length;
      const engine = new SyncEngine(repository, {
        ...transport,
        async pull() {
          if (pullAnswer === 'throw') throw new Error('SYNC_UNAVAILABLE');
          return pullAnswer === 'invalid'
            ? { ...echo('1'), nextCursor: '0', hasMore: true }
            : echo('1');
        },
      });
      const result = await engine.run().then(
        () => 'ok',
        (error: Error) => error.message,
      );
      expect(result).toBe(expected);
      expect(pushes).toHaveLength(1);
      expect(desktop.commands('local_write').length - writes).toBe(1);
      const stored = await repository.read();
      expect(stored.queue.map((entry) => entry.status)).toEqual(['acknowledged']);
      expect(stored.cursor).toBe(cursor);
    });

    it('leaves a change committed meanwhile pending, for the next run to push', async () => {
      const { repository } = start();
      await repository.commit(operation(1, createTask(idOf(1))), AT);
      const { transport, pushes } = scriptedTransport(([op]) => accept(op, '1'));
      let first = true;
      const engine = new SyncEngine(repository, {
        ...transport,
        async pull(body) {
          if (first) await repository.commit(operation(2, createTask(idOf(2))), AT);
          first = false;
          return transport.pull(body);
        },
      });
      await engine.run();
      expect((await repository.read()).queue.map((entry) => entry.status)).toEqual([
        'acknowledged',
        'pending',
      ]);
      await engine.run();
      expect(pushes.map((push) => push.operations[0].operationId)).toEqual([
        idOf(1001),
        idOf(1002),
      ]);
      expect((await repository.read()).queue.map((entry) => entry.status)).toEqual([
        'acknowledged',
        'acknowledged',
      ]);
    });

    it('pushes it again under its own id when the program ended before that write', async () => {
      const { desktop, repository } = start();
      await repository.commit(operation(1, createTask(idOf(1))), AT);
      const { transport, pushes } = scriptedTransport(([op]) => accept(op, '1'));
      desktop.refuseNext.set('local_write', 'STORAGE_UNAVAILABLE');
      expect(await outcome(new SyncEngine(repository, transport).run())).toBe(
        'STORAGE_UNAVAILABLE',
      );
      const restarted = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
      expect((await restarted.read()).queue[0].status).toBe('pending');
      await new SyncEngine(restarted, transport).run();
      expect(pushes.map((push) => push.operations[0].operationId)).toEqual([
        idOf(1001),
        idOf(1001),
      ]);
      expect((await restarted.read()).queue[0].status).toBe('acknowledged');
    });
  });

  it('refuses a receipt for another operation and acknowledges nothing', async () => {
    const { repository } = start();
    await repository.commit(operation(1, createTask(idOf(1))), AT);
    const { transport } = scriptedTransport(() => accept({ operationId: idOf(9) }, '1'));
    expect(await outcome(new SyncEngine(repository, transport).pushPending())).toBe(
      'VALIDATION_FAILED',
    );
    expect((await repository.read()).queue[0].status).toBe('pending');
  });

  it('pulls pages with the first page’s watermark and refuses a changed one', async () => {
    const { repository } = start();
    const page = (sequence: string, watermark: string, hasMore: boolean) => ({
      events: [{ sequence, snapshots: [serverTask(idOf(Number(sequence)))] }],
      nextCursor: sequence,
      watermark,
      hasMore,
    });
    const good = scriptedTransport(() => null);
    good.pages.push(page('1', '3', true), page('2', '3', true), page('3', '3', false));
    await new SyncEngine(repository, good.transport).pull();
    expect(good.pulls.map((request) => [request.cursor, request.watermark, request.limit])).toEqual(
      [
        ['0', undefined, 100],
        ['1', '3', 100],
        ['2', '3', 100],
      ],
    );
    expect(await repository.cursor()).toBe('3');

    const moved = scriptedTransport(() => null);
    moved.pages.push(page('4', '9', true), page('5', '10', false));
    expect(await outcome(new SyncEngine(repository, moved.transport).pull())).toBe(
      'VALIDATION_FAILED',
    );
    expect(await repository.cursor()).toBe('4');
  });

  it('fails a page that claims more without moving on, and a schema violation is the library error', async () => {
    const { repository } = start();
    const stuck = scriptedTransport(() => null);
    stuck.pages.push({ events: [], nextCursor: '0', watermark: '0', hasMore: true });
    expect(await outcome(new SyncEngine(repository, stuck.transport).pull())).toBe(
      'VALIDATION_FAILED',
    );
    const broken = scriptedTransport(() => null);
    broken.pages.push({ events: 'no' });
    await expect(new SyncEngine(repository, broken.transport).pull()).rejects.toBeInstanceOf(
      z.ZodError,
    );
  });

  it('stops after 1,000 pushes with more waiting', async () => {
    let pushed = 0;
    const repository = {
      async pendingOperations() {
        return [{ operationId: idOf(pushed + 1) }];
      },
      // Each receipt's write answers the next operation waiting.
      async acknowledge() {
        pushed += 1;
        return { operationId: idOf(pushed + 1) };
      },
    } as unknown as LocalRepository;
    const transport: SyncEngineTransport = {
      push: async (body) => ({
        operationId: (body as { operations: { operationId: string }[] }).operations[0].operationId,
        status: 'accepted',
        snapshots: [],
        sequence: '1',
      }),
      pull: async () => null,
    };
    expect(await outcome(new SyncEngine(repository, transport).pushPending())).toBe(
      'SYNC_OPERATION_LIMIT',
    );
    expect(pushed).toBe(1000);
  });

  it('recovers a task conflict when the service allows it, then pushes again', async () => {
    const { repository } = start();
    await repository.applyPull({
      events: [{ sequence: '1', snapshots: [serverTask(idOf(1), { revision: 2 })] }],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    await repository.commit(operation(1, { type: 'task.delete', taskId: idOf(1) }), AT);
    let first = true;
    const { transport, pushes } = scriptedTransport(([op]) => {
      if (first) {
        first = false;
        return {
          results: [
            {
              operationId: op.operationId,
              status: 'rejected',
              snapshots: [],
              sequence: '2',
              code: 'SYNC_CONFLICT',
            },
          ],
        };
      }
      return accept(op, '3');
    });
    await new SyncEngine(repository, transport, {
      nextId: () => idOf(4000),
      supported: async () => true,
    }).run();
    expect(pushes.map((push) => push.operations[0].operationId)).toEqual([idOf(1001), idOf(4000)]);
    expect((await repository.read()).queue.map((entry) => entry.status)).toEqual([
      'acknowledged',
      'acknowledged',
    ]);
  });
});

describe('a change the service turns down', () => {
  it.each([
    ['with its code', { code: 'TITLE_TOO_LONG' }, 'TITLE_TOO_LONG'],
    ['without one', 'Bad Request', 'SYNC_CHANGE_REFUSED'],
    ['with a text that is no code', { code: 'bad <b>request</b>' }, 'SYNC_CHANGE_REFUSED'],
  ])(
    'fails alone %s, holds back the changes behind it, and the pull goes on',
    async (_case, answer, code) => {
      const { repository } = start();
      await repository.commitMany(
        [1, 2, 3].map((n) => operation(n, createTask(idOf(n)))),
        AT,
      );
      const paths: string[] = [];
      const transport = createSyncTransport({
        userId: USER,
        isClosing: () => false,
        isCurrent: () => true,
        token: async () => 'secret-token',
        fetch: async (path, init) => {
          paths.push(path);
          if (path === '/api/sync/pull') {
            const { cursor } = JSON.parse(String(init.body)) as { cursor: string };
            return Response.json({
              events: [],
              nextCursor: cursor,
              watermark: cursor,
              hasMore: false,
            });
          }
          const [op] = (JSON.parse(String(init.body)) as { operations: { operationId: string }[] })
            .operations;
          if (op.operationId === idOf(1002)) {
            return typeof answer === 'string'
              ? new Response(answer, { status: 400 })
              : Response.json(answer, { status: 400 });
          }
          return Response.json(accept(op, '1'));
        },
        storeControl: async () => undefined,
        onReachable: () => undefined,
      });
      await new SyncEngine(repository, engineTransport(transport)).run();
      expect(paths).toEqual(['/api/sync/push', '/api/sync/push', '/api/sync/pull']);
      const document = await repository.read();
      expect(document.queue.map((entry) => [entry.status, entry.code])).toEqual([
        ['acknowledged', undefined],
        ['failed', code],
        ['pending', undefined],
      ]);
    },
  );
});

describe('sync transport', () => {
  function session(
    answer: () => Response,
    extra: Partial<Parameters<typeof createSyncTransport>[0]> = {},
  ) {
    const requests: { path: string; init: RequestInit }[] = [];
    const stored: Record<string, unknown> = {};
    let reachable = 0;
    const transport = createSyncTransport({
      userId: USER,
      isClosing: () => false,
      isCurrent: () => true,
      token: async () => 'secret-token',
      fetch: async (path, init) => {
        requests.push({ path, init });
        return answer();
      },
      storeControl: async (key, value) => {
        stored[key] = value;
      },
      onReachable: () => {
        reachable += 1;
      },
      ...extra,
    });
    return { transport, requests, stored, reachable: () => reachable };
  }

  it('addresses sync and account paths and signs each request', async () => {
    const { transport, requests, reachable } = session(() => Response.json({ ok: true }));
    await transport('push', { a: 1 });
    await transport('account/settings', undefined, 'GET');
    await transport('workspace/week?start=2026-03-02', undefined, 'GET');
    expect(requests.map((request) => request.path)).toEqual([
      '/api/sync/push',
      '/api/account/settings',
      '/api/workspace/week?start=2026-03-02',
    ]);
    expect(requests[0].init.headers).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'Bearer secret-token',
      'X-Talvor-Account': USER,
    });
    expect(requests[0].init.body).toBe('{"a":1}');
    expect(requests[1].init.body).toBeUndefined();
    expect(reachable()).toBe(3);
  });

  it.each([
    [401, 'push', 'AUTH_REQUIRED'],
    [500, 'push', 'SYNC_UNAVAILABLE'],
    [503, 'pull', 'SYNC_UNAVAILABLE'],
    // Answers that pass with time.
    [408, 'pull', 'SYNC_UNAVAILABLE'],
    [429, 'push', 'SYNC_UNAVAILABLE'],
    // The service turned down the workspace: a pull from a cursor past its head, as after it lost
    // the account's history.
    [400, 'pull', 'SYNC_REFUSED'],
    [409, 'pull', 'SYNC_REFUSED'],
    [410, 'pull', 'SYNC_REFUSED'],
    [422, 'pull', 'SYNC_REFUSED'],
    // It turned down the one change a push carries: that change fails, not the workspace.
    [400, 'push', 'SYNC_CHANGE_REFUSED'],
    [409, 'push', 'SYNC_CHANGE_REFUSED'],
    [413, 'push', 'SYNC_CHANGE_REFUSED'],
    [422, 'push', 'SYNC_CHANGE_REFUSED'],
    // Answers that say nothing of the workspace or the change: a proxy's refusal, a missing
    // address, and the account's settings and week.
    [403, 'pull', 'SYNC_UNAVAILABLE'],
    [403, 'push', 'SYNC_UNAVAILABLE'],
    [404, 'pull', 'SYNC_UNAVAILABLE'],
    [404, 'push', 'SYNC_UNAVAILABLE'],
    [407, 'pull', 'SYNC_UNAVAILABLE'],
    [400, 'account/settings', 'SYNC_UNAVAILABLE'],
    [400, 'workspace/week?start=2026-03-02', 'SYNC_UNAVAILABLE'],
    [409, 'account/settings', 'SETTINGS_CONFLICT'],
  ])('answers status %i on %s with %s', async (status, path, code) => {
    const current = { timezone: 'Europe/Berlin', version: 4 };
    const { transport, stored } = session(() => Response.json({ current }, { status }));
    expect(await outcome(transport(path, {}))).toBe(code);
    if (code === 'SETTINGS_CONFLICT') expect(stored[`timezone:${USER}:remote`]).toEqual(current);
  });

  it('discards an answer that came after the time-out', async () => {
    const controller = new AbortController();
    const { transport } = session(
      () => {
        controller.abort(new DOMException('The operation timed out.', 'TimeoutError'));
        return Response.json({});
      },
      {
        timeoutSignal: () => controller.signal,
        fetch: async (_path, init) => {
          controller.abort(new DOMException('The operation timed out.', 'TimeoutError'));
          init.signal?.throwIfAborted();
          return Response.json({});
        },
      },
    );
    await expect(transport('push', {})).rejects.toMatchObject({ name: 'TimeoutError' });
  });

  it('refuses to run for a closing session', async () => {
    const { transport, requests } = session(() => Response.json({}), { isClosing: () => true });
    expect(await outcome(transport('push', {}))).toBe('AUTH_REQUIRED');
    expect(requests).toHaveLength(0);
  });
});

describe('schedule', () => {
  function schedule(
    run: () => Promise<void>,
    options: { online?: () => boolean; random?: number } = {},
  ) {
    const clock = { now: 1_000_000 };
    const engine = { run } as unknown as SyncEngine;
    const scheduleInstance = new SyncSchedule({
      engine: () => engine,
      isClosing: () => false,
      isOnline: options.online ?? (() => true),
      now: () => clock.now,
      random: () => options.random ?? 0.5,
    });
    return { scheduleInstance, clock };
  }

  it('backs off 2, 4, 8 … 256 seconds with a fifth of jitter, and a success resets it', async () => {
    for (const [random, factor] of [
      [0, 0.8],
      [0.999_999, 1.2],
    ]) {
      let failing = true;
      const { scheduleInstance: s, clock } = schedule(
        async () => {
          if (failing) throw new Error('SYNC_UNAVAILABLE');
        },
        { random },
      );
      const delays: number[] = [];
      for (let n = 1; n <= 9; n += 1) {
        await s.request(true);
        delays.push(s.nextAt - clock.now);
      }
      expect(delays[2]).toBeCloseTo(8000 * factor, 0);
      expect(delays[7]).toBeCloseTo(256_000 * factor, 0);
      expect(delays[8]).toBeCloseTo(256_000 * factor, 0);
      expect(s.status).toBe(STATUS_OFFLINE);
      // An unforced request during the back-off is skipped; a forced one runs.
      failing = false;
      await s.request();
      expect(s.failures).toBe(9);
      await s.request(true);
      expect([s.failures, s.nextAt, s.status]).toEqual([0, 0, STATUS_UP_TO_DATE]);
    }
  });

  it.each([
    [new Error('AUTH_REQUIRED'), STATUS_SIGN_IN],
    [new z.ZodError([]), STATUS_INVALID],
    ['STORAGE_BUSY', STATUS_OFFLINE],
    // A call to a service that accepted the connection and never answered, at its time limit.
    ['API_UNAVAILABLE', STATUS_OFFLINE],
    ['STORAGE_UNAVAILABLE', STATUS_STORAGE],
    // The bridge rejects with the bare code; the vault's own manifest check throws an Error.
    ['VAULT_UNAVAILABLE', STATUS_VAULT],
    [new Error('VAULT_UNAVAILABLE'), STATUS_VAULT],
    [new Error('SYNC_REFUSED'), STATUS_REFUSED],
  ])('reports %s with its status text', async (error, status) => {
    const { scheduleInstance: s } = schedule(async () => {
      throw error;
    });
    s.remoteReady = true;
    await s.request(true);
    expect(s.status).toBe(status);
    expect(s.remoteReady).toBe(status !== STATUS_SIGN_IN);
  });

  it.each([
    [STATUS_UP_TO_DATE, 0, 0, STATUS_UP_TO_DATE],
    [STATUS_WAITING, 0, 0, STATUS_WAITING],
    [STATUS_UP_TO_DATE, 1, 0, '1 change waiting to sync. It is saved on this PC.'],
    [STATUS_UP_TO_DATE, 2, 0, '2 changes waiting to sync. They are saved on this PC.'],
    [STATUS_WAITING, 3, 0, '3 changes waiting to sync. They are saved on this PC.'],
    // A rejected change counts among those not acknowledged, but waits for review, not a sync;
    // the pass that pushed it ended as up to date.
    [
      STATUS_UP_TO_DATE,
      1,
      1,
      '1 change needs your review before it can sync. It is saved on this PC.',
    ],
    [
      STATUS_UP_TO_DATE,
      4,
      2,
      '2 changes need your review before they can sync. They are saved on this PC.',
    ],
    [
      STATUS_WAITING,
      1,
      1,
      '1 change needs your review before it can sync. It is saved on this PC.',
    ],
    // The failure texts already say the changes are kept here, and why they wait.
    [STATUS_OFFLINE, 2, 0, STATUS_OFFLINE],
    [STATUS_SIGN_IN, 2, 1, STATUS_SIGN_IN],
    [STATUS_STORAGE, 1, 0, STATUS_STORAGE],
    [STATUS_REFUSED, 0, 0, STATUS_REFUSED],
  ])(
    'shows %j with %i changes waiting, %i of them failed, as %j',
    (status, pending, failures, shown) => {
      expect(shownSyncStatus(status, pending, failures)).toBe(shown);
    },
  );

  it('never shows up to date while a pass hangs with changes waiting', async () => {
    let hang = false;
    let started: (release: (error: unknown) => void) => void = () => undefined;
    const hanging = new Promise<(error: unknown) => void>((resolve) => (started = resolve));
    const { scheduleInstance: s } = schedule(() =>
      hang ? new Promise<void>((_resolve, reject) => started(reject)) : Promise.resolve(),
    );
    await s.request(true);
    expect(shownSyncStatus(s.status, 0)).toBe(STATUS_UP_TO_DATE);
    hang = true;
    const pass = s.request(true);
    const release = await hanging;
    // A change committed while the pass waits for the service.
    expect(shownSyncStatus(s.status, 1)).not.toMatch(/up to date/i);
    release('API_UNAVAILABLE');
    await pass;
    expect([s.status, s.failures]).toEqual([STATUS_OFFLINE, 1]);
    expect(s.nextAt).toBeGreaterThan(0);
  });

  it('asks to sign in again only while the service refuses the session', async () => {
    let refusal: unknown = new Error('AUTH_REQUIRED');
    const { scheduleInstance: s } = schedule(async () => {
      if (refusal) throw refusal;
    });
    await s.request(true);
    expect(s.signInRequired).toBe(true);
    // A connection failure meanwhile says nothing new about the session.
    refusal = new Error('SYNC_UNAVAILABLE');
    await s.request(true);
    expect(s.signInRequired).toBe(true);
    refusal = null;
    await s.request(true);
    expect([s.signInRequired, s.status]).toEqual([false, STATUS_UP_TO_DATE]);
    // Signed in again, to a service that then refuses the workspace: no sign-in is asked for.
    refusal = new Error('AUTH_REQUIRED');
    await s.request(true);
    expect(s.signInRequired).toBe(true);
    s.reachable();
    refusal = new Error('SYNC_REFUSED');
    await s.request(true);
    expect([s.signInRequired, s.status]).toEqual([false, STATUS_REFUSED]);
  });

  it('holds the workspace as refused from a refusal until a pass succeeds', async () => {
    let failure: unknown = new Error('SYNC_REFUSED');
    const { scheduleInstance: s } = schedule(async () => {
      if (failure) throw failure;
    });
    expect(s.refused).toBe(false);
    await s.request(true);
    expect([s.refused, s.status]).toEqual([true, STATUS_REFUSED]);
    // Neither a lost connection nor a refused session says the service took the workspace; the
    // line keeps naming the refusal rather than promising a sync once connected, and asks for
    // what the person can do.
    for (const [code, status] of [
      ['SYNC_UNAVAILABLE', STATUS_REFUSED],
      ['API_UNAVAILABLE', STATUS_REFUSED],
      ['AUTH_REQUIRED', STATUS_SIGN_IN],
    ]) {
      failure = new Error(code);
      await s.request(true);
      expect([s.refused, s.status]).toEqual([true, status]);
    }
    s.reachable();
    failure = null;
    await s.request(true);
    expect([s.refused, s.status]).toEqual([false, STATUS_UP_TO_DATE]);
  });

  it('sends nothing while offline and syncs when the window comes online', async () => {
    let online = false;
    let runs = 0;
    const { scheduleInstance: s } = schedule(
      async () => {
        runs += 1;
      },
      { online: () => online },
    );
    const listeners = new Map<string, () => void>();
    const target = {
      window: {
        addEventListener: (name: string, handler: () => void) => listeners.set(name, handler),
        removeEventListener: (name: string) => listeners.delete(name),
      },
      document: {
        addEventListener: (name: string, handler: () => void) => listeners.set(name, handler),
        removeEventListener: (name: string) => listeners.delete(name),
      },
      setInterval: () => 7,
      clearInterval: () => undefined,
    };
    let last: Promise<void> = Promise.resolve();
    const stop = installSyncTriggers(target as never, () => {
      last = s.request();
    });
    await s.request(true);
    expect(runs).toBe(0);
    online = true;
    listeners.get('online')!();
    await last;
    expect(runs).toBe(1);
    stop();
    expect(listeners.size).toBe(0);
  });

  it('keeps a forced sync asked for during a failing background pass', async () => {
    let calls = 0;
    let release: () => void = () => undefined;
    const { scheduleInstance: s } = schedule(async () => {
      calls += 1;
      if (calls === 1) {
        await new Promise<void>((resolve) => (release = resolve));
        throw new Error('SYNC_UNAVAILABLE');
      }
    });
    const background = s.request();
    await Promise.resolve();
    await Promise.resolve();
    const forced = s.request(true);
    release();
    await Promise.all([background, forced]);
    expect(calls).toBe(2);
    expect(s.status).toBe(STATUS_UP_TO_DATE);
  });

  it('coalesces requests made during a pass into one more pass', async () => {
    const runner = new CoalescingRunner();
    let passes = 0;
    let release: () => void = () => undefined;
    const step = async () => {
      passes += 1;
      if (passes === 1) await new Promise<void>((resolve) => (release = resolve));
      return true;
    };
    const first = runner.request(step);
    await Promise.resolve();
    const second = runner.request(step);
    const third = runner.request(step);
    expect(second).toBe(first);
    release();
    await Promise.all([first, second, third]);
    expect(passes).toBe(2);
  });
});

describe('capabilities', () => {
  it('caches a failed check as unsupported for a minute', async () => {
    const clock = { now: 0 };
    let calls = 0;
    let answer: () => Promise<unknown> = async () => {
      throw new Error('timeout');
    };
    const cache = new CapabilitiesCache(
      async () => {
        calls += 1;
        return answer();
      },
      () => clock.now,
      () => true,
    );
    expect(await cache.supported()).toBe(false);
    answer = async () => ({ taskConflictPolicy: 'task-fields-server-order-v1' });
    clock.now = 60_000;
    expect(await cache.supported()).toBe(false);
    expect(calls).toBe(1);
    clock.now = 60_001;
    expect(await cache.supported()).toBe(true);
  });
});

describe('timezone and colour', () => {
  function timezoneSync(request: TimezonePorts['request']) {
    const controls = new Map<string, unknown>();
    const published: [string | null, string][] = [];
    const rebased: string[] = [];
    let ids = 0;
    const ports: TimezonePorts = {
      get: async (key) => controls.get(key) ?? null,
      set: async (key, value) => {
        controls.set(key, value);
      },
      request,
      rebase: async (zone) => {
        rebased.push(zone);
      },
      nextId: () => idOf(++ids),
      browserZone: () => 'Asia/Ho_Chi_Minh',
      now: () => 0,
      changed: (zone, status) => published.push([zone, status]),
    };
    return { sync: new TimezoneSync(USER, ports), controls, published, rebased };
  }

  it('stores the service’s record after a 409 and carries its version on the next save', async () => {
    let controlsRef: Map<string, unknown> | null = null;
    const { sync, controls, published } = timezoneSync(async () => {
      controlsRef!.set(`timezone:${USER}:remote`, { timezone: 'Europe/Paris', version: 7 });
      throw new Error('SETTINGS_CONFLICT');
    });
    controlsRef = controls;
    await sync.save('Europe/Berlin');
    await sync.synchronize();
    expect(published.at(-1)).toEqual(['Europe/Berlin', TIMEZONE_CONFLICT_TEXT]);
    await sync.save('Europe/Berlin');
    expect((controls.get(`timezone-pending:${USER}`) as { version: number }).version).toBe(7);
  });

  it.each([
    // Only a change of this PC's can be waiting; without one, the accepted timezone is in use.
    [false, 'SYNC_UNAVAILABLE', TIMEZONE_SAVED_TEXT],
    [false, 'AUTH_REQUIRED', TIMEZONE_SAVED_TEXT],
    [true, 'SYNC_UNAVAILABLE', TIMEZONE_WAITING_TEXT],
  ])('with a change pending %s, a failure %s reads %j', async (pending, code, text) => {
    const { sync, controls, published } = timezoneSync(async () => {
      throw new Error(code);
    });
    controls.set(`timezone:${USER}`, { timezone: 'Europe/Berlin', version: 2 });
    await sync.initialize();
    if (pending) await sync.save('Asia/Tokyo');
    await sync.synchronize();
    expect(published.at(-1)).toEqual([pending ? 'Asia/Tokyo' : 'Europe/Berlin', text]);
  });

  it.each([
    ['has none', { timezone: null, version: 0 }],
    ['is older than the one the change was based on', { timezone: 'Europe/Berlin', version: 1 }],
  ])('sends a change again at once when the service’s record %s', async (_case, current) => {
    const bodies: { version: number }[] = [];
    const { sync, controls, published } = timezoneSync(async (_method, body) => {
      bodies.push(body as { version: number });
      if (bodies.length === 1) {
        controls.set(`timezone:${USER}:remote`, current);
        throw new Error('SETTINGS_CONFLICT');
      }
      return { timezone: 'Asia/Tokyo', version: current.version + 1 };
    });
    controls.set(`timezone:${USER}:remote`, { timezone: 'Europe/Berlin', version: 4 });
    await sync.save('Asia/Tokyo');
    await sync.synchronize();
    expect(bodies.map((body) => body.version)).toEqual([4, current.version]);
    expect(published.at(-1)).toEqual(['Asia/Tokyo', TIMEZONE_SAVED_TEXT]);
    expect(controls.get(`timezone-pending:${USER}`)).toBeNull();
  });

  it('takes the timezone this PC used when the service has none, not the system’s', async () => {
    const bodies: unknown[] = [];
    const { sync, controls } = timezoneSync(async (method, body) => {
      bodies.push(body);
      return method === 'GET'
        ? { timezone: null, version: 0 }
        : { timezone: (body as { timezone: string }).timezone, version: 1 };
    });
    controls.set(`timezone:${USER}`, { timezone: 'Europe/Berlin', version: 3 });
    await sync.initialize();
    await sync.synchronize();
    await sync.synchronize();
    expect(bodies.at(-1)).toMatchObject({ timezone: 'Europe/Berlin', version: 0 });
    expect(controls.get(`timezone:${USER}`)).toEqual({ timezone: 'Europe/Berlin', version: 1 });
  });

  it('keeps a timezone saved while a sync is in flight and sends it again at once', async () => {
    let release: (value: unknown) => void = () => undefined;
    const bodies: unknown[] = [];
    const { sync, controls, published } = timezoneSync((_method, body) => {
      bodies.push(body);
      return new Promise((resolve) => (release = resolve));
    });
    await sync.save('Europe/Berlin');
    const running = sync.synchronize();
    await Promise.resolve();
    await sync.save('Asia/Tokyo');
    release({ timezone: 'Europe/Berlin', version: 3 });
    await running;
    expect(controls.get(`timezone-pending:${USER}`)).toMatchObject({
      timezone: 'Asia/Tokyo',
      version: 3,
    });
    expect(sync.retryAt).toBe(0);
    expect(published.at(-1)).toEqual(['Asia/Tokyo', TIMEZONE_PENDING_TEXT]);
    const next = sync.synchronize();
    release({ timezone: 'Asia/Tokyo', version: 4 });
    await next;
    expect(bodies.at(-1)).toMatchObject({ timezone: 'Asia/Tokyo', version: 3 });
    expect(controls.get(`timezone-pending:${USER}`)).toBeNull();
  });

  it('re-times daily list reminders to a new timezone', async () => {
    const { repository } = start();
    const reminder = (id: string, fields: Record<string, unknown>) => ({
      kind: 'reminder',
      entity: {
        id,
        userId: USER,
        createdAt: AT,
        updatedAt: AT,
        deletedAt: null,
        revision: 1,
        localVersion: 1,
        taskId: null,
        triggerKind: 'list_daily',
        fixedTriggerAt: null,
        offsetMinutes: null,
        listId: null,
        dailyTime: '08:00',
        timezone: 'UTC',
        ...fields,
      },
    });
    await repository.applyPull({
      events: [
        {
          sequence: '1',
          // Deleted reminders keep their old timezone.
          snapshots: [reminder(idOf(1), {}), reminder(idOf(2), { deletedAt: AT })],
        },
      ],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    let ids = 100;
    const context = { isCurrent: () => true, nextId: () => idOf(++ids), now: () => AT };
    await rebaseListReminders(repository, 'Europe/Berlin', context);
    const document = await repository.read();
    expect(document.queue.map((entry) => entry.operation.command)).toEqual([
      {
        type: 'list.reminder.set',
        id: idOf(1),
        listId: null,
        enabled: true,
        dailyTime: '08:00',
        timezone: 'Europe/Berlin',
      },
    ]);
    expect(
      await outcome(
        rebaseListReminders(repository, 'Asia/Tokyo', { ...context, isCurrent: () => false }),
      ),
    ).toBe('AUTH_REQUIRED');
  });

  it('does not let a sync’s answer overwrite a colour saved meanwhile', async () => {
    let release: (value: unknown) => void = () => undefined;
    const stored: unknown[] = [];
    const sync = new AppearanceSync({
      read: async () => null,
      write: async (value) => {
        stored.push(value);
      },
      request: () => new Promise((resolve) => (release = resolve)),
      now: () => 0,
      changed: () => undefined,
    });
    await sync.initialize();
    const running = sync.synchronize(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await sync.save('rose');
    release({ primaryColor: 'teal', version: 1, updatedAt: null });
    await running;
    expect(sync.value).toEqual({ version: 1, primaryColor: 'rose', pending: true });
    expect(stored.at(-1)).toEqual({ version: 1, primaryColor: 'rose', pending: true });
  });

  it('writes the colour record only when the answer changes it or the last write failed', async () => {
    const stored: unknown[] = [];
    let refuse = false;
    let colour = 'indigo';
    const announced: string[] = [];
    const sync = new AppearanceSync({
      read: async () => ({ version: 1, primaryColor: 'indigo', pending: false }),
      write: async (value) => {
        if (refuse) throw new Error('STORAGE_UNAVAILABLE');
        stored.push(value);
      },
      request: async () => ({ primaryColor: colour, version: 1, updatedAt: null }),
      now: () => 0,
      changed: (value, status) => announced.push(`${value} ${status}`),
    });
    await sync.initialize();
    await sync.synchronize(true);
    await sync.synchronize(true);
    expect(stored).toEqual([]);
    colour = 'teal';
    refuse = true;
    await sync.synchronize(true);
    refuse = false;
    await sync.synchronize(true);
    await sync.synchronize(true);
    expect(stored).toEqual([{ version: 1, primaryColor: 'teal', pending: false }]);
    await sync.save('rose');
    colour = 'rose';
    await sync.synchronize(true);
    expect(stored.slice(1)).toEqual([
      { version: 1, primaryColor: 'rose', pending: true },
      { version: 1, primaryColor: 'rose', pending: false },
    ]);
    expect(announced.slice(0, 3)).toEqual(['indigo saved', 'indigo saved', 'indigo saved']);
  });
});

describe('gates', () => {
  it('runs control writes in order and refuses them once the session is gone', async () => {
    let active = true;
    const gate = new AccountGate(() => active);
    const order: number[] = [];
    const first = gate.run(async () => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push(1);
    });
    const failing = gate.run(async () => {
      throw new Error('STORAGE_UNAVAILABLE');
    });
    const second = gate.run(() => {
      order.push(2);
      active = false;
      return 'written';
    });
    const third = gate.run(() => order.push(3));
    expect(await outcome(first)).toBe('OK');
    expect(await outcome(failing)).toBe('STORAGE_UNAVAILABLE');
    // The work that saw the session end keeps its effect but reports the end.
    expect(await outcome(second)).toBe('AUTH_REQUIRED');
    expect(await outcome(third)).toBe('AUTH_REQUIRED');
    await gate.drain();
    expect(order).toEqual([1, 2]);
  });

  it('applies only the latest refresh', async () => {
    const gate = new RefreshGate();
    const applied: string[] = [];
    let releaseSlow: (value: string) => void = () => undefined;
    const slow = gate.refresh(
      () => new Promise<string>((resolve) => (releaseSlow = resolve)),
      (value) => applied.push(value),
    );
    await gate.refresh(
      async () => 'fast',
      (value) => applied.push(value),
    );
    releaseSlow('slow');
    await slow;
    const dropped = gate.refresh(
      async () => 'dropped',
      (value) => applied.push(value),
    );
    gate.invalidate();
    await dropped;
    expect(applied).toEqual(['fast']);
  });
});
