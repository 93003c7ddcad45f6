// Timings of the local store in the real web engine, for bench/store_engine_timing: the store's
// own repository, task service and sync engine over the desktop's document commands.
import { v7 as uuidv7 } from 'uuid';
import {
  DOCUMENT_VERSION,
  desktopDocumentPort,
  emptyProjection,
  type AccountDocumentPort,
  type LocalAccountDocument,
} from '../store/account-document';
import { errorCode, invoke } from '../store/bridge';
import { LocalRepository } from '../store/repository';
import { SyncEngine } from '../store/sync';
import { TaskService } from '../store/task-service';

export interface StoreTimingOptions {
  /** Tasks in the workspace (10,000). */
  tasks?: number;
  /** Events per pulled page (100); the first pull brings `tasks` in pages of this many. */
  events?: number;
  /** Timed samples of each repeated figure (5), after two that warm up. */
  samples?: number;
}

/** One run, every figure in milliseconds of page time. */
export interface StoreTimingRun {
  /** `commitMany` of one task patch, from the call to the `local_write` answer. */
  commit: number[];
  /** `TaskService.patch`: the commit and the read of the document it answers from. */
  patch: number[];
  /** `SyncEngine.pull` of every task, page after page, into an empty document. */
  firstPull: number;
  /** `applyPull` of one page onto a workspace of `tasks - events` tasks. */
  page: number[];
  /** Of each figure above, the time spent in the desktop's document commands. */
  inCommands: { commit: number[]; patch: number[]; firstPull: number; page: number[] };
  /**
   * After each sample of `commit` and `page`, a stringify of the arguments of the write it ended
   * with, timed apart: the page's JSON share of that write.
   */
  writeStringify: { commit: number[]; page: number[] };
  /** The page's part of a write: `JSON.stringify` of its arguments. */
  stringify: number[];
  /** A `local_write` the desktop refuses after taking in the text: the write without the store. */
  refusedWrite: number[];
  /** A `local_write` of the same document that the desktop stores. */
  write: number[];
  /** A `local_read` of that document, answered and parsed. */
  read: number[];
  /** The page's part of a read: `JSON.parse` of the document's text. */
  parse: number[];
  /** Length of the document's text, in characters. */
  documentLength: number;
}

