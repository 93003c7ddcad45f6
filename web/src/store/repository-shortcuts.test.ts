// The repository with its shortcuts (the kept document, records not checked twice, pulled pages
// taken in together) against the plain path: random sequences of commits, receipts, pulls,
// storage failures and another writer's changes must store the same bytes and fail the same way.

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import type { AccountDocumentPort, LocalAccountDocument } from './account-document';
import { LocalRepository } from './repository';
import { SyncEngine, type SyncEngineTransport } from './sync';
import { AT, DEVICE, USER, createTask, idOf, patchTask, serverTask } from './test-support';

/**
 * The desktop's document row: compare-and-set on the generation, the body kept as JSON text.
 * Failures are spells of time (the store down, or refusing writes, during one action), not the
 * n-th call, because the two paths make different calls: the kept copy saves reads.
 */
class Store {
  text: string | null = null;
  generation = 0;
  /** Every call of the injected port fails while set. */
  down = false;
  /** Every write of the injected port fails while set (reads still work). */
  readOnly = false;
  writes = 0;

  port(injected: boolean): AccountDocumentPort {
    return {
      read: async () => {
        if (injected && this.down) throw 'STORAGE_UNAVAILABLE';
        return this.text === null ? null : JSON.parse(this.text);
      },
      write: async (document, expected) => {
        if (injected && this.down) throw 'STORAGE_UNAVAILABLE';
        if (injected && this.readOnly) throw 'STORAGE_UNAVAILABLE';
        const text = JSON.stringify(document);
        if (document.generation !== expected + 1) throw 'VALIDATION_FAILED';
        if (this.generation !== expected) throw 'STORAGE_BUSY';
        this.text = text;
        this.generation = document.generation;
        this.writes += 1;
        return null;
      },
      erase: async () => {
        this.text = null;
        this.generation = 0;
        return null;
      },
    };
  }
}

const TASKS = 4;
const taskId = (n: number) => idOf(1 + n);
const title = fc.constantFrom('A', 'B', ' padded ', 'C', '');
const mostly = <T, U>(usual: fc.Arbitrary<T>, rare: fc.Arbitrary<U>) =>
  fc.oneof({ arbitrary: usual, weight: 4 }, { arbitrary: rare, weight: 1 });

const action = fc.oneof(
  {
    arbitrary: fc.record({ kind: fc.constant('create' as const), task: fc.nat(TASKS - 1) }),
    weight: 3,
  },
  fc.record({
    kind: fc.constant('patch' as const),
    task: fc.nat(TASKS - 1),
    title,
    base: mostly(fc.constant(undefined), fc.nat(3)),
  }),
  fc.record({ kind: fc.constant('patchAgain' as const), task: fc.nat(TASKS - 1) }),
  fc.record({
    kind: fc.constant('batch' as const),
    first: fc.nat(TASKS - 1),
    second: fc.nat(TASKS - 1),
  }),
  fc.record({
    kind: fc.constant('recommit' as const),
    back: fc.nat(5),
    same: fc.boolean(),
  }),
  fc.record({
    kind: fc.constant('receipt' as const),
    accepted: fc.boolean(),
    known: mostly(fc.constant(true), fc.constant(false)),
    foreign: mostly(fc.constant(false), fc.constant(true)),
  }),
  fc.record({
    kind: fc.constant('pull' as const),
    tasks: fc.array(fc.nat(TASKS - 1), { maxLength: 3 }),
    broken: mostly(fc.constant('none'), fc.constantFrom('sequence', 'foreign')),
  }),
  fc.record({
    kind: fc.constant('sync' as const),
    pages: fc.array(fc.array(fc.nat(TASKS - 1), { minLength: 1, maxLength: 2 }), {
      minLength: 1,
      maxLength: 13,
    }),
    broken: mostly(fc.constant(undefined), fc.nat(12)),
    offline: mostly(fc.constant(undefined), fc.nat(12)),
  }),
  fc.record({ kind: fc.constant('down' as const), then: fc.constantFrom('patch', 'pull', 'read') }),
  fc.record({ kind: fc.constant('readOnly' as const), task: fc.nat(TASKS - 1) }),
  fc.record({
    kind: fc.constant('other' as const),
    task: fc.nat(TASKS - 1),
    create: fc.boolean(),
  }),
  fc.record({ kind: fc.constant('otherCursor' as const) }),
  fc.record({ kind: fc.constant('retry' as const), stale: fc.boolean() }),
  fc.record({ kind: fc.constant('cancel' as const) }),
  fc.record({ kind: fc.constant('recover' as const) }),
  fc.record({ kind: fc.constant('change' as const) }),
  fc.record({ kind: fc.constant('action' as const), same: fc.boolean() }),
  fc.record({ kind: fc.constant('reminders' as const) }),
);
type Action = typeof action extends fc.Arbitrary<infer T> ? T : never;

