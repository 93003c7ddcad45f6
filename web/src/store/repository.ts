// LocalRepository: the one class that reads and writes an account's local document, every write a
// compare-and-set on its generation, one mutation at a time; each job's work is a module beside it.

import {
  Operation,
  Timestamp,
  TaskEntity,
  TaskPatch,
  type Projection,
  type QueuedOperation,
} from '../model';
import {
  CheckedRecords,
  fail,
  type AccountDocumentPort,
  type LocalAccountDocument,
} from './account-document';
import { ActionReceipts } from './action-receipts';
import { keptActionsOf, recordActions } from './action-ledger';
import { recordDeliveries } from './delivery-ledger';
import { cancelFailed, conflictAtHead, requeueConflict, retryFailed } from './conflict-recovery';
import type { OperationFailure } from './failures';
import { KeptDocument } from './kept-document';
import { queueOperations } from './queue-operations';
import { ReminderDelivery, type DeliveryOutcome, type SendSummary } from './reminder-delivery';
import {
  deliveryIssuesOf,
  failuresOf,
  overviewOf,
  pendingCountOf,
  pushableOf,
  type RepositoryOverview,
} from './repository-overview';
import { SyncWrites } from './sync-writes';
import { PromiseChain } from './vault';
import { writeRetrying } from './write-retry';

export { validatePullPage } from './pulled-pages';
export type { DeliveryOutcome, SendSummary } from './reminder-delivery';
export type { RepositoryOverview } from './repository-overview';

export interface RepositoryOptions {
  /**
   * Whether mutations may start from the document this instance last wrote instead of reading
   * it again, and checks may pass over records this instance already checked. On by default;
   * off, every call reads, checks and writes the whole document.
   */
  reuseWritten?: boolean;
}

export class LocalRepository {
  private readonly chain = new PromiseChain();
  private readonly readChain = new PromiseChain();
  private readonly checked: CheckedRecords | undefined;
  private readonly kept: KeptDocument;
  private readonly sync: SyncWrites;
  private readonly reminders: ReminderDelivery;
  private readonly receipts: ActionReceipts;

  constructor(
    private readonly port: AccountDocumentPort,
    readonly userId: string,
    readonly deviceId: string,
    options: RepositoryOptions = {},
  ) {
    this.checked = options.reuseWritten === false ? undefined : new CheckedRecords();
    this.kept = new KeptDocument(port, userId, deviceId, this.checked, this.chain);
    this.sync = new SyncWrites(this.kept, this.chain, this.checked);
    this.reminders = new ReminderDelivery(this.kept, this.chain, port.deliveries);
    this.receipts = new ActionReceipts(
      this.kept,
      this.chain,
      port.actions,
      (pick) => this.query(pick),
      (scratchPort) =>
        new LocalRepository(scratchPort, this.userId, this.deviceId, {
          reuseWritten: this.checked !== undefined,
        }),
    );
  }

  /**
   * How many documents this instance has written so far. A view that read the document when
   * the count was n has seen everything this instance wrote while it stays n; another writer's
   * changes show only through a read.
   */
  get writes(): number {
    return this.kept.writes;
  }

  // ---- reading (figures: repository-overview.ts) ---------------------------------------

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
  actionReceipt(operationId: string, payload: string): Promise<unknown> {
    return this.receipts.receipt(operationId, payload);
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

  // ---- mutating (queue-operations.ts, sync-writes.ts, action-receipts.ts) --------------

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
    await this.step((document) => queueOperations(document, valid, this.userId, at));
  }

  /**
   * Takes in a push receipt; answers the next operation to push, from the document as written
   * (undefined when none may go).
   */
  acknowledge(receipt: unknown): Promise<QueuedOperation | undefined> {
    return this.sync.acknowledge(receipt);
  }

  /**
   * Whether the operation is the last entry of the queue, known without a read: false when the
   * kept copy is not the stored document. Nothing can be pushed after such an operation.
   */
  endsQueue(operationId: string): Promise<boolean> {
    return this.sync.endsQueue(operationId);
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
  applyPulls(pages: readonly unknown[], receipts: readonly unknown[] = []): Promise<void> {
    return this.sync.applyPulls(pages, receipts);
  }

  withActionReceipt<T>(
    operationId: string,
    payload: string,
    action: (scratch: LocalRepository) => Promise<T>,
  ): Promise<T> {
    return this.receipts.run(operationId, payload, action);
  }

  // ---- tasks and failures (conflict-recovery.ts) ---------------------------------------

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
    return this.step((document) =>
      retryFailed(document, operationId, newOperationId, at, reviewVersion),
    );
  }

  cancelOperation(operationId: string, reviewVersion?: string): Promise<void> {
    return this.step((document) => cancelFailed(document, operationId, reviewVersion));
  }

  /** Re-queues the oldest failed task change once, rebased on the synced revisions. */
  recoverTaskConflict(nextId: () => string): Promise<boolean> {
    return this.chain.run(async () => {
      // Almost always nothing is refused: that is told from the kept copy without a read.
      const seen = await this.kept.peek((document) => conflictAtHead(document) !== null);
      if (seen?.value === false) return false;
      // A write that lost to another writer stored nothing, and the change tried again on the
      // stored document is the same recovery: it keeps the id it was first given, as any retried
      // change keeps its operation id.
      let made: string | undefined;
      const sameId = () => (made ??= nextId());
      const { document, result } = await writeRetrying(
        this.kept.retryPorts,
        await this.kept.keptOrLoaded(),
        (current) => requeueConflict(current, this.userId, this.deviceId, sameId),
        (requeued) => !requeued,
      );
      this.kept.keep(document);
      return result;
    });
  }

  // ---- reminders (reminder-delivery.ts) ------------------------------------------------

  deliverReminders(
    now: string,
    send: SendSummary,
    isCurrent: () => boolean = () => true,
  ): Promise<DeliveryOutcome> {
    return this.reminders.deliver(now, send, isCurrent);
  }

  retryFailedReminders(): Promise<void> {
    return this.reminders.retryFailed();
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
    this.receipts.forget();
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