const AT = '2026-03-10T12:00:00.000Z';
const idOf = (n: number) => `0190a000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;

function task(userId: string, n: number, revision = 1) {
  return {
    id: idOf(n),
    userId,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    deletedAt: null,
    revision,
    localVersion: 1,
    title: `Task ${n}`,
    description: 'Something to do',
    listId: null,
    parentTaskId: null,
    status: 'open' as const,
    priority: 'none' as const,
    starred: false,
    due: { kind: 'date' as const, date: '2026-03-10' },
    scheduled: null,
    completedAt: null,
    tagIds: [],
    routineId: null,
  };
}

/** A synced workspace of `tasks` tasks, as a first pull leaves it: generation 1, cursor 1. */
function workspace(userId: string, deviceId: string, tasks: number): LocalAccountDocument {
  const entities = Array.from({ length: tasks }, (_, n) => task(userId, n));
  return {
    version: DOCUMENT_VERSION,
    generation: 1,
    userId,
    deviceId,
    projection: { ...emptyProjection(), tasks: entities },
    canonical: entities.map((entity) => ({ kind: 'task' as const, entity })),
    queue: [],
    sequence: 0,
    cursor: '1',
    deliveries: {},
    actionReceipts: {},
  } as unknown as LocalAccountDocument;
}

/**
 * The desktop's document commands, noting the time spent in them: from the call, with the
 * stringify of the arguments in the page, to the parsed answer.
 */
class TimedPort implements AccountDocumentPort {
  spent = 0;
  /** The arguments of the last write. */
  lastWrite: { document: LocalAccountDocument; expected: number } | null = null;
  constructor(
    private readonly inner: AccountDocumentPort,
    private readonly account: string,
  ) {}
  /** How long the stringify of the last write's arguments takes, done again now. */
  stringifyLastWrite(): number {
    const started = performance.now();
    if (this.lastWrite) JSON.stringify({ account: this.account, ...this.lastWrite });
    return performance.now() - started;
  }
  private async timed<T>(call: () => Promise<T>): Promise<T> {
    const started = performance.now();
    try {
      return await call();
    } finally {
      this.spent += performance.now() - started;
    }
  }
  read() {
    return this.timed(() => this.inner.read());
  }
  write(document: LocalAccountDocument, expected: number) {
    this.lastWrite = { document, expected };
    return this.timed(() => this.inner.write(document, expected));
  }
  erase() {
    return this.timed(() => this.inner.erase());
  }
}

/** An account of its own, so that each figure starts from the document it names. */
async function account(tasks: number) {
  const userId = uuidv7();
  const deviceId = uuidv7();
  const port = new TimedPort(desktopDocumentPort(userId), userId);
  if (tasks > 0) await port.write(workspace(userId, deviceId, tasks), 0);
  return { userId, deviceId, port };
}

/** The time of one action, and of that the time spent in the port's commands. */
async function timed(action: () => unknown, port?: TimedPort): Promise<[number, number]> {
  const before = port?.spent ?? 0;
  const started = performance.now();
  await action();
  return [performance.now() - started, (port?.spent ?? 0) - before];
}

async function samplesOf(samples: number, action: () => unknown): Promise<number[]> {
  return (await portSamplesOf(samples, action)).times;
}

/** Two samples to warm up, then `samples` timed ones. */
async function portSamplesOf(samples: number, action: () => unknown, port?: TimedPort) {
  for (let warm = 0; warm < 2; warm += 1) await action();
  const times: number[] = [];
  const inCommands: number[] = [];
  const stringify: number[] = [];
  for (let sample = 0; sample < samples; sample += 1) {
    const [time, spent] = await timed(action, port);
    times.push(time);
    inCommands.push(spent);
    if (port) stringify.push(port.stringifyLastWrite());
  }
  return { times, inCommands, stringify };
}

function patchOperation(deviceId: string, taskNumber: number, starred: boolean) {
  return {
    operationId: uuidv7(),
    deviceId,
    command: { type: 'task.patch', taskId: idOf(taskNumber), patch: { starred } },
  };
}

/** One change in the workspace, through the repository and through the task service. */
async function changes(tasks: number, samples: number) {
  const { userId, deviceId, port } = await account(tasks);
  const repository = new LocalRepository(port, userId, deviceId);
  let count = 0;
  const commit = await portSamplesOf(
    samples,
    () => {
      count += 1;
      return repository.commitMany([patchOperation(deviceId, count % tasks, count % 2 === 0)], AT);
    },
    port,
  );
  const service = new TaskService(repository, {
    userId,
    deviceId,
    nextId: uuidv7,
    now: () => AT,
  });
  const patch = await portSamplesOf(
    samples,
    () => {
      count += 1;
      return service.patch(idOf(count % tasks), { starred: count % 2 === 0 });
    },
    port,
  );
  repository.close();
  await port.erase();
  return { commit, patch };
}

/** The first pull of `tasks` tasks, `events` to a page, from a transport inside the page. */
async function firstPull(tasks: number, events: number) {
  const { userId, deviceId, port } = await account(0);
  const count = Math.ceil(tasks / events);
  // The transport hands each page over as the service's answer text would arrive.
  const pages = Array.from({ length: count }, (_, page) =>
    JSON.stringify({
      events: Array.from({ length: Math.min(events, tasks - page * events) }, (_, event) => {
        const sequence = page * events + event + 1;
        return {
          sequence: String(sequence),
          snapshots: [{ kind: 'task', entity: task(userId, sequence) }],
        };
      }),
      nextCursor: String(Math.min(tasks, (page + 1) * events)),
      watermark: String(tasks),
      hasMore: page < count - 1,
    }),
  );
  const repository = new LocalRepository(port, userId, deviceId);
  let next = 0;
  const engine = new SyncEngine(repository, {
    push: () => Promise.resolve(null),
    pull: () => Promise.resolve(JSON.parse(pages[next++]) as unknown),
  });
  const time = await timed(() => engine.pull(), port);
  if (next !== count || (await repository.snapshot()).tasks.length !== tasks) {
    throw new Error('the pull did not take in every page');
  }
  repository.close();
  await port.erase();
  return time;
}

/** One pulled page onto the workspace less that page. */
async function onePage(tasks: number, events: number, samples: number) {
  const { userId, deviceId, port } = await account(tasks - events);
  const repository = new LocalRepository(port, userId, deviceId);
  let cursor = 1;
  const page = await portSamplesOf(
    samples,
    () => {
      const pageEvents = Array.from({ length: events }, (_, index) => {
        cursor += 1;
        return {
          sequence: String(cursor),
          snapshots: [{ kind: 'task', entity: task(userId, 1_000_000 + index, cursor) }],
        };
      });
      return repository.applyPull({
        events: pageEvents,
        nextCursor: String(cursor),
        watermark: String(cursor),
        hasMore: false,
      });
    },
    port,
  );
  repository.close();
  await port.erase();
  return page;
}

/**
 * The shares of one whole-document write and read: the page's JSON work, the write the desktop
 * refuses once the text has crossed (generation off by one, checked before the store is touched),
 * and the write and read that reach the store.
 */
async function shares(tasks: number, samples: number) {
  const { userId, deviceId } = await account(0);
  const document = workspace(userId, deviceId, tasks);
  const text = JSON.stringify(document);
  const stringify = await samplesOf(samples, () =>
    JSON.stringify({ account: userId, document, expected: document.generation }),
  );
  const parse = await samplesOf(samples, () => JSON.parse(text) as unknown);
  let generation = 0;
  const write = await samplesOf(samples, async () => {
    document.generation = generation + 1;
    await invoke('local_write', { account: userId, document, expected: generation });
    generation += 1;
  });
  const refusedWrite = await samplesOf(samples, async () => {
    document.generation = generation + 1;
    const answer = await invoke('local_write', {
      account: userId,
      document,
      expected: generation + 1,
    }).then(
      () => 'stored',
      (error: unknown) => errorCode(error),
    );
    if (answer !== 'VALIDATION_FAILED') {
      throw new Error(`a document of the wrong generation was answered with ${answer}`);
    }
  });
  const read = await samplesOf(samples, () => invoke('local_read', { account: userId }));
  await invoke('local_erase', { account: userId });
  return { stringify, parse, write, refusedWrite, read, documentLength: text.length };
}

/** Runs every figure once, each on a fresh account, and erases what it wrote. */
export async function storeTiming(options: StoreTimingOptions = {}): Promise<StoreTimingRun> {
  const tasks = options.tasks ?? 10_000;
  const events = options.events ?? 100;
  const samples = options.samples ?? 5;
  const { commit, patch } = await changes(tasks, samples);
  const pull = await firstPull(tasks, events);
  const page = await onePage(tasks, events, samples);
  return {
    commit: commit.times,
    patch: patch.times,
    firstPull: pull[0],
    page: page.times,
    inCommands: {
      commit: commit.inCommands,
      patch: patch.inCommands,
      firstPull: pull[1],
      page: page.inCommands,
    },
    writeStringify: { commit: commit.stringify, page: page.stringify },
    ...(await shares(tasks, samples)),
  };
}
