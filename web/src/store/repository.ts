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
  timestampToMillis,
  type Projection,
} from '../model';
import {
  CheckedRecords,
  fail,
  newDocument,
  rebuild,
  revisionsById,
  sameJsonText,
  type AccountDocumentPort,
  type DeliveryState,
  type LocalAccountDocument,
  type OutboxEntry,
} from './account-document';
import {
  actionRecordOf,
  keptActionsOf,
  keptFor,
  keptResult,
  recordActions,
  type ActionRecord,
} from './action-ledger';
import { forgetFailedDeliveries, readDeliveries, recordDeliveries } from './delivery-ledger';
import { canonicalTask, commandOf, failureRecord, hasRelatedChanges } from './failures';
import type { OperationFailure } from './failures';
import { KeptDocument } from './kept-document';
import {
  applyPage,
  canonicalPositions,
  documentState,
  isQuietAt,
  mergeInto,
  pageOf,
} from './pulled-pages';
import { claimDueReminders, groupClaims, nextClaimAt, type ReminderClaim } from './reminder-claims';
import type { ReminderOccurrence } from './bridge';
import { PromiseChain } from './vault';
import { writeRetrying } from './write-retry';

export { validatePullPage } from './pulled-pages';

export type DeliveryOutcome = 'none' | 'cancelled' | 'submitted' | 'failed';

export type SendSummary = (
  count: number,
  taskIds: string[],
  reminderEntryIds: string[],
  reminderOccurrences: ReminderOccurrence[],
) => Promise<unknown>;

const TASK_COMMANDS = new Set(['task.patch', 'task.complete', 'task.delete']);

export interface RepositoryOptions {
  /**
   * Whether mutations may start from the document this instance last wrote instead of reading
   * it again, and checks may pass over records this instance already checked. On by default;
   * off, every call reads, checks and writes the whole document.
   */
  reuseWritten?: boolean;
}

/** The four figures of `LocalRepository.overview()`, all from one document. */
export interface RepositoryOverview {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  /** The generation of the document they come from. */
  generation: number;
}

/** The pages up to the first that fails its check, and that one's error. */
function checkedPages(pages: readonly unknown[]): {
  valid: PullPage[];
  invalid: { error: unknown } | null;
} {
  const valid: PullPage[] = [];
  for (const page of pages) {
    try {
      valid.push(pageOf(page));
    } catch (error) {
      return { valid, invalid: { error } };
    }
  }
  return { valid, invalid: null };
}

