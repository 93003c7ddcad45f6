// LocalRepository: the one class that reads and writes an account's local document, every
// write a compare-and-set on its generation, mutations of one instance run one at a time.

import {
  applyCommand,
  commandSchemaVersion,
  Operation,
  PullPage,
  PushReceipt,
  QueuedOperation,
  TaskEntity,
  TaskPatch,
  Timestamp,
  compareSequences,
  mergeSnapshot,
  type EntitySnapshot,
  type Projection,
} from '../model';
import {
  CheckedRecords,
  DOCUMENT_VERSION,
  fail,
  migrateDocument,
  newDocument,
  rebuild,
  revisionsById,
  sameJsonText,
  validateDocument,
  type AccountDocumentPort,
  type LocalAccountDocument,
  type OutboxEntry,
} from './account-document';
import { canonicalTask, commandOf, failureRecord, hasRelatedChanges } from './failures';
import type { OperationFailure } from './failures';
import { claimDueReminders, groupClaims } from './reminder-claims';
import type { ReminderOccurrence } from './bridge';
import { PromiseChain } from './vault';
import { lostRace, writeRetrying, type RetryPorts } from './write-retry';

export type DeliveryOutcome = 'none' | 'cancelled' | 'submitted' | 'failed';

export type SendSummary = (
  count: number,
  taskIds: string[],
  reminderEntryIds: string[],
  reminderOccurrences: ReminderOccurrence[],
) => Promise<unknown>;

const TASK_COMMANDS = new Set(['task.patch', 'task.complete', 'task.delete']);

const validatedPages = new WeakSet<object>();

/** Validates a pulled page; applyPull takes the page it answers without validating it again. */
export function validatePullPage(page: unknown): PullPage {
  const valid = PullPage.parse(page);
  validatedPages.add(valid);
  return valid;
}

export interface RepositoryOptions {
  /**
   * Whether mutations may start from the document this instance last wrote instead of reading
   * it again, and checks may pass over records this instance already checked. On by default;
   * off, every call reads, checks and writes the whole document.
   */
  reuseWritten?: boolean;
}

/** The position of every canonical snapshot by entity id. */
function canonicalPositions(document: LocalAccountDocument): Map<string, number> {
  const positions = new Map<string, number>();
  document.canonical.forEach((snapshot, position) => positions.set(snapshot.entity.id, position));
  return positions;
}

/**
 * Merges snapshots that the wire schemas already validated into the canonical state; the
 * positions follow the snapshots appended. A snapshot kept as it came is a validated record, so
 * it counts as checked.
 */
function mergeInto(
  document: LocalAccountDocument,
  snapshots: readonly EntitySnapshot[],
  positions: Map<string, number>,
  checked: CheckedRecords | undefined,
): void {
  for (const incoming of snapshots) {
    if (incoming.entity.userId !== document.userId) fail('ACCOUNT_MISMATCH');
    const position = positions.get(incoming.entity.id);
    if (position === undefined) {
      positions.set(incoming.entity.id, document.canonical.length);
      document.canonical.push(incoming);
    } else {
      document.canonical[position] = mergeSnapshot(document.canonical[position], incoming);
    }
    checked?.markSnapshot(incoming);
  }
}

/** Applies one validated page; a page that fails a check changes nothing. */
function applyPage(
  document: LocalAccountDocument,
  page: PullPage,
  positions: Map<string, number>,
  checked: CheckedRecords | undefined,
): void {
  let position = document.cursor;
  for (const event of page.events) {
    if (compareSequences(event.sequence, position) <= 0) fail('VALIDATION_FAILED');
    position = event.sequence;
  }
  if (
    compareSequences(page.nextCursor, position) !== 0 ||
    compareSequences(position, page.watermark) > 0
  ) {
    fail('VALIDATION_FAILED');
  }
  // Checked before anything is merged, so that a foreign snapshot leaves the page unapplied.
  for (const event of page.events) {
    for (const snapshot of event.snapshots) {
      if (snapshot.entity.userId !== document.userId) fail('ACCOUNT_MISMATCH');
    }
  }
  for (const event of page.events) mergeInto(document, event.snapshots, positions, checked);
  rebuild(document);
  document.cursor = page.nextCursor;
}