async function settle(work: () => Promise<unknown>): Promise<string> {
  try {
    const result = await work();
    return `OK ${JSON.stringify(result ?? null)}`;
  } catch (error) {
    if (error instanceof z.ZodError) return `schema ${JSON.stringify(error.issues)}`;
    return error instanceof Error ? error.message : String(error);
  }
}

/** Plays the actions against one store; answers what each action did and what was stored. */
/** A document an older version of the interface wrote: the first read upgrades it. */
function olderDocument() {
  const synced = serverTask(taskId(0), { title: 'Old' });
  return {
    version: 10,
    generation: 4,
    userId: USER,
    deviceId: DEVICE,
    projection: { tasks: [synced.entity], lists: [], tags: [], reminders: [], routines: [] },
    canonical: [synced],
    queue: [],
    sequence: 0,
    cursor: '0',
    deliveries: {},
  };
}

async function play(actions: Action[], older: boolean, reuseWritten: boolean): Promise<string[]> {
  const store = new Store();
  if (older) {
    store.text = JSON.stringify(olderDocument());
    store.generation = 4;
  }
  const repository = new LocalRepository(store.port(true), USER, DEVICE, { reuseWritten });
  const other = new LocalRepository(store.port(false), USER, DEVICE, { reuseWritten: false });
  let next = 0;
  const newId = () => `0190c000-0000-7000-8000-${(next++).toString(16).padStart(12, '0')}`;
  const committed: { operationId: string; command: unknown }[] = [];
  let revision = 10;
  let sequence = 0;
  const op = (command: unknown, baseRevisions?: Record<string, number>) => {
    const made = { operationId: newId(), deviceId: DEVICE, command, baseRevisions };
    committed.push(made);
    return made;
  };
  const snapshotOf = (id: string, foreign = false) =>
    serverTask(id, {
      revision: (revision += 1),
      title: `Synced ${revision}`,
      ...(foreign ? { userId: idOf(999) } : {}),
    });
  const pageFrom = (
    cursor: number,
    tasks: number[],
    broken = 'none',
    hasMore = false,
    watermark?: number,
  ) => {
    const events = tasks.map((n, index) => ({
      sequence: String(broken === 'sequence' && index > 0 ? cursor + index : cursor + index + 1),
      snapshots: [snapshotOf(taskId(n), broken === 'foreign' && index === tasks.length - 1)],
    }));
    const last = events.length > 0 ? Number(events.at(-1)!.sequence) : cursor;
    sequence = Math.max(sequence, last);
    return {
      events,
      nextCursor: String(last),
      watermark: String(watermark ?? Math.max(last, sequence)),
      hasMore,
    };
  };
  const log: string[] = [];

  const run = async (step: Action): Promise<string> => {
    switch (step.kind) {
      case 'create':
        return settle(() => repository.commit(op(createTask(taskId(step.task))), AT));
      case 'patch': {
        const bases = step.base === undefined ? undefined : { [taskId(step.task)]: step.base };
        return settle(() =>
          repository.commit(op(patchTask(taskId(step.task), { title: step.title }), bases), AT),
        );
      }
      case 'patchAgain': {
        // A patch based on the revision the projection shows, as the task screen makes it.
        const projection = await repository.snapshot().catch(() => null);
        const task = projection?.tasks.find((candidate) => candidate.id === taskId(step.task));
        const bases = task ? { [task.id]: task.revision } : undefined;
        return settle(() =>
          repository.commit(op(patchTask(taskId(step.task), { starred: true }), bases), AT),
        );
      }
      case 'batch':
        return settle(() =>
          repository.commitMany(
            [
              op(createTask(taskId(step.first))),
              op(patchTask(taskId(step.second), { starred: true })),
            ],
            AT,
          ),
        );
      case 'recommit': {
        const earlier = committed.at(-1 - step.back);
        if (!earlier) return 'none';
        const command = step.same ? earlier.command : createTask(idOf(500));
        return settle(() => repository.commit({ ...earlier, command }, AT));
      }
      case 'receipt': {
        const [first] = await repository.pendingOperations();
        const operationId = step.known && first ? first.operationId : idOf(700);
        const command = (first?.command ?? {}) as { task?: { id: string }; taskId?: string };
        const id = command.task?.id ?? command.taskId ?? taskId(0);
        const accepted = step.accepted;
        return settle(() =>
          repository.acknowledge({
            operationId,
            status: accepted ? 'accepted' : 'rejected',
            snapshots: accepted ? [snapshotOf(id, step.foreign)] : [],
            sequence: String((sequence += 1)),
            ...(accepted ? {} : { code: 'SYNC_CONFLICT' }),
          }),
        );
      }
      case 'pull': {
        const cursor = Number(await repository.cursor());
        return settle(() => repository.applyPull(pageFrom(cursor, step.tasks, step.broken)));
      }
      case 'sync': {
        const pages = step.pages;
        let watermark: number | undefined;
        const transport: SyncEngineTransport = {
          push: async () => null,
          pull: async (body) => {
            const { cursor } = body as { cursor: string };
            watermark ??= Number(cursor) + pages.flat().length;
            const index = pages.length - remaining.length;
            const tasks = remaining.shift();
            if (tasks === undefined || index === step.offline) throw new Error('SYNC_UNAVAILABLE');
            const broken = index === step.broken ? 'sequence' : 'none';
            return pageFrom(Number(cursor), tasks, broken, remaining.length > 0, watermark);
          },
        };
        const remaining = [...pages];
        return settle(() => new SyncEngine(repository, transport).pull());
      }
      case 'down': {
        store.down = true;
        try {
          if (step.then === 'patch') {
            return await settle(() =>
              repository.commit(op(patchTask(taskId(0), { title: 'Down' })), AT),
            );
          }
          if (step.then === 'pull') {
            return await settle(() =>
              repository.applyPull(pageFrom(sequence, [1])).then(() => undefined),
            );
          }
          return await settle(() => repository.snapshot());
        } finally {
          store.down = false;
        }
      }
      case 'readOnly':
        store.readOnly = true;
        try {
          return await settle(() => repository.commit(op(createTask(taskId(step.task))), AT));
        } finally {
          store.readOnly = false;
        }
      case 'other': {
        const command = step.create
          ? createTask(taskId(step.task), 'Other')
          : patchTask(taskId(step.task), { title: 'Other' });
        return settle(() => other.commit(op(command), AT));
      }
      case 'otherCursor':
        return settle(() =>
          other.change((document) => {
            document.deliveries[`other-${next}`] = 'failed';
          }),
        );
      case 'retry': {
        const [failure] = await repository.failures();
        if (!failure) return 'none';
        return settle(() =>
          repository.retryOperation(
            failure.operationId,
            newId(),
            AT,
            step.stale ? 'stale' : failure.reviewVersion,
          ),
        );
      }
      case 'cancel': {
        const [failure] = await repository.failures();
        return settle(() => repository.cancelOperation(failure?.operationId ?? idOf(701)));
      }
      case 'recover':
        return settle(() => repository.recoverTaskConflict(newId));
      case 'change':
        return settle(() =>
          repository.change((document) => {
            document.deliveries[`mine-${next}`] = 'claimed';
            return document.queue.length;
          }),
        );
      case 'action': {
        const key = idOf(800);
        return settle(() =>
          repository.withActionReceipt(key, step.same ? 'payload' : 'other', async (scratch) => {
            await scratch.commit(op(createTask(idOf(801 + next))), AT);
            return { done: true };
          }),
        );
      }
      case 'reminders':
        return settle(async () => [
          await repository.deliverReminders(AT, async () => undefined),
          await repository.retryFailedReminders(),
          await repository.deliveryIssues(),
        ]);
    }
  };

  for (const step of actions) {
    log.push(`${step.kind}: ${await run(step)}`);
    log.push(`stored ${store.generation}: ${store.text}`);
  }
  log.push(`snapshot: ${await settle(() => repository.snapshot())}`);
  log.push(`failures: ${await settle(() => repository.failures())}`);
  return log;
}