/** Takes in a push receipt: acknowledge's change of the document. */
function takeReceipt(
  document: LocalAccountDocument,
  receipt: PushReceipt,
  checked: CheckedRecords | undefined,
): void {
  const entry = document.queue.find(
    (candidate) => candidate.operation.operationId === receipt.operationId,
  );
  if (!entry) fail('VALIDATION_FAILED');
  mergeInto(document, receipt.snapshots, canonicalPositions(document), checked);
  entry.status = receipt.status === 'accepted' ? 'acknowledged' : 'failed';
  if (receipt.code === undefined) delete entry.code;
  else entry.code = receipt.code;
  rebuild(document);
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

const overviewOf = (document: LocalAccountDocument): RepositoryOverview => ({
  projection: document.projection,
  pending: pendingCountOf(document),
  failures: failuresOf(document),
  deliveryIssues: deliveryIssuesOf(document),
  generation: document.generation,
});

/**
 * The failed entry that recoverTaskConflict may re-queue: a task change refused for a conflict at
 * the head of what is not acknowledged, not itself a re-queued one. Null when there is none.
 */
function conflictAtHead(
  document: LocalAccountDocument,
): { position: number; failed: OutboxEntry } | null {
  const position = document.queue.findIndex((entry) => entry.status !== 'acknowledged');
  const failed = document.queue[position];
  if (
    !failed ||
    failed.status !== 'failed' ||
    failed.code !== 'SYNC_CONFLICT' ||
    failed.automaticRetryOf !== undefined ||
    !TASK_COMMANDS.has(String(commandOf(failed).type))
  ) {
    return null;
  }
  return { position, failed };
}

export class LocalRepository {
  private readonly chain = new PromiseChain();
  private readonly readChain = new PromiseChain();
  private readonly checked: CheckedRecords | undefined;
  private readonly kept: KeptDocument;
  /**
   * The generation at which a pull without events last found the document as it would leave it
   * (its rebuild yields the stored projection and queue): another such pull at the same cursor
   * has nothing to do while the document stays at that generation.
   */
  private settled: number | null = null;
  /**
   * Until when delivery has nothing to claim in the document of `generation`, from `from` on
   * (a clock set back looks again).
   */
  private reminderWake: { generation: number; from: number; until: number } | null = null;
  private keptActionRecord: ActionRecord | null = null;

  constructor(
    private readonly port: AccountDocumentPort,
    readonly userId: string,
    readonly deviceId: string,
    options: RepositoryOptions = {},
  ) {
    this.checked = options.reuseWritten === false ? undefined : new CheckedRecords();
    this.kept = new KeptDocument(port, userId, deviceId, this.checked, this.chain);
  }

  /**
   * How many documents this instance has written so far. A view that read the document when
   * the count was n has seen everything this instance wrote while it stays n; another writer's
   * changes show only through a read.
   */
  get writes(): number {
    return this.kept.writes;
  }

  // ---- reading -------------------------------------------------------------------------

  /** Reads after every mutation queued before the call. */
  private query<T>(pick: (document: LocalAccountDocument) => T): Promise<T> {
    const before = this.chain.idle();
    return this.readChain.run(async () => {
      await before;
      return pick(await this.kept.load());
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

  /**
   * Like query, from the kept copy without reading when it is still the stored document; `pick`
   * must answer nothing that refers into the document.
   */
  private peekOrQuery<T>(pick: (document: LocalAccountDocument) => T): Promise<T> {
    const before = this.chain.idle();
    return this.readChain.run(async () => {
      await before;
      const kept = await this.kept.peek(pick);
      return kept ? kept.value : pick(await this.kept.load());
    });
  }

  /** Where a sync starts, from one read: the first operation to push (if any) and the cursor. */
  syncStart(): Promise<{ next: QueuedOperation | undefined; cursor: string }> {
    return this.peekOrQuery((document) => {
      const next = document.queue.find((entry) => entry.status !== 'acknowledged');
      return {
        next: next?.status === 'pending' ? structuredClone(next.operation) : undefined,
        cursor: document.cursor,
      };
    });
  }

  cursor(): Promise<string> {
    return this.query((document) => document.cursor);
  }

  /**
   * The result of the action carried out under `operationId`, or null when this PC has not
   * carried it out: from the document's receipt, else from the record kept across sign-outs.
   */
  async actionReceipt(operationId: string, payload: string): Promise<unknown> {
    const found = await this.query((document) => {
      const receipt = document.actionReceipts?.[operationId];
      if (!receipt) return null;
      if (receipt.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
      return { result: structuredClone(receipt.result) };
    });
    if (found) return found.result;
    const kept = (await this.keptActions())[operationId];
    if (!kept) return null;
    const action = JSON.parse(payload) as Record<string, unknown>;
    if (!(await keptFor(payload, action, kept))) fail('IDEMPOTENCY_KEY_REUSED');
    return this.query((document) => keptResult(action, kept, document.projection));
  }

  /** The record of the actions carried out before the last sign-outs, read once per instance. */
  private async keptActions(): Promise<ActionRecord> {
    const ledger = this.port.actions;
    if (!ledger) return {};
    this.keptActionRecord ??= actionRecordOf(await ledger.read());
    return this.keptActionRecord;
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
    return this.query(overviewOf);
  }

  /**
   * `overview()`, unless the stored document is still at `generation` once the mutations queued
   * before the call are done: then null, and nothing is read.
   */
  overviewSince(generation: number): Promise<RepositoryOverview | null> {
    const before = this.chain.idle();
    return this.readChain.run(async () => {
      await before;
      if ((await this.kept.storedGeneration()) === generation) return null;
      // After this instance's own write the kept copy is the stored document: copying what the
      // view needs of it spares moving, parsing and comparing the whole document once more.
      const kept = await this.kept.peekAsRead(overviewOf);
      return kept ? kept.value : overviewOf(await this.kept.load());
    });
  }

  // ---- mutating ------------------------------------------------------------------------

  /**
   * One mutation step that always writes, started from the kept copy when there is one (see
   * `KeptDocument.step`).
   */
  private step<T>(
    mutator: (document: LocalAccountDocument) => T,
    unchanged: (result: T) => boolean = () => false,
  ): Promise<T> {
    return this.kept.step(mutator, unchanged);
  }

  /**
   * One mutation step: read, change in memory, write once with compare-and-set. The mutator may
   * edit any record in place, so what it wrote is read and checked afresh next time.
   */
  change<T>(mutator: (document: LocalAccountDocument) => T): Promise<T> {
    return this.chain.run(async () => {
      const document = await this.kept.load(true);
      const result = mutator(document);
      await this.kept.save(document);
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
      takeReceipt(document, valid, this.checked);
      const next = pushableOf(document)[0];
      return next === undefined ? undefined : structuredClone(next);
    });
  }

  /**
   * Whether the operation is the last entry of the queue, known without a read: false when the
   * kept copy is not the stored document. Nothing can be pushed after such an operation.
   */
  endsQueue(operationId: string): Promise<boolean> {
    return this.chain.run(async () => {
      const seen = await this.kept.peek(
        (document) => document.queue.at(-1)?.operation.operationId === operationId,
      );
      return seen?.value === true;
    });
  }

  applyPull(page: unknown): Promise<void> {
    return this.applyPulls([page]);
  }

  /**
   * Applies pulled pages in order with one write, each as applyPull would. When a page fails,
   * the pages before it are written (so the stored cursor still matches what was merged) and its
   * error goes to the caller; when the first one fails, nothing is written.
   *
   * `receipts` are push receipts taken in first, as acknowledge would, in the same write; they
   * are written also when no page is given or a page fails. A receipt that fails writes nothing.
   */
  async applyPulls(pages: readonly unknown[], receipts: readonly unknown[] = []): Promise<void> {
    if (receipts.length > 0) return this.acknowledgeAndApply(receipts, pages);
    const { valid, invalid } = checkedPages(pages);
    const quiet = valid.every((page) => page.events.length === 0);
    if (valid.length > 0 && quiet && (await this.settledAt(valid))) {
      if (invalid !== null) throw invalid.error;
      return;
    }
    if (valid.length > 0) {
      // Pages without events leave the canonical state and the cursor as they were, and their
      // rebuild normally yields the stored projection again: nothing is written then, unless
      // nothing is stored yet (a new account's first pull stores its document).
      let settling: number | null = null;
      const result = await this.step(
        (document) => {
          settling = document.generation;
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
      if (result.same) this.settled = settling;
    }
    if (invalid !== null) throw invalid.error;
  }

  private async acknowledgeAndApply(
    receipts: readonly unknown[],
    pages: readonly unknown[],
  ): Promise<void> {
    const taken = receipts.map((receipt) => PushReceipt.parse(receipt));
    const { valid, invalid } = checkedPages(pages);
    const failed = await this.step((document) => {
      for (const receipt of taken) takeReceipt(document, receipt, this.checked);
      if (valid.length === 0) return null;
      const positions = canonicalPositions(document);
      for (const page of valid) {
        try {
          applyPage(document, page, positions, this.checked);
        } catch (error) {
          return { error };
        }
      }
      return null;
    });
    const refused = failed ?? invalid;
    if (refused !== null) throw refused.error;
  }

  /**
   * Whether pages without events would leave the document exactly as it is: it is still the
   * settled one, and each page stays at its cursor as applyPage requires. Anything else takes
   * the full path, which also reports the pages' faults.
   */
  private settledAt(pages: readonly PullPage[]): Promise<boolean> {
    return this.chain.run(async () => {
      const seen = await this.kept.peek(
        (document) =>
          document.generation === this.settled &&
          pages.every((page) => isQuietAt(document.cursor, page)),
      );
      return seen?.value === true;
    });
  }

  withActionReceipt<T>(
    operationId: string,
    payload: string,
    action: (scratch: LocalRepository) => Promise<T>,
  ): Promise<T> {
    return this.chain.run(async () => {
      let working = await this.kept.load(true);
      const generation = working.generation;
      const existing = working.actionReceipts?.[operationId];
      if (existing) {
        if (existing.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
        this.kept.keep(working);
        return structuredClone(existing.result) as T;
      }
      // Carried out before a sign-out: its receipt went with the erased document.
      const kept = (await this.keptActions())[operationId];
      if (kept) {
        const action = JSON.parse(payload) as Record<string, unknown>;
        if (!(await keptFor(payload, action, kept))) fail('IDEMPOTENCY_KEY_REUSED');
        this.kept.keep(working);
        return keptResult(action, kept, working.projection) as T;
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
      await this.kept.writeOver(working, generation);
      this.kept.keep(working);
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
      // Almost always nothing is refused: that is told from the kept copy without a read.
      const seen = await this.kept.peek((document) => conflictAtHead(document) !== null);
      if (seen?.value === false) return false;
      const { document, result } = await writeRetrying(
        this.kept.retryPorts,
        await this.kept.keptOrLoaded(),
        (current) => this.requeueConflict(current, nextId),
        (requeued) => !requeued,
      );
      this.kept.keep(document);
      return result;
    });
  }

  /** The change of recoverTaskConflict; false when it does not apply (nothing changed then). */
  private requeueConflict(document: LocalAccountDocument, nextId: () => string): boolean {
    const head = conflictAtHead(document);
    if (head === null) return false;
    const { position, failed } = head;
    const command = commandOf(failed);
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
    const ledger = this.port.deliveries;
    const nowMs = timestampToMillis(now);
    return this.chain.run(async () => {
      if (!isCurrent()) return 'cancelled';
      // Until the next firing nothing can be due in the same document, so it is not read.
      const stored = await this.kept.storedGeneration();
      const wake = this.reminderWake;
      if (wake !== null && wake.generation === stored && nowMs >= wake.from && nowMs < wake.until) {
        return 'none';
      }
      const recorded = ledger ? await readDeliveries(ledger) : {};
      const claimed = await writeRetrying(
        this.kept.retryPorts,
        await this.kept.keptOrLoaded(),
        (current) => claimDueReminders(current, now, recorded),
        (claims) => claims.length === 0,
      );
      let document = claimed.document;
      if (claimed.result.length === 0) {
        // Only a document that is the stored one tells when the stored one has something due.
        this.reminderWake =
          document.generation === stored
            ? { generation: stored, from: nowMs, until: nextClaimAt(document, nowMs) }
            : null;
        this.kept.keep(document);
        return 'none';
      }
      const record = (claims: ReminderClaim[], state: DeliveryState) =>
        ledger
          ? // The document holds the same record; erasing it copies the record over again.
            recordDeliveries(
              ledger,
              Object.fromEntries(claims.map((claim) => [claim.identity, state])),
            ).catch(() => undefined)
          : undefined;
      await record(claimed.result, 'claimed');
      // No kept copy while the summaries are on their way (keptOrLoaded took it): the document
      // is still being changed.
      if (this.kept.closed || !isCurrent()) return 'cancelled';
      let failed = false;
      for (const group of groupClaims(claimed.result)) {
        if (this.kept.closed || !isCurrent()) return 'cancelled';
        let state: 'submitted' | 'failed' = 'submitted';
        try {
          await send(group.count, group.taskIds, group.reminderEntryIds, group.reminderOccurrences);
        } catch {
          state = 'failed';
          failed = true;
        }
        // Another writer may have written since the claim; the outcome goes into its document.
        ({ document } = await writeRetrying(this.kept.retryPorts, document, (current) => {
          for (const claim of group.claims) current.deliveries[claim.identity] = state;
        }));
        await record(group.claims, state);
      }
      this.kept.keep(document);
      return failed ? 'failed' : 'submitted';
    });
  }

  async retryFailedReminders(): Promise<void> {
    await this.step((document) => {
      for (const [identity, state] of Object.entries(document.deliveries)) {
        if (state === 'failed') delete document.deliveries[identity];
      }
    });
    const ledger = this.port.deliveries;
    if (ledger) await this.chain.run(() => forgetFailedDeliveries(ledger));
  }

  // ---- end of life ---------------------------------------------------------------------

  close(): void {
    this.kept.close();
  }

  async erase(): Promise<void> {
    this.close();
    await Promise.all([this.chain.idle(), this.readChain.idle()]);
    await this.keepRecords();
    this.kept.forget();
    this.keptActionRecord = null;
    await this.port.erase();
  }

  /**
   * Copies the document's deliveries and action receipts into the records that outlive it (the
   * deliveries in case one of the copies made while delivering was not written). Erasing goes on
   * whatever happens here: the person asked to sign out.
   */
  private async keepRecords(): Promise<void> {
    const { deliveries: deliveryLedger, actions: actionLedger } = this.port;
    if (!deliveryLedger && !actionLedger) return;
    let document: LocalAccountDocument;
    try {
      document = await this.kept.load(false, false);
    } catch {
      return; // An unreadable document has nothing to keep.
    }
    const { deliveries } = document;
    if (deliveryLedger && Object.keys(deliveries).length > 0) {
      await recordDeliveries(deliveryLedger, deliveries).catch(() => undefined);
    }
    if (actionLedger && Object.keys(document.actionReceipts ?? {}).length > 0) {
      await keptActionsOf(document.actionReceipts)
        .then((actions) => recordActions(actionLedger, actions))
        .catch(() => undefined);
    }
  }
}