/** What a pull can change besides the canonical state: the projection, the queue, the cursor. */
const documentState = (document: LocalAccountDocument) => ({
  projection: document.projection,
  queue: document.queue.map((entry) => [entry.status, entry.code]),
  cursor: document.cursor,
});

const pageOf = (page: unknown): PullPage =>
  typeof page === 'object' && page !== null && validatedPages.has(page)
    ? (page as PullPage)
    : PullPage.parse(page);

/** The four figures of `LocalRepository.overview()`, all from one document. */
export interface RepositoryOverview {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
}

/** The operations that may be pushed: the pending ones before the first failed one. */
const pushableOf = (document: LocalAccountDocument): QueuedOperation[] => {
  const pushable: QueuedOperation[] = [];
  for (const entry of document.queue) {
    if (entry.status === 'failed') break;
    if (entry.status === 'pending') pushable.push(entry.operation);
  }
  return pushable;
};

const pendingCountOf = (document: LocalAccountDocument): number =>
  document.queue.filter((entry) => entry.status !== 'acknowledged').length;

const failuresOf = (document: LocalAccountDocument): OperationFailure[] =>
  document.queue
    .filter((entry) => entry.status === 'failed')
    .map((entry) => failureRecord(document, entry));

const deliveryIssuesOf = (document: LocalAccountDocument): number =>
  Object.values(document.deliveries).filter((state) => state !== 'submitted').length;

export class LocalRepository {
  private readonly chain = new PromiseChain();
  private readonly readChain = new PromiseChain();
  private closed = false;
  /**
   * The document as this instance last wrote it, while no mutation is working on it. It saves
   * the next mutation the transfer, parse and check; the compare-and-set of every write still
   * finds out when another writer has moved the stored document on.
   */
  private written: LocalAccountDocument | null = null;
  private readonly checked: CheckedRecords | undefined;
  private writeCount = 0;
  private readonly retryPorts: RetryPorts = {
    write: (document) => this.save(document),
    read: () => this.load(true),
  };

  constructor(
    private readonly port: AccountDocumentPort,
    readonly userId: string,
    readonly deviceId: string,
    options: RepositoryOptions = {},
  ) {
    this.checked = options.reuseWritten === false ? undefined : new CheckedRecords();
  }

  /**
   * How many documents this instance has written so far. A view that read the document when
   * the count was n has seen everything this instance wrote while it stays n; another writer's
   * changes show only through a read.
   */
  get writes(): number {
    return this.writeCount;
  }

  // ---- reading -------------------------------------------------------------------------

  /**
   * Reads, upgrades and checks the stored document; a new one when nothing is stored. When the
   * stored document is the one this instance wrote, a mutation gets that very object back
   * (`own`), so what was checked of it stays checked.
   */
  private async load(own = false, checkClosed = true): Promise<LocalAccountDocument> {
    if (checkClosed && this.closed) fail('ACCOUNT_CLOSED');
    const stored = await this.port.read();
    if (checkClosed && this.closed) fail('ACCOUNT_CLOSED');
    if (stored === null || stored === undefined) {
      if (own) this.written = null;
      return newDocument(this.userId, this.deviceId);
    }
    if (typeof stored !== 'object' || Array.isArray(stored)) fail('SCHEMA_UNSUPPORTED');
    const document = stored as LocalAccountDocument;
    this.checkOwner(document);
    const migrated = migrateDocument(document as unknown as Record<string, unknown>);
    if (document.version !== DOCUMENT_VERSION) fail('SCHEMA_UNSUPPORTED');
    this.checkOwner(document);
    const written = this.written;
    if (!migrated && written !== null && sameJsonText(document, written)) {
      // The same text as written: its check fails exactly where this one would.
      validateDocument(written, this.userId, this.checked);
      if (!own) return document;
      this.written = null;
      return written;
    }
    // Read while kept or not, a stored document unlike the kept one means another writer moved it
    // on: the kept copy is stale.
    if (own || written !== null) this.written = null;
    validateDocument(document, this.userId, this.checked);
    if (migrated) await this.save(document);
    return document;
  }