/** A repository over a fresh store whose reads are counted, after one commit of a task. */
async function afterOneCommit() {
  const store = new Store();
  let reads = 0;
  const port = store.port(true);
  const counted: AccountDocumentPort = { ...port, read: () => ((reads += 1), port.read()) };
  const repository = new LocalRepository(counted, USER, DEVICE);
  await repository.commit(
    { operationId: idOf(1), deviceId: DEVICE, command: createTask(idOf(2)) },
    AT,
  );
  return { store, repository, reads: () => reads };
}

/** Sequences that once told the two paths apart, played before the random ones. */
const FOUND: [Action[], boolean][] = [
  // A recovery whose write on the stale kept copy lost to another writer, then a failing write.
  [
    [
      { kind: 'patchAgain', task: 0 },
      { kind: 'receipt', accepted: false, known: true, foreign: false },
      { kind: 'otherCursor' },
      { kind: 'recover' },
      { kind: 'down', then: 'patch' },
    ],
    true,
  ],
];

describe('the repository with and without its shortcuts', () => {
  it('stores the same bytes and fails the same way', async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.array(action, { minLength: 1, maxLength: 30 }),
        fc.boolean(),
        async (actions, older) => {
          const fast = await play(actions, older, true);
          const plain = await play(actions, older, false);
          expect(fast).toEqual(plain);
        },
      ),
      { numRuns: 200, examples: FOUND },
    );
  }, 60_000);

  it('starts the next change from the written document without reading it', async () => {
    const { store, repository, reads } = await afterOneCommit();
    const after = reads();
    await repository.commit(
      { operationId: idOf(3), deviceId: DEVICE, command: patchTask(idOf(2), { starred: true }) },
      AT,
    );
    expect(reads()).toBe(after);
    expect((JSON.parse(store.text!) as LocalAccountDocument).queue).toHaveLength(2);
  });

  it('looks for due reminders in the written document until a read shows another writer', async () => {
    const { store, repository, reads } = await afterOneCommit();
    const after = reads();
    expect(await repository.deliverReminders(AT, async () => undefined)).toBe('none');
    expect(reads()).toBe(after);

    const other = new LocalRepository(store.port(false), USER, DEVICE);
    await other.commit(
      { operationId: idOf(3), deviceId: DEVICE, command: patchTask(idOf(2), { starred: true }) },
      AT,
    );
    expect(await repository.pendingCount()).toBe(2);
    const before = reads();
    expect(await repository.deliverReminders(AT, async () => undefined)).toBe('none');
    expect(reads()).toBe(before + 1);
  });
});
