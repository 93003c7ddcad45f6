// Benchmarks of the local repository: one change in a workspace of 10,000 tasks (through the
// repository and through the task service, after 10,000 and 100,000 queued operations, and with
// the kept document turned off), a pull of 100 pages of 100 events, one page onto 9,900 tasks,
// and the JSON and validation shares of one change on their own. On a shared machine read each
// figure against "the floor of any write" of the same run: whole-document writes cost that much.

import { bench, describe } from 'vitest';
import { validateDocument, type LocalAccountDocument } from '../src/store/account-document';
import { LocalRepository, type RepositoryOptions } from '../src/store/repository';
import { SyncEngine } from '../src/store/sync';
import { TaskService } from '../src/store/task-service';
import type { AccountDocumentPort } from '../src/store/account-document';

const USER = '0190a000-0000-7000-8000-ffffffffffff';
const DEVICE = '0190a000-0000-7000-8000-dddddddddddd';
const AT = '2026-03-10T12:00:00.000Z';
const idOf = (n: number) => `0190a000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;

function task(n: number, revision = 1) {
  return {
    id: idOf(n),
    userId: USER,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    deletedAt: null,
    revision,
    localVersion: 1,
    title: `Task ${n}`,
    description: 'Something to do',
    listId: null,
    parentTaskId: null,
    status: 'open',
    priority: 'none',
    starred: false,
    due: { kind: 'date', date: '2026-03-10' },
    scheduled: null,
    completedAt: null,
    tagIds: [],
    routineId: null,
  };
}

/** The desktop's document store as the page sees it: JSON text crosses the bridge both ways. */
class TextPort implements AccountDocumentPort {
  text: string | null = null;
  generation = 0;
  /**
   * Off, the written text is dropped at once, as when the desktop takes it out of the page's
   * memory; on, the next read needs it and the page's collector has a 9 MB text to sweep on
   * every write.
   */
  keepText = true;
  async read() {
    return this.text === null ? null : JSON.parse(this.text);
  }
  async write(document: LocalAccountDocument, expected: number) {
    const text = JSON.stringify({ account: USER, document, expected });
    if (expected !== this.generation) throw 'STORAGE_BUSY';
    this.generation = document.generation;
    if (!this.keepText) return null;
    this.text = text.slice(text.indexOf('"document":') + 11, text.lastIndexOf(',"expected"'));
    return null;
  }
  async erase() {
    this.text = null;
    return null;
  }
}

/** An acknowledged patch of a task, as the queue keeps it after the service accepted it. */
function queued(n: number) {
  return {
    operation: {
      operationId: `0195e000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`,
      deviceId: DEVICE,
      command: { type: 'task.patch', taskId: idOf(n % 10_000), patch: { starred: n % 2 === 0 } },
      baseRevisions: { [idOf(n % 10_000)]: 1 },
      schemaVersion: 2,
      localSeq: n + 1,
    },
    at: AT,
    status: 'acknowledged',
  };
}

function workspaceText(tasks: number, queueLength = 0): string {
  const entities = Array.from({ length: tasks }, (_, n) => task(n));
  const document = {
    version: 11,
    generation: 1,
    userId: USER,
    deviceId: DEVICE,
    projection: {
      tasks: entities,
      lists: [],
      tags: [],
      reminders: [],
      routines: [],
      notes: [],
      noteGroups: [],
      documents: [],
      documentGroups: [],
    },
    canonical: entities.map((entity) => ({ kind: 'task', entity })),
    queue: Array.from({ length: queueLength }, (_, n) => queued(n)),
    sequence: queueLength,
    cursor: '1',
    deliveries: {},
    actionReceipts: {},
  };
  return JSON.stringify(document);
}

const TEN_THOUSAND = workspaceText(10_000);
let counter = 0;

function patchOperation(taskNumber: number) {
  counter += 1;
  return {
    operationId: `0195f000-0000-7000-8000-${counter.toString(16).padStart(12, '0')}`,
    deviceId: DEVICE,
    command: { type: 'task.patch', taskId: idOf(taskNumber % 10_000), patch: { starred: true } },
  };
}

function repositoryOver(text: string, options: RepositoryOptions = {}) {
  const port = new TextPort();
  port.text = text;
  port.generation = 1;
  return { port, repository: new LocalRepository(port, USER, DEVICE, options) };
}

describe('commit in a workspace of 10,000 tasks', () => {
  const { port, repository } = repositoryOver(TEN_THOUSAND);
  const kept: unknown = JSON.parse(TEN_THOUSAND);
  const plain = repositoryOver(TEN_THOUSAND, { reuseWritten: false }).repository;
  const service = new TaskService(repositoryOver(TEN_THOUSAND).repository, {
    userId: USER,
    deviceId: DEVICE,
    nextId: () => patchOperation(0).operationId,
    now: () => AT,
  });

  bench(
    'commitMany of one task patch, call to local_write answer',
    async () => {
      await repository.commitMany([patchOperation(counter)], AT);
    },
    { iterations: 20, warmupIterations: 3 },
  );

  const dropping = repositoryOver(TEN_THOUSAND);
  bench(
    'the same with the written text dropped at once (no read follows)',
    async () => {
      dropping.port.keepText = false;
      await dropping.repository.commitMany([patchOperation(counter)], AT);
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    'the same with every shortcut off (read, check and write the whole document)',
    async () => {
      await plain.commitMany([patchOperation(counter)], AT);
    },
    { iterations: 10, warmupIterations: 2 },
  );

  bench(
    'TaskService.patch: the commit and the read of the task it answers',
    async () => {
      await service.patch(idOf(counter % 10_000), { starred: counter % 2 === 0 });
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    'the floor of any write: one stringify of the document',
    () => {
      JSON.stringify(kept);
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    'its JSON share: parse and stringify the document',
    () => {
      JSON.stringify(JSON.parse(port.text ?? TEN_THOUSAND));
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    'its validation share: check every entity and queue entry',
    () => {
      validateDocument(JSON.parse(port.text ?? TEN_THOUSAND) as LocalAccountDocument, USER);
    },
    { iterations: 20, warmupIterations: 3 },
  );
});

describe('commit after 10,000 and 100,000 queued operations', () => {
  for (const length of [10_000, 100_000]) {
    const { repository } = repositoryOver(workspaceText(10_000, length));
    bench(
      `commitMany of one task patch with ${length.toLocaleString('en')} operations queued`,
      async () => {
        await repository.commitMany([patchOperation(counter)], AT);
      },
      { iterations: 10, warmupIterations: 2 },
    );
  }
});

describe('pull of 100 pages of 100 events', () => {
  const pages = Array.from({ length: 100 }, (_, page) =>
    JSON.stringify({
      events: Array.from({ length: 100 }, (_, event) => {
        const sequence = page * 100 + event + 1;
        return {
          sequence: String(sequence),
          snapshots: [{ kind: 'task', entity: task(sequence) }],
        };
      }),
      nextCursor: String((page + 1) * 100),
      watermark: '10000',
      hasMore: page < 99,
    }),
  );

  bench(
    'SyncEngine.pull from an empty document',
    async () => {
      const port = new TextPort();
      const repository = new LocalRepository(port, USER, DEVICE);
      let next = 0;
      const engine = new SyncEngine(repository, {
        push: async () => null,
        pull: async () => JSON.parse(pages[next++]),
      });
      await engine.pull();
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});

describe('one pulled page at the end of that pull', () => {
  const port = new TextPort();
  port.text = workspaceText(9_900);
  port.generation = 1;
  const repository = new LocalRepository(port, USER, DEVICE);
  let cursor = 1;
  bench(
    'applyPull of 100 events onto 9,900 synced tasks',
    async () => {
      const events = Array.from({ length: 100 }, (_, index) => {
        cursor += 1;
        return {
          sequence: String(cursor),
          snapshots: [{ kind: 'task', entity: task(20_000 + (index % 100), cursor) }],
        };
      });
      await repository.applyPull({
        events,
        nextCursor: String(cursor),
        watermark: String(cursor),
        hasMore: false,
      });
    },
    { iterations: 10, warmupIterations: 2 },
  );
});