  /** Writes the next generation of a document with compare-and-set. */
  private async save(document: LocalAccountDocument): Promise<void> {
    const generation = document.generation;
    document.generation = generation + 1;
    await this.port.write(document, generation);
    this.writeCount += 1;
  }

  /** Remembers a document that was just written, for the next mutation of this instance. */
  private keep(document: LocalAccountDocument): void {
    if (this.checked && !this.closed) this.written = document;
  }

  /**
   * One mutation step that always writes: the mutator on the document, then one write. It starts
   * from the document this instance wrote last, when there is one. Whenever that start could
   * make a difference (the mutator or the write failed), the stored document is read and the
   * step ends as it would have without the kept copy; the mutator must therefore change nothing
   * but the document and may run twice.
   */
  private step<T>(
    mutator: (document: LocalAccountDocument) => T,
    unchanged: (result: T) => boolean = () => false,
  ): Promise<T> {
    return this.chain.run(async () => {
      if (this.closed) fail('ACCOUNT_CLOSED');
      const kept = this.written;
      this.written = null;
      if (kept !== null) {
        const base = kept.generation;
        let result: T;
        try {
          validateDocument(kept, this.userId, this.checked);
          result = mutator(kept);
        } catch {
          return this.stepOn(await this.load(true, false), mutator, unchanged);
        }
        if (unchanged(result)) {
          this.keep(kept);
          return result;
        }
        try {
          await this.save(kept);
        } catch (error) {
          // What the plain path would have done depends on whether the stored document had
          // moved on: unchanged, it would have failed alike; moved on, it would have run the
          // mutator on the stored document, and written it unless the failure was the lost race.
          const stored = await this.load(true, false);
          if (stored.generation === base) throw error;
          if (lostRace(error)) return this.stepOn(stored, mutator, unchanged);
          mutator(stored);
          throw error;
        }
        this.keep(kept);
        return result;
      }
      return this.stepOn(await this.load(true), mutator, unchanged);
    });
  }

  /**
   * The document this instance wrote last when there is one (as a step starts), else the stored
   * one. Whatever is written from it still goes through the compare-and-set.
   */
  private async keptOrLoaded(): Promise<LocalAccountDocument> {
    if (this.closed) fail('ACCOUNT_CLOSED');
    const kept = this.written;
    this.written = null;
    if (kept !== null) {
      try {
        validateDocument(kept, this.userId, this.checked);
        return kept;
      } catch {
        // Read afresh below.
      }
    }
    return this.load(true);
  }

  private async stepOn<T>(
    document: LocalAccountDocument,
    mutator: (document: LocalAccountDocument) => T,
    unchanged: (result: T) => boolean = () => false,
  ): Promise<T> {
    const result = mutator(document);
    if (!unchanged(result)) await this.save(document);
    this.keep(document);
    return result;
  }

  private checkOwner(document: LocalAccountDocument): void {
    if (document.userId !== this.userId || document.deviceId !== this.deviceId) {
      fail('ACCOUNT_MISMATCH');
    }
  }

  /** Reads after every mutation queued before the call. */
  private query<T>(pick: (document: LocalAccountDocument) => T): Promise<T> {
    const before = this.chain.idle();
    return this.readChain.run(async () => {
      await before;
      return pick(await this.load());
    });
  }

  read(): Promise<LocalAccountDocument> {
    return this.query((document) => document);
  }

