// The local repository against a desktop that behaves like the real store: compare-and-set
// writes, upgrades of older documents, the outbox and the receipts and pages it takes in.

import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import { desktopDocumentPort, type LocalAccountDocument } from './account-document';
import { LocalRepository } from './repository';
import {
  AT,
  DEVICE,
  USER,
  createTask,
  idOf,
  operation,
  outcome,
  patchTask,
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

const legacyTask = (id: string, extra: Record<string, unknown> = {}) => {
  const { entity } = serverTask(id);
  const rest: Record<string, unknown> = { ...entity, ...extra };
  return rest;
};

function storedAt(version: number, extra: Record<string, unknown> = {}) {
  return {
    version,
    generation: 3,
    userId: USER,
    deviceId: DEVICE,
    projection: { tasks: [legacyTask(idOf(1))], lists: [], tags: [], reminders: [], routines: [] },
    canonical: [serverTask(idOf(1))],
    queue: [],
    sequence: 0,
    cursor: '42',
    deliveries: {},
    ...extra,
  };
}

describe('reading and upgrading', () => {
  it('starts a new account with an unwritten empty document', async () => {
    const { desktop, repository } = start();
    const projection = await repository.snapshot();
    expect(Object.keys(projection)).toHaveLength(9);
    expect(Object.values(projection).every((array) => array.length === 0)).toBe(true);
    expect(desktop.commands('local_write')).toHaveLength(0);

    await repository.commit(operation(1, createTask(idOf(1))), AT);
    const [write] = desktop.commands('local_write');
    expect(write.args.expected).toBe(0);
    expect((write.args.document as LocalAccountDocument).generation).toBe(1);
  });

  it.each([2, 3, 4, 5, 6, 7, 8, 9, 10])(
    'writes a version %i document back once as version 11',
    async (version) => {
      const { desktop, repository } = start();
      desktop.documents.set(USER, { generation: 3, body: JSON.stringify(storedAt(version)) });
      const document = await repository.read();
      expect(document.version).toBe(11);
      expect(document.generation).toBe(4);
      expect(document.cursor).toBe(version === 10 ? '42' : '0');
      expect(document.actionReceipts).toEqual({});
      const projection = document.projection as unknown as Record<string, unknown[]>;
      // Each step fills in only the arrays that its own layout introduced.
      expect(Array.isArray(projection.noteGroups)).toBe(version <= 3);
      expect(Array.isArray(projection.documentGroups)).toBe(version <= 4);
      expect(Array.isArray(projection.reminderEntries)).toBe(version <= 6);
      expect(Array.isArray(projection.reminderGroups)).toBe(version <= 7);
      const writes = desktop.commands('local_write');
      expect(writes).toHaveLength(1);
      expect(writes[0].args.expected).toBe(3);
      // A second read finds the current layout and writes nothing.
      await repository.read();
      expect(desktop.commands('local_write')).toHaveLength(1);
    },
  );

  it('renames the first schema and resets the cursor of a version 1 document', async () => {
    const { desktop, repository } = start();
    const list = { ...serverTask(idOf(9)).entity };
    const project = {
      id: idOf(9),
      userId: USER,
      createdAt: list.createdAt,
      updatedAt: list.createdAt,
      deletedAt: null,
      revision: 1,
      localVersion: 1,
      name: 'Home',
      archivedAt: null,
    };
    const v1 = storedAt(1, {
      generation: 7,
      projection: {
        tasks: [legacyTask(idOf(1), { listId: undefined, projectId: idOf(9) })],
        projects: [project],
        tags: [],
        reminders: [],
        routines: [],
      },
      canonical: [{ kind: 'project', entity: { ...project, color: null } }],
      queue: [
        {
          operation: {
            operationId: idOf(500),
            deviceId: DEVICE,
            command: { type: 'project.create', id: idOf(10), name: 'Old' },
            baseRevisions: {},
            schemaVersion: 1,
            localSeq: 1,
          },
          at: AT,
          status: 'acknowledged',
        },
      ],
    });
    desktop.documents.set(USER, { generation: 7, body: JSON.stringify(v1) });
    const document = await repository.read();
    expect(document.generation).toBe(8);
    expect(document.cursor).toBe('0');
    expect(document.projection.tasks[0].listId).toBe(idOf(9));
    expect(document.projection.lists[0]).toMatchObject({ name: 'Home', color: null });
    expect(document.canonical[0].kind).toBe('list');
    // Queued first-schema operations keep their spelling.
    expect((document.queue[0].operation.command as { type: string }).type).toBe('project.create');
    expect(desktop.stored<LocalAccountDocument>(USER)?.version).toBe(11);
  });

  it('drops deleted reminder entries from the canonical state of a version 8 document', async () => {
    const { desktop, repository } = start();
    const entry = (id: string, deletedAt: string | null) => ({
      kind: 'reminderEntry',
      entity: {
        id,
        userId: USER,
        createdAt: AT,
        updatedAt: AT,
        deletedAt,
        revision: 1,
        localVersion: 1,
        title: 'Passport',
        description: '',
        anchorDate: '2026-05-01',
        intervalMonths: null,
        daysBefore: 0,
        time: '09:00',
        timezone: 'UTC',
        occurrence: 0,
        archivedAt: null,
        completedAt: null,
        lastRenewedAt: null,
      },
    });
    const stored = storedAt(8, { canonical: [entry(idOf(2), AT), entry(idOf(3), null)] });
    desktop.documents.set(USER, { generation: 3, body: JSON.stringify(stored) });
    const document = await repository.read();
    expect(document.canonical.map((snapshot) => snapshot.entity.id)).toEqual([idOf(3)]);
  });

  it.each([
    ['a later version', { version: 12 }, 'SCHEMA_UNSUPPORTED'],
    ['a fractional version', { version: 2.5 }, 'SCHEMA_UNSUPPORTED'],
    ['another account', { userId: idOf(77) }, 'ACCOUNT_MISMATCH'],
    ['another device', { deviceId: idOf(77) }, 'ACCOUNT_MISMATCH'],
  ])('refuses %s without writing', async (_name, change, code) => {
    const { desktop, repository } = start();
    desktop.documents.set(USER, { generation: 3, body: JSON.stringify(storedAt(11, change)) });
    expect(await outcome(repository.read())).toBe(code);
    expect(desktop.commands('local_write')).toHaveLength(0);
  });

  it('refuses a stored entity that breaks its schema or belongs to someone else', async () => {
    const { desktop, repository } = start();
    const broken = storedAt(11, { canonical: [serverTask(idOf(1), { title: '' })] });
    desktop.documents.set(USER, { generation: 3, body: JSON.stringify(broken) });
    await expect(repository.read()).rejects.toBeInstanceOf(z.ZodError);
    // A shown entity that differs from its synced state is checked on its own.
    const shown = storedAt(11, {
      projection: { ...storedAt(11).projection, tasks: [legacyTask(idOf(1), { title: '' })] },
    });
    desktop.documents.set(USER, { generation: 3, body: JSON.stringify(shown) });
    await expect(repository.read()).rejects.toBeInstanceOf(z.ZodError);
    const foreign = storedAt(11, { canonical: [serverTask(idOf(1), { userId: idOf(5) })] });
    desktop.documents.set(USER, { generation: 3, body: JSON.stringify(foreign) });
    expect(await outcome(repository.read())).toBe('ACCOUNT_MISMATCH');
  });
});

describe('committing', () => {
  it('queues an operation once, refuses its id with another command, and checks bases', async () => {
    const { desktop, repository } = start();
    const first = operation(1, createTask(idOf(1)));
    await repository.commit(first, AT);
    await repository.commit(first, AT);
    let document = await repository.read();
    expect(document.queue).toHaveLength(1);
    expect(document.queue[0].operation).toMatchObject({
      localSeq: 1,
      schemaVersion: 2,
      baseRevisions: { [idOf(1)]: 0 },
    });
    expect(await outcome(repository.commit(operation(1, createTask(idOf(2))), AT))).toBe(
      'VALIDATION_FAILED',
    );
    expect(
      await outcome(
        repository.commit(operation(2, patchTask(idOf(1), { title: 'x' }), { [idOf(1)]: 5 }), AT),
      ),
    ).toBe('SYNC_CONFLICT');
    expect(
      await outcome(
        repository.commit({ ...operation(3, createTask(idOf(3))), deviceId: idOf(4) }, AT),
      ),
    ).toBe('ACCOUNT_MISMATCH');
    document = await repository.read();
    expect(document.generation).toBe(2);
    expect(desktop.stored<LocalAccountDocument>(USER)?.queue).toHaveLength(1);
  });

  it('drops a whole batch when one of its operations fails', async () => {
    const { repository } = start();
    const outcomeText = await outcome(
      repository.commitMany(
        [operation(1, createTask(idOf(1))), operation(2, patchTask(idOf(9), { title: 'x' }))],
        AT,
      ),
    );
    expect(outcomeText).toBe('ENTITY_NOT_FOUND');
    expect((await repository.read()).queue).toHaveLength(0);
  });

  it('lets only one of two writers of the same generation win', async () => {
    const { desktop } = start();
    const port = desktopDocumentPort(USER);
    const a = new LocalRepository(port, USER, DEVICE);
    const b = new LocalRepository(port, USER, DEVICE);
    const results = await Promise.all([
      outcome(a.commit(operation(1, createTask(idOf(1), 'A')), AT)),
      outcome(b.commit(operation(2, createTask(idOf(2), 'B')), AT)),
    ]);
    expect(results.sort()).toEqual(['OK', 'STORAGE_BUSY']);
    const stored = desktop.stored<LocalAccountDocument>(USER)!;
    expect(stored.generation).toBe(1);
    expect(stored.queue).toHaveLength(1);
  });

  it('closes for good', async () => {
    const { repository } = start();
    repository.close();
    expect(await outcome(repository.snapshot())).toBe('ACCOUNT_CLOSED');
    expect(await outcome(repository.commit(operation(1, createTask(idOf(1))), AT))).toBe(
      'ACCOUNT_CLOSED',
    );
  });
});

describe('receipts and pages', () => {
  async function queueOf(repository: LocalRepository, statuses: string[]) {
    await repository.change((document) => {
      statuses.forEach((status, index) => {
        document.queue.push({
          operation: {
            operationId: idOf(100 + index),
            deviceId: DEVICE,
            command: createTask(idOf(200 + index)) as never,
            baseRevisions: {},
            schemaVersion: 2,
            localSeq: index + 1,
          },
          at: AT,
          status: status as never,
        });
      });
    });
  }

  it('pushes only what lies before the first failure', async () => {
    const { repository } = start();
    await queueOf(repository, ['acknowledged', 'pending', 'failed', 'pending']);
    const pushable = await repository.pendingOperations();
    expect(pushable.map((op) => op.operationId)).toEqual([idOf(101)]);
    expect(await repository.pendingCount()).toBe(3);
  });

  it('answers the view overview from one read, as the four queries would', async () => {
    const { desktop, repository } = start();
    await queueOf(repository, ['acknowledged', 'pending', 'failed', 'pending']);
    await repository.change((document) => {
      document.deliveries = { a: 'submitted', b: 'failed', c: 'claimed' };
    });
    const reads = desktop.commands('local_read').length;
    const overview = await repository.overview();
    expect(desktop.commands('local_read')).toHaveLength(reads + 1);
    expect(overview).toEqual({
      projection: await repository.snapshot(),
      pending: await repository.pendingCount(),
      failures: await repository.failures(),
      deliveryIssues: await repository.deliveryIssues(),
      generation: (await repository.read()).generation,
    });
    expect(overview.pending).toBe(3);
    expect(overview.failures).toHaveLength(1);
    expect(overview.deliveryIssues).toBe(2);
  });

  it('fails a rejected entry with its code and a later one that no longer applies', async () => {
    const { repository } = start();
    await repository.commit(operation(1, createTask(idOf(1))), AT);
    await repository.commit(operation(2, patchTask(idOf(1), { title: 'Renamed' })), AT);
    await repository.acknowledge({
      operationId: idOf(1001),
      status: 'rejected',
      snapshots: [],
      sequence: '3',
      code: 'QUOTA_EXCEEDED',
    });
    const document = await repository.read();
    expect(document.queue.map((entry) => [entry.status, entry.code])).toEqual([
      ['failed', 'QUOTA_EXCEEDED'],
      ['pending', undefined],
    ]);
    // The failed create still shows, so the patch applies; cancelling it fails the patch.
    await repository.cancelOperation(idOf(1001));
    const after = await repository.read();
    expect(after.queue[1]).toMatchObject({ status: 'failed', code: 'ENTITY_NOT_FOUND' });
    expect(after.projection.tasks).toHaveLength(0);
    expect(
      await outcome(
        repository.acknowledge({
          operationId: idOf(9),
          status: 'accepted',
          snapshots: [],
          sequence: '1',
        }),
      ),
    ).toBe('VALIDATION_FAILED');
  });

  it('takes an accepted receipt into the canonical state', async () => {
    const { repository } = start();
    await repository.commit(operation(1, createTask(idOf(1), 'Mine')), AT);
    await repository.acknowledge({
      operationId: idOf(1001),
      status: 'accepted',
      snapshots: [serverTask(idOf(1), { title: 'Mine', revision: 1 })],
      sequence: '1',
    });
    const document = await repository.read();
    expect(document.queue[0].status).toBe('acknowledged');
    expect(document.canonical).toHaveLength(1);
    expect(document.projection.tasks[0].revision).toBe(1);
  });

  it.each([
    ['sequences that do not rise', ['5', '5'], '5', '9', 'VALIDATION_FAILED'],
    ['a cursor that is not the last sequence', ['5', '6'], '5', '9', 'VALIDATION_FAILED'],
    ['a position past the watermark', ['5', '6'], '6', '5', 'VALIDATION_FAILED'],
    ['a sequence at the stored cursor', ['2'], '2', '9', 'VALIDATION_FAILED'],
    ['rising sequences', ['5', '6'], '6', '6', 'OK'],
  ])('checks a page with %s', async (_name, sequences, nextCursor, watermark, expected) => {
    const { repository } = start();
    await repository.change((document) => {
      document.cursor = '2';
    });
    const page = {
      events: sequences.map((sequence, index) => ({
        sequence,
        snapshots: [serverTask(idOf(index + 1))],
      })),
      nextCursor,
      watermark,
      hasMore: false,
    };
    expect(await outcome(repository.applyPull(page))).toBe(expected);
    const document = await repository.read();
    expect(document.cursor).toBe(expected === 'OK' ? nextCursor : '2');
    expect(document.canonical).toHaveLength(expected === 'OK' ? 2 : 0);
  });

  it('compares feed positions as whole numbers beyond a double', async () => {
    const { repository } = start();
    const big = '9007199254740993';
    await repository.applyPull({
      events: [{ sequence: big, snapshots: [] }],
      nextCursor: big,
      watermark: big,
      hasMore: false,
    });
    const bigger = '9007199254740994';
    expect(
      await outcome(
        repository.applyPull({
          events: [{ sequence: big, snapshots: [] }],
          nextCursor: big,
          watermark: bigger,
          hasMore: false,
        }),
      ),
    ).toBe('VALIDATION_FAILED');
    await repository.applyPull({ events: [], nextCursor: big, watermark: bigger, hasMore: false });
    expect(await repository.cursor()).toBe(big);
  });

  it('writes a page without events only when its rebuild changes the document', async () => {
    const { desktop, repository } = start();
    const quiet = { events: [], nextCursor: '0', watermark: '4', hasMore: false };
    await repository.commit(operation(1, createTask(idOf(1))), AT);
    const writes = () => desktop.commands('local_write').length;
    const before = writes();
    await repository.applyPulls([quiet, quiet]);
    expect(writes()).toBe(before);

    // A projection that lost the queued task is rebuilt and written.
    await repository.change((document) => {
      document.projection.tasks = [];
    });
    await repository.applyPull(quiet);
    expect(writes()).toBe(before + 2);
    expect((await repository.snapshot()).tasks.map((task) => task.id)).toEqual([idOf(1)]);

    // Later changes carry on from the stored generation.
    await repository.commit(operation(2, patchTask(idOf(1), { title: 'Renamed' })), AT);
    const document = await repository.read();
    expect(document.queue).toHaveLength(2);
    expect(document.generation).toBe(4);
  });

  it('keeps the newer revision of a snapshot and refuses another account', async () => {
    const { repository } = start();
    const page = (sequence: string, snapshots: unknown[]) => ({
      events: [{ sequence, snapshots }],
      nextCursor: sequence,
      watermark: sequence,
      hasMore: false,
    });
    await repository.applyPull(page('1', [serverTask(idOf(1), { title: 'New', revision: 3 })]));
    await repository.applyPull(page('2', [serverTask(idOf(1), { title: 'Old', revision: 2 })]));
    expect((await repository.snapshot()).tasks[0].title).toBe('New');
    expect(
      await outcome(repository.applyPull(page('3', [serverTask(idOf(2), { userId: idOf(66) })]))),
    ).toBe('ACCOUNT_MISMATCH');
  });
});

describe('action receipts', () => {
  it('runs an action once per operation id and stores it with its commits', async () => {
    const { desktop, repository } = start();
    let runs = 0;
    const action = async (scratch: LocalRepository) => {
      runs += 1;
      await scratch.commit(operation(1, createTask(idOf(1))), AT);
      await scratch.commit(operation(2, patchTask(idOf(1), { starred: true })), AT);
      return { saved: runs };
    };
    const writesBefore = desktop.commands('local_write').length;
    expect(await repository.withActionReceipt(idOf(50), '{"a":1}', action)).toEqual({ saved: 1 });
    expect(desktop.commands('local_write').length - writesBefore).toBe(1);
    expect(await repository.withActionReceipt(idOf(50), '{"a":1}', action)).toEqual({ saved: 1 });
    expect(runs).toBe(1);
    expect(await outcome(repository.withActionReceipt(idOf(50), '{"a":2}', action))).toBe(
      'IDEMPOTENCY_KEY_REUSED',
    );
    expect(await repository.actionReceipt(idOf(50), '{"a":1}')).toEqual({ saved: 1 });
    expect((await repository.read()).queue).toHaveLength(2);
  });

  it('stores nothing when the action fails midway', async () => {
    const { repository } = start();
    const failing = async (scratch: LocalRepository) => {
      await scratch.commit(operation(1, createTask(idOf(1))), AT);
      throw new Error('TAG_NOT_FOUND_OR_AMBIGUOUS');
    };
    expect(await outcome(repository.withActionReceipt(idOf(50), 'p', failing))).toBe(
      'TAG_NOT_FOUND_OR_AMBIGUOUS',
    );
    const document = await repository.read();
    expect(document.queue).toHaveLength(0);
    expect(document.actionReceipts).toBeUndefined();
  });
});
