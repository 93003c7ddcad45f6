// The task service, the review of failed operations with retry and cancel, automatic conflict
// recovery, and the claiming and delivery of due reminders.

import { afterEach, describe, expect, it } from 'vitest';
import {
  desktopDocumentPort,
  type AccountDocumentPort,
  type LocalAccountDocument,
} from './account-document';
import { deliveryLedgerKey } from './delivery-ledger';
import { TaskService } from './task-service';
import { LocalRepository } from './repository';
import { FakeDesktop } from './fake-desktop';
import {
  AT,
  DEVICE,
  USER,
  createTask,
  idOf,
  idSource,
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

/** A synced task 1 plus a local patch of it rejected as a conflict. */
async function conflicted(repository: LocalRepository, fields: Record<string, unknown> = {}) {
  const next = String(Number(await repository.cursor()) + 1);
  await repository.applyPull({
    events: [{ sequence: next, snapshots: [serverTask(idOf(1), { revision: 2, ...fields })] }],
    nextCursor: next,
    watermark: next,
    hasMore: false,
  });
  await repository.commit(operation(1, patchTask(idOf(1), { title: 'Mine' })), AT);
  await repository.acknowledge({
    operationId: idOf(1001),
    status: 'rejected',
    snapshots: [serverTask(idOf(1), { revision: 3, title: 'Theirs', ...fields })],
    sequence: '2',
    code: 'SYNC_CONFLICT',
  });
}

describe('task service', () => {
  it('creates and patches tasks through the outbox', async () => {
    const { repository } = start();
    const service = new TaskService(repository, {
      userId: USER,
      deviceId: DEVICE,
      nextId: idSource(),
      now: () => AT,
    });
    const task = await service.create({ title: '  Buy milk  ' });
    expect(task).toMatchObject({ title: 'Buy milk', status: 'open', revision: 0, createdAt: AT });
    const patched = await service.patch(task.id, { starred: true });
    expect(patched.starred).toBe(true);
    const document = await repository.read();
    expect(
      document.queue.map((entry) => (entry.operation.command as { type: string }).type),
    ).toEqual(['task.create', 'task.patch']);
    await expect(service.create({ title: '' })).rejects.toThrow();
    await expect(service.patch(task.id, {})).rejects.toThrow();
  });

  it('refuses a patch whose command does not match its arguments', async () => {
    const { repository } = start();
    await repository.commit(operation(1, createTask(idOf(1))), AT);
    const mismatched = operation(2, patchTask(idOf(1), { title: 'A' })) as never;
    expect(await outcome(repository.patchWithOutbox(idOf(1), { title: 'B' }, mismatched, AT))).toBe(
      'VALIDATION_FAILED',
    );
  });
});

describe('failures', () => {
  it('offers a retry of a lone task conflict and re-queues it on the synced revision', async () => {
    const { repository } = start();
    await conflicted(repository);
    const [failure] = await repository.failures();
    expect(failure).toMatchObject({ code: 'SYNC_CONFLICT', canRetry: true });
    expect(failure.taskReview).toMatchObject({
      action: 'patch',
      tasks: [{ taskId: idOf(1), title: 'Theirs', local: { title: 'Mine' } }],
    });
    expect(await outcome(repository.retryOperation(idOf(1001), idOf(2001), AT, 'stale'))).toBe(
      'SYNC_REVIEW_CHANGED',
    );
    await repository.retryOperation(idOf(1001), idOf(2001), AT, failure.reviewVersion);
    const document = await repository.read();
    expect(document.queue.map((entry) => entry.status)).toEqual(['acknowledged', 'pending']);
    expect(document.queue[1].operation).toMatchObject({
      operationId: idOf(2001),
      localSeq: 2,
      baseRevisions: { [idOf(1)]: 3 },
    });
    expect(document.projection.tasks[0].title).toBe('Mine');
  });

  it.each([
    [
      'a pending list change',
      () => operation(5, { type: 'list.create', id: idOf(50), name: 'L' }),
      true,
    ],
    ['a patch of the parent task', () => operation(5, patchTask(idOf(2), { title: 'P' })), true],
    [
      'a patch of an unrelated title',
      () => operation(5, patchTask(idOf(3), { title: 'U' })),
      false,
    ],
    ['a tag change elsewhere', () => operation(5, patchTask(idOf(3), { tagIds: [] })), true],
  ])('blocks or allows a retry beside %s', async (_name, other, blocked) => {
    const { repository } = start();
    await repository.applyPull({
      events: [
        {
          sequence: '1',
          snapshots: [serverTask(idOf(2)), serverTask(idOf(3))],
        },
      ],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    await conflicted(repository, { parentTaskId: idOf(2) });
    await repository.commit(other(), AT);
    const [failure] = await repository.failures();
    expect(failure.retryBlocked).toBe(blocked ? 'related' : undefined);
    expect(failure.canRetry).toBe(!blocked);
    expect(await outcome(repository.retryOperation(idOf(1001), idOf(2001), AT))).toBe(
      blocked ? 'RETRY_DEPENDENT_CHANGES' : 'OK',
    );
  });

  it('cannot retry another failure code, but cancelling takes its effect away', async () => {
    const { repository } = start();
    await repository.commit(operation(1, createTask(idOf(1))), AT);
    await repository.acknowledge({
      operationId: idOf(1001),
      status: 'rejected',
      snapshots: [],
      sequence: '1',
      code: 'ENTITY_DELETED',
    });
    const [failure] = await repository.failures();
    expect(failure.canRetry).toBe(false);
    expect(await outcome(repository.retryOperation(idOf(1001), idOf(2001), AT))).toBe(
      'RETRY_NOT_SUPPORTED',
    );
    expect((await repository.snapshot()).tasks).toHaveLength(1);
    await repository.cancelOperation(idOf(1001), failure.reviewVersion);
    expect((await repository.snapshot()).tasks).toHaveLength(0);
    expect(await repository.failures()).toEqual([]);
  });

  it('recovers a failed task delete once, right after the failed entry', async () => {
    const { repository } = start();
    await repository.applyPull({
      events: [{ sequence: '1', snapshots: [serverTask(idOf(1), { revision: 2 })] }],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    await repository.commitMany(
      [operation(1, { type: 'task.delete', taskId: idOf(1) }), operation(2, createTask(idOf(9)))],
      AT,
    );
    await repository.acknowledge({
      operationId: idOf(1001),
      status: 'rejected',
      snapshots: [serverTask(idOf(1), { revision: 3 })],
      sequence: '2',
      code: 'SYNC_CONFLICT',
    });
    const ids = idSource();
    expect(await repository.recoverTaskConflict(ids)).toBe(true);
    let document = await repository.read();
    expect(document.queue.map((entry) => [entry.status, entry.automaticRetryOf])).toEqual([
      ['acknowledged', undefined],
      ['pending', idOf(1001)],
      ['pending', undefined],
    ]);
    expect(document.queue[1].operation.baseRevisions).toEqual({ [idOf(1)]: 3 });
    expect(document.sequence).toBe(3);
    // A second failure of the re-queued entry is left to the user.
    await repository.acknowledge({
      operationId: document.queue[1].operation.operationId,
      status: 'rejected',
      snapshots: [],
      sequence: '3',
      code: 'SYNC_CONFLICT',
    });
    expect(await repository.recoverTaskConflict(ids)).toBe(false);
    document = await repository.read();
    expect(document.queue).toHaveLength(3);
  });

  it('recovers a conflict when another writer moved the document on since this one wrote it', async () => {
    const { repository, desktop } = start();
    await repository.applyPull({
      events: [{ sequence: '1', snapshots: [serverTask(idOf(1), { revision: 2 })] }],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    await repository.commit(operation(1, { type: 'task.delete', taskId: idOf(1) }), AT);
    await repository.acknowledge({
      operationId: idOf(1001),
      status: 'rejected',
      snapshots: [serverTask(idOf(1), { revision: 3 })],
      sequence: '2',
      code: 'SYNC_CONFLICT',
    });
    // The assistant's repository writes after this one: its kept copy is stale now.
    const other = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
    await other.commit(operation(5, createTask(idOf(9))), AT);
    expect(await repository.recoverTaskConflict(idSource())).toBe(true);
    const stored = desktop.stored<LocalAccountDocument>(USER)!;
    expect(stored.queue.map((entry) => [entry.operation.operationId, entry.status])).toEqual([
      [idOf(1001), 'acknowledged'],
      [expect.any(String), 'pending'],
      [idOf(1005), 'pending'],
    ]);
    expect(stored.queue[1].automaticRetryOf).toBe(idOf(1001));
  });
  it.each([
    ['from the kept copy', true],
    ['read afresh', false],
  ])(
    'sends a recovery that lost its write to another writer under the id it made first (%s)',
    async (_, reuseWritten) => {
      const { desktop } = start();
      const other = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
      const port = desktopDocumentPort(USER);
      let interrupt: (() => Promise<void>) | null = null;
      const racing: AccountDocumentPort = {
        ...port,
        // Another writer gets in between this one's read and its write, once.
        write: async (document, expected) => {
          const before = interrupt;
          interrupt = null;
          await before?.();
          return port.write(document, expected);
        },
      };
      const repository = new LocalRepository(racing, USER, DEVICE, { reuseWritten });
      await conflicted(repository);
      interrupt = () => other.commit(operation(5, createTask(idOf(9))), AT);
      const made: string[] = [];
      const ids = idSource();
      const nextId = () => {
        made.push(ids());
        return made.at(-1)!;
      };
      expect(await repository.recoverTaskConflict(nextId)).toBe(true);
      const stored = desktop.stored<LocalAccountDocument>(USER)!;
      expect(stored.queue.map((entry) => [entry.operation.operationId, entry.status])).toEqual([
        [idOf(1001), 'acknowledged'],
        [made[0], 'pending'],
        [idOf(1005), 'pending'],
      ]);
      expect(new Set(made).size).toBe(1);
    },
  );
});

describe('reminder delivery', () => {
  const dueAt = '2026-03-01T09:00:00.000Z';
  const reminderOf = (id: string, taskId: string) => ({
    kind: 'reminder' as const,
    entity: {
      id,
      userId: USER,
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: '2026-01-01T00:00:00.000Z',
      deletedAt: null,
      revision: 1,
      localVersion: 1,
      taskId,
      triggerKind: 'absolute',
      fixedTriggerAt: dueAt,
      offsetMinutes: null,
    },
  });
  const entryOf = (id: string) => ({
    kind: 'reminderEntry' as const,
    entity: {
      id,
      userId: USER,
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: '2026-01-01T00:00:00.000Z',
      deletedAt: null,
      revision: 1,
      localVersion: 1,
      title: 'Passport',
      description: '',
      anchorDate: '2026-03-01',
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

  async function seeded() {
    const context = start();
    await pullAll(context.repository);
    return context;
  }

  async function pullAll(repository: LocalRepository) {
    await repository.applyPull({
      events: [
        {
          sequence: '1',
          snapshots: [
            serverTask(idOf(1), { title: 'One' }),
            serverTask(idOf(2), { title: 'Two' }),
            reminderOf(idOf(11), idOf(1)),
            reminderOf(idOf(12), idOf(2)),
            entryOf(idOf(21)),
          ],
        },
      ],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
  }

  /** Signs out (the document is erased) and in again to the same account, synced again. */
  async function signedInAgain(repository: LocalRepository, desktop: FakeDesktop) {
    await repository.erase();
    expect(desktop.stored(USER)).toBeNull();
    const again = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
    await pullAll(again);
    return again;
  }

  it('groups occurrences of one instant, claims each once, and records the outcome', async () => {
    const { repository, desktop } = await seeded();
    const sent: unknown[][] = [];
    const send = async (...args: unknown[]) => {
      sent.push(args);
    };
    expect(await repository.deliverReminders('2026-03-01T08:59:00.000Z', send)).toBe('none');
    const writes = desktop.commands('local_write').length;
    expect(await repository.deliverReminders('2026-03-01T09:00:00.000Z', send)).toBe('submitted');
    expect(sent).toEqual([
      [2, [idOf(1), idOf(2)], [], []],
      [1, [], [idOf(21)], [{ reminderEntryId: idOf(21), dueDate: '2026-03-01' }]],
    ]);
    // One write for the claims, one per group.
    expect(desktop.commands('local_write').length - writes).toBe(3);
    expect(await repository.deliverReminders('2026-03-02T09:00:00.000Z', send)).toBe('none');
    expect(await repository.deliveryIssues()).toBe(0);
  });

  it('counts failed deliveries and sends them again after a retry', async () => {
    const { repository } = await seeded();
    let calls = 0;
    const failing = async () => {
      calls += 1;
      if (calls === 1) throw new Error('NOTIFICATION_FAILED');
    };
    expect(await repository.deliverReminders(dueAt, failing)).toBe('failed');
    expect(calls).toBe(2);
    expect(await repository.deliveryIssues()).toBe(2);
    await repository.retryFailedReminders();
    const resent: unknown[][] = [];
    expect(
      await repository.deliverReminders(dueAt, async (...args) => {
        resent.push(args);
      }),
    ).toBe('submitted');
    expect(resent).toEqual([[2, [idOf(1), idOf(2)], [], []]]);
    expect(await repository.deliveryIssues()).toBe(0);
  });

  it('delivers when other writers moved the document on, before the claim and during a send', async () => {
    const { repository, desktop } = await seeded();
    const other = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
    await other.commit(operation(5, createTask(idOf(9))), AT);
    const sent: unknown[][] = [];
    const send = async (...args: unknown[]) => {
      sent.push(args);
      if (sent.length === 1) await other.commit(operation(6, createTask(idOf(8))), AT);
    };
    expect(await repository.deliverReminders(dueAt, send)).toBe('submitted');
    expect(sent).toHaveLength(2);
    const stored = desktop.stored<LocalAccountDocument>(USER)!;
    expect(Object.values(stored.deliveries)).toEqual(['submitted', 'submitted', 'submitted']);
    expect(stored.queue.map((entry) => entry.operation.operationId)).toEqual([
      idOf(1005),
      idOf(1006),
    ]);
    expect(await repository.deliveryIssues()).toBe(0);
  });

  it('delivers once per account across sign-out and sign-in, whatever the outcome was', async () => {
    const { repository, desktop } = await seeded();
    let calls = 0;
    const failingFirst = async () => {
      calls += 1;
      if (calls === 1) throw new Error('NOTIFICATION_FAILED');
    };
    expect(await repository.deliverReminders(dueAt, failingFirst)).toBe('failed');
    const again = await signedInAgain(repository, desktop);
    const sent: unknown[][] = [];
    const send = async (...args: unknown[]) => {
      sent.push(args);
    };
    expect(await again.deliverReminders(dueAt, send)).toBe('none');
    expect(await again.deliverReminders('2026-03-05T09:00:00.000Z', send)).toBe('none');
    expect(sent).toEqual([]);
    // A failed delivery stays failed until it is retried, in the new document as in the old.
    await again.retryFailedReminders();
    expect(await again.deliverReminders(dueAt, send)).toBe('submitted');
    expect(sent).toEqual([[2, [idOf(1), idOf(2)], [], []]]);

    const record = JSON.parse(desktop.controls.get(deliveryLedgerKey(USER))!) as object;
    expect(Object.values(record)).toEqual(['submitted', 'submitted', 'submitted']);
  });

  it('keeps the delivery record when writing it failed while delivering', async () => {
    const { repository, desktop } = await seeded();
    desktop.handlers.set('control_set', () => {
      throw 'STORAGE_UNAVAILABLE';
    });
    expect(await repository.deliverReminders(dueAt, async () => undefined)).toBe('submitted');
    expect(desktop.controls.has(deliveryLedgerKey(USER))).toBe(false);
    desktop.handlers.delete('control_set');
    // Signing out copies the document's record before erasing it.
    const again = await signedInAgain(repository, desktop);
    let sends = 0;
    expect(
      await again.deliverReminders(dueAt, async () => {
        sends += 1;
      }),
    ).toBe('none');
    expect(sends).toBe(0);
  });

  it('claims nothing while the delivery record cannot be read, and delivers once it can', async () => {
    const { repository, desktop } = await seeded();
    desktop.refuseNext.set('control_get', 'STORAGE_UNAVAILABLE');
    let sends = 0;
    const send = async () => {
      sends += 1;
    };
    expect(await outcome(repository.deliverReminders(dueAt, send))).toBe('STORAGE_UNAVAILABLE');
    expect(desktop.stored<LocalAccountDocument>(USER)!.deliveries).toEqual({});
    expect(await repository.deliverReminders(dueAt, send)).toBe('submitted');
    expect(sends).toBe(2);
  });

  it('keeps claims when the session ends between claim and send', async () => {
    const { repository, desktop } = await seeded();
    let current = true;
    const send = async () => {
      current = false;
    };
    expect(await repository.deliverReminders(dueAt, send, () => current)).toBe('cancelled');
    const stored = desktop.stored<LocalAccountDocument>(USER)!;
    expect(Object.values(stored.deliveries).sort()).toEqual(['claimed', 'submitted', 'submitted']);
    expect(await repository.deliveryIssues()).toBe(1);
  });
});