  snapshot(): Promise<Projection> {
    return this.query((document) => document.projection);
  }

  pendingCount(): Promise<number> {
    return this.query(pendingCountOf);
  }

  pendingOperations(): Promise<QueuedOperation[]> {
    return this.query(pushableOf);
  }

  /** Where a sync starts, from one read: the first operation to push (if any) and the cursor. */
  syncStart(): Promise<{ next: QueuedOperation | undefined; cursor: string }> {
    return this.query((document) => ({
      next: pushableOf(document)[0],
      cursor: document.cursor,
    }));
  }

  cursor(): Promise<string> {
    return this.query((document) => document.cursor);
  }

  actionReceipt(operationId: string, payload: string): Promise<unknown> {
    return this.query((document) => {
      const receipt = document.actionReceipts?.[operationId];
      if (!receipt) return null;
      if (receipt.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
      return structuredClone(receipt.result);
    });
  }

  failures(): Promise<OperationFailure[]> {
    return this.query(failuresOf);
  }

  deliveryIssues(): Promise<number> {
    return this.query(deliveryIssuesOf);
  }

  /**
   * What a view of the workspace shows, from one read: `snapshot()`, `pendingCount()`,
   * `failures()` and `deliveryIssues()` of the same document. Each read moves the whole document
   * across, so a view that needs all four asks once.
   */
  overview(): Promise<RepositoryOverview> {
    return this.query((document) => ({
      projection: document.projection,
      pending: pendingCountOf(document),
      failures: failuresOf(document),
      deliveryIssues: deliveryIssuesOf(document),
    }));
  }

  // ---- mutating ------------------------------------------------------------------------

  /**
   * One mutation step: read, change in memory, write once with compare-and-set. The mutator may
   * edit any record in place, so what it wrote is read and checked afresh next time.
   */
  change<T>(mutator: (document: LocalAccountDocument) => T): Promise<T> {
    return this.chain.run(async () => {
      const document = await this.load(true);
      const result = mutator(document);
      await this.save(document);
      return result;
    });
  }

  commit(operation: unknown, at: string): Promise<void> {
    return this.commitMany([operation], at);
  }

  async commitMany(operations: readonly unknown[], at: string): Promise<void> {
    const valid = operations.map((operation) => Operation.parse(operation));
    Timestamp.parse(at);
    if (valid.some((operation) => operation.deviceId !== this.deviceId)) fail('ACCOUNT_MISMATCH');
    await this.step((document) => {
      // Only the batch's own ids are looked up: the queue keeps every operation ever made.
      const wanted = new Set(valid.map((operation) => operation.operationId));
      const queued = new Map<string, OutboxEntry>();
      for (const entry of document.queue) {
        if (wanted.has(entry.operation.operationId)) queued.set(entry.operation.operationId, entry);
      }
      for (const operation of valid) {
        const existing = queued.get(operation.operationId);
        if (existing) {
          if (JSON.stringify(existing.operation.command) !== JSON.stringify(operation.command)) {
            fail('VALIDATION_FAILED');
          }
          if (existing.status === 'failed') fail(existing.code ?? 'SYNC_CONFLICT');
          continue;
        }
        const bases = Object.entries(operation.baseRevisions);
        if (bases.length > 0) {
          const revisions = revisionsById(document.projection);
          for (const [id, revision] of bases) {
            if ((revisions.get(id) ?? 0) !== revision) fail('SYNC_CONFLICT');
          }
        }
        const written = applyCommand(
          document.projection,
          operation.command,
          this.userId,
          at,
          'local',
        );
        // A local command leaves revisions alone and creates at 0, so each written snapshot
        // still carries the revision the entity had before the command.
        const baseRevisions: Record<string, number> = {};
        for (const snapshot of written) {
          if (!Object.hasOwn(baseRevisions, snapshot.entity.id)) {
            baseRevisions[snapshot.entity.id] = snapshot.entity.revision;
          }
        }
        document.sequence += 1;
        const entry: OutboxEntry = {
          operation: {
            ...operation,
            baseRevisions,
            schemaVersion: commandSchemaVersion(operation.command),
            localSeq: document.sequence,
          },
          at,
          status: 'pending',
        };
        document.queue.push(entry);
        queued.set(operation.operationId, entry);
      }
    });
  }

  /**
   * Takes in a push receipt; answers the next operation to push, from the document as written
   * (undefined when none may go).
   */
  acknowledge(receipt: unknown): Promise<QueuedOperation | undefined> {
    const valid = PushReceipt.parse(receipt);
    return this.step((document) => {
      const entry = document.queue.find(
        (candidate) => candidate.operation.operationId === valid.operationId,
      );
      if (!entry) fail('VALIDATION_FAILED');
      mergeInto(document, valid.snapshots, canonicalPositions(document), this.checked);
      entry.status = valid.status === 'accepted' ? 'acknowledged' : 'failed';
      if (valid.code === undefined) delete entry.code;
      else entry.code = valid.code;
      rebuild(document);
      const next = pushableOf(document)[0];
      return next === undefined ? undefined : structuredClone(next);
    });
  }

  applyPull(page: unknown): Promise<void> {
    return this.applyPulls([page]);
  }

  /**
   * Applies pulled pages in order with one write, each as applyPull would. When a page fails,
   * the pages before it are written (so the stored cursor still matches what was merged) and its
   * error goes to the caller; when the first one fails, nothing is written.
   */
  async applyPulls(pages: readonly unknown[]): Promise<void> {
    const valid: PullPage[] = [];
    let invalid: { error: unknown } | null = null;
    for (const page of pages) {
      try {
        valid.push(pageOf(page));
      } catch (error) {
        invalid = { error };
        break;
      }
    }
    if (valid.length > 0) {
      // Pages without events leave the canonical state and the cursor as they were, and their
      // rebuild normally yields the stored projection again: nothing is written then, unless
      // nothing is stored yet (a new account's first pull stores its document).
      const quiet = valid.every((page) => page.events.length === 0);
      const result = await this.step(
        (document) => {
          const before = quiet && document.generation > 0 ? documentState(document) : null;
          const positions = canonicalPositions(document);
          for (const [index, page] of valid.entries()) {
            try {
              applyPage(document, page, positions, this.checked);
            } catch (error) {
              if (index === 0) throw error;
              return { refused: { error }, same: false };
            }
          }
          return {
            refused: null,
            same: before !== null && sameJsonText(before, documentState(document)),
          };
        },
        ({ same }) => same,
      );
      if (result.refused !== null) throw result.refused.error;
    }
    if (invalid !== null) throw invalid.error;
  }

  withActionReceipt<T>(
    operationId: string,
    payload: string,
    action: (scratch: LocalRepository) => Promise<T>,
  ): Promise<T> {
    return this.chain.run(async () => {
      let working = await this.load(true);
      const generation = working.generation;
      const existing = working.actionReceipts?.[operationId];
      if (existing) {
        if (existing.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
        this.keep(working);
        return structuredClone(existing.result) as T;
      }
      const scratch = new LocalRepository(
        {
          read: async () => structuredClone(working),
          write: async (document) => {
            working = structuredClone(document);
          },
          erase: async () => fail('UNSUPPORTED_ACTION'),
        },
        this.userId,
        this.deviceId,
        { reuseWritten: this.checked !== undefined },
      );
      const result = await action(scratch);
      working.actionReceipts = {
        ...(working.actionReceipts ?? {}),
        [operationId]: { payload, result: structuredClone(result) },
      };
      working.generation = generation + 1;
      await this.port.write(working, generation);
      this.writeCount += 1;
      this.keep(working);
      return result;
    });
  }

  // ---- tasks and failures --------------------------------------------------------------

  async createWithOutbox(task: unknown, operation: unknown): Promise<void> {
    const valid = TaskEntity.parse(task);
    if (valid.userId !== this.userId) fail('ACCOUNT_MISMATCH');
    await this.commit(operation, valid.createdAt);
  }

  async patchWithOutbox(
    taskId: string,
    patch: TaskPatch,
    operation: Operation,
    at: string,
  ): Promise<TaskEntity> {
    const command = operation.command as { type: string; taskId?: string; patch?: unknown };
    if (
      command.type !== 'task.patch' ||
      command.taskId !== taskId ||
      JSON.stringify(command.patch) !== JSON.stringify(patch)
    ) {
      fail('VALIDATION_FAILED');
    }
    await this.commit(operation, at);
    const task = (await this.snapshot()).tasks.find((candidate) => candidate.id === taskId);
    if (!task) fail('ENTITY_NOT_FOUND');
    return task;
  }

  retryOperation(
    operationId: string,
    newOperationId: string,
    at: string,
    reviewVersion?: string,
  ): Promise<void> {
    Timestamp.parse(at);
    return this.step((document) => {
      const entry = document.queue.find((item) => item.operation.operationId === operationId);
      if (!entry || entry.status !== 'failed' || entry.code !== 'SYNC_CONFLICT') {
        fail('RETRY_NOT_SUPPORTED');
      }
      if (
        reviewVersion !== undefined &&
        reviewVersion !== failureRecord(document, entry).reviewVersion
      ) {
        fail('SYNC_REVIEW_CHANGED');
      }
      if (document.queue.some((item) => item.operation.operationId === newOperationId)) {
        fail('VALIDATION_FAILED');
      }
      const command = commandOf(entry);
      if (command.type !== 'task.patch' && command.type !== 'task.complete') {
        fail('RETRY_NOT_SUPPORTED');
      }
      const liveCanonical = (id: unknown) => {
        const task = typeof id === 'string' ? canonicalTask(document, id) : null;
        if (!task || task.deletedAt !== null) fail('ENTITY_DELETED');
        return task;
      };
      liveCanonical(command.taskId);
      if (hasRelatedChanges(document, entry)) fail('RETRY_DEPENDENT_CHANGES');
      const targets =
        command.type === 'task.complete' ? (command.confirmedIds as string[]) : [command.taskId];
      const baseRevisions: Record<string, number> = {};
      for (const id of targets) baseRevisions[id as string] = liveCanonical(id).revision;
      const operation = QueuedOperation.parse({
        ...entry.operation,
        operationId: newOperationId,
        localSeq: document.sequence + 1,
        baseRevisions,
      });
      entry.status = 'acknowledged';
      document.sequence += 1;
      const retried: OutboxEntry = { operation, at, status: 'pending' };
      document.queue.push(retried);
      rebuild(document);
      if (retried.status === 'failed') fail(retried.code ?? 'RETRY_NOT_SUPPORTED');
    });
  }

  cancelOperation(operationId: string, reviewVersion?: string): Promise<void> {
    return this.step((document) => {
      const entry = document.queue.find(
        (item) => item.operation.operationId === operationId && item.status === 'failed',
      );
      if (entry) {
        if (
          reviewVersion !== undefined &&
          reviewVersion !== failureRecord(document, entry).reviewVersion
        ) {
          fail('SYNC_REVIEW_CHANGED');
        }
        entry.status = 'acknowledged';
      }
      rebuild(document);
    });
  }

  /** Re-queues the oldest failed task change once, rebased on the synced revisions. */
  recoverTaskConflict(nextId: () => string): Promise<boolean> {
    return this.chain.run(async () => {
      const { document, result } = await writeRetrying(
        this.retryPorts,
        await this.keptOrLoaded(),
        (current) => this.requeueConflict(current, nextId),
        (requeued) => !requeued,
      );
      this.keep(document);
      return result;
    });
  }

  /** The change of recoverTaskConflict; false when it does not apply (nothing changed then). */
  private requeueConflict(document: LocalAccountDocument, nextId: () => string): boolean {
    const position = document.queue.findIndex((entry) => entry.status !== 'acknowledged');
    const failed = document.queue[position];
    if (
      !failed ||
      failed.status !== 'failed' ||
      failed.code !== 'SYNC_CONFLICT' ||
      failed.automaticRetryOf !== undefined
    ) {
      return false;
    }
    const command = commandOf(failed);
    if (!TASK_COMMANDS.has(String(command.type))) return false;
    const canonicalRevisions = new Map(
      document.canonical.map((snapshot) => [snapshot.entity.id, snapshot.entity.revision]),
    );
    for (const [id, revision] of Object.entries(failed.operation.baseRevisions)) {
      if (revision > (canonicalRevisions.get(id) ?? 0)) return false;
    }
    const synced = newDocument(this.userId, this.deviceId);
    synced.canonical = structuredClone(document.canonical);
    rebuild(synced);
    let written;
    try {
      written = applyCommand(synced.projection, command, this.userId, failed.at);
    } catch {
      return false;
    }
    const operationId = nextId();
    if (document.queue.some((entry) => entry.operation.operationId === operationId)) {
      fail('VALIDATION_FAILED');
    }
    const baseRevisions: Record<string, number> = {};
    for (const snapshot of written) {
      baseRevisions[snapshot.entity.id] = canonicalRevisions.get(snapshot.entity.id) ?? 0;
    }
    const operation = QueuedOperation.parse({
      ...failed.operation,
      operationId,
      localSeq: document.sequence + 1,
      baseRevisions,
    });
    failed.status = 'acknowledged';
    document.queue.splice(position + 1, 0, {
      operation,
      at: failed.at,
      status: 'pending',
      automaticRetryOf: failed.operation.operationId,
    });
    document.sequence += 1;
    rebuild(document);
    return true;
  }

  // ---- reminders -----------------------------------------------------------------------

  deliverReminders(
    now: string,
    send: SendSummary,
    isCurrent: () => boolean = () => true,
  ): Promise<DeliveryOutcome> {
    Timestamp.parse(now);
    return this.chain.run(async () => {
      if (!isCurrent()) return 'cancelled';
      const claimed = await writeRetrying(
        this.retryPorts,
        await this.keptOrLoaded(),
        (current) => claimDueReminders(current, now),
        (claims) => claims.length === 0,
      );
      let document = claimed.document;
      if (claimed.result.length === 0) {
        this.keep(document);
        return 'none';
      }
      // No kept copy while the summaries are on their way (keptOrLoaded took it): the document
      // is still being changed.
      if (this.closed || !isCurrent()) return 'cancelled';
      let failed = false;
      for (const group of groupClaims(claimed.result)) {
        if (this.closed || !isCurrent()) return 'cancelled';
        let state: 'submitted' | 'failed' = 'submitted';
        try {
          await send(group.count, group.taskIds, group.reminderEntryIds, group.reminderOccurrences);
        } catch {
          state = 'failed';
          failed = true;
        }
        // Another writer may have written since the claim; the outcome goes into its document.
        ({ document } = await writeRetrying(this.retryPorts, document, (current) => {
          for (const claim of group.claims) current.deliveries[claim.identity] = state;
        }));
      }
      this.keep(document);
      return failed ? 'failed' : 'submitted';
    });
  }

  retryFailedReminders(): Promise<void> {
    return this.step((document) => {
      for (const [identity, state] of Object.entries(document.deliveries)) {
        if (state === 'failed') delete document.deliveries[identity];
      }
    });
  }

  // ---- end of life ---------------------------------------------------------------------

  close(): void {
    this.closed = true;
    this.written = null;
  }

  async erase(): Promise<void> {
    this.close();
    await Promise.all([this.chain.idle(), this.readChain.idle()]);
    this.written = null;
    await this.port.erase();
  }
}
