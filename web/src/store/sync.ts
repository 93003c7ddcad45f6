// Sync with the web service: the engine (push one operation per request, pull pages), its
// transport, the capabilities check, and the schedule with its back-off and triggers.

import { z } from 'zod';
import {
  PULL_LIMIT,
  type PullPage,
  PushReceipt,
  SYNC_PROTOCOL_VERSION,
  compareSequences,
  taskConflictRecoveryEnabled,
  type QueuedOperation,
} from '../model';
import { errorCode } from './bridge';
import { validatePullPage, type LocalRepository } from './repository';

export const PUSH_ROUND_LIMIT = 1000;
export const PULL_PAGE_LIMIT = 1000;
/** Pulled pages taken in with one document write during a long pull. */
export const PULL_PAGES_PER_WRITE = 10;
export const SYNC_TIMEOUT_MS = 20_000;
export const CAPABILITIES_TIMEOUT_MS = 2_000;
export const CAPABILITIES_MAX_AGE_MS = 60_000;
export const SYNC_INTERVAL_MS = 10_000;

export const STATUS_WAITING = 'Waiting to sync.';
export const STATUS_UP_TO_DATE = 'Sync up to date.';
export const STATUS_SIGN_IN = 'Sign in again to sync. Your tasks are saved on this PC.';
export const STATUS_INVALID = "We couldn't sync yet. Your changes are saved on this PC.";
export const STATUS_OFFLINE =
  "Couldn't connect. Your changes are saved on this PC and will sync when available.";
// The service answered but this PC could not store the result: blaming the connection would
// send the user looking in the wrong place.
export const STATUS_STORAGE =
  "Couldn't save synced changes on this PC; its disk may be full. What you saved is kept, and syncing resumes once there is space.";
// The service answered and turned the request down (a pull from a position it does not know, as
// after it lost or reset the account's history): retrying the connection will not help, and
// nothing here is lost, so the user is told both.
export const STATUS_REFUSED =
  'The Talvor service refused to sync this workspace. Everything you saved is kept on this PC.';
// The session is kept in the system keyring (the Secret Service): when that cannot be read the
// network is not at fault, and the user can do something about it.
export const STATUS_VAULT =
  "Couldn't read your sign-in from the system keyring. Unlock the keyring to sync; your changes are saved on this PC.";

/**
 * The status as the window shows it. The schedule's status tells how the last pass ended, and a
 * change made since (or one the service has not taken yet, as during a pass that hangs) is not
 * synced whatever that pass said: while changes wait, the window says so instead. A change the
 * service rejected waits for the user's review, not for a sync, and holds back everything behind
 * it, so it is named first.
 */
export function shownSyncStatus(status: string, pending: number, failures = 0): string {
  if (status !== STATUS_UP_TO_DATE && status !== STATUS_WAITING) return status;
  if (failures > 0) {
    return failures === 1
      ? '1 change needs your review before it can sync. It is saved on this PC.'
      : `${failures} changes need your review before they can sync. They are saved on this PC.`;
  }
  if (pending <= 0) return status;
  return pending === 1
    ? '1 change waiting to sync. It is saved on this PC.'
    : `${pending} changes waiting to sync. They are saved on this PC.`;
}

const fail = (code: string): never => {
  throw new Error(code);
};

/** One call to the web service's sync and account endpoints, answering the parsed JSON. */
export type SyncTransport = (
  path: string,
  body?: unknown,
  method?: string,
  timeoutMs?: number,
) => Promise<unknown>;

export interface SyncEngineTransport {
  push(body: unknown): Promise<unknown>;
  pull(body: unknown): Promise<unknown>;
}

export interface SyncRecovery {
  nextId: () => string;
  supported: () => Promise<boolean>;
}

/** Builds the engine's push and pull over a transport. */
export function engineTransport(transport: SyncTransport): SyncEngineTransport {
  return {
    async push(body) {
      let answer: unknown;
      try {
        answer = await transport('push', body);
      } catch (error) {
        if (!(error instanceof ChangeRefused)) throw error;
        // The change is refused as a rejected receipt refuses it; the sequence is not read.
        const operations = (body as { operations?: { operationId?: unknown }[] } | null)
          ?.operations;
        return {
          operationId: operations?.[0]?.operationId,
          status: 'rejected',
          snapshots: [],
          sequence: '0',
          code: error.code,
        };
      }
      const results = (answer as { results?: unknown } | null)?.results;
      return Array.isArray(results) ? results[0] : undefined;
    },
    pull: (body) => transport('pull', body),
  };
}

export class SyncEngine {
  active = false;

  constructor(
    readonly repository: LocalRepository,
    readonly transport: SyncEngineTransport,
    readonly recovery: SyncRecovery | null = null,
  ) {}

  async run(): Promise<void> {
    if (this.active) return;
    this.active = true;
    try {
      await this.pushAndPull();
      if (this.recovery) {
        const supported = await this.recovery.supported().catch(() => false);
        if (supported && (await this.repository.recoverTaskConflict(this.recovery.nextId))) {
          await this.pushAndPull();
        }
      }
    } finally {
      this.active = false;
    }
  }

  /**
   * One push and pull from a single read of the document: acknowledgements never move the
   * cursor, and each one answers the next operation to push from the document it wrote.
   */
  private async pushAndPull(): Promise<void> {
    const start = await this.repository.syncStart();
    const last = await this.push(start, true);
    await this.pull(start.cursor, last ? [last] : []);
  }

  /** Pushes the pending operations one at a time, from `from.next` when the caller read it. */
  async pushPending(from?: { next: QueuedOperation | undefined }): Promise<void> {
    await this.push(from, false);
  }

  /**
   * pushPending; with `hold`, the receipt of an operation that ends the queue is answered
   * instead of taken in, for the pull to write with its first pages. Nothing could be pushed
   * after it, and should the program end before that write, the operation is pushed again
   * under its own id and the service answers it as before.
   */
  private async push(
    from: { next: QueuedOperation | undefined } | undefined,
    hold: boolean,
  ): Promise<PushReceipt | null> {
    let next = from ? from.next : (await this.repository.pendingOperations())[0];
    for (let round = 0; round < PUSH_ROUND_LIMIT; round += 1) {
      if (!next) return null;
      const receipt = PushReceipt.parse(
        await this.transport.push({ protocolVersion: SYNC_PROTOCOL_VERSION, operations: [next] }),
      );
      if (receipt.operationId !== next.operationId) fail('VALIDATION_FAILED');
      if (hold && (await this.repository.endsQueue(receipt.operationId))) return receipt;
      next = await this.repository.acknowledge(receipt);
      if (receipt.status === 'rejected') return null;
    }
    if (next) fail('SYNC_OPERATION_LIMIT');
    return null;
  }

  /**
   * Pulls the change feed. Pages are written in groups of up to PULL_PAGES_PER_WRITE, each
   * group with one write whose cursor is that of its last page; before any failure, the pages
   * already taken in are written, as if each had been written on arrival. `receipts` (push
   * receipts not yet taken in) go with the first write, or alone when no page comes.
   */
  async pull(from?: string, receipts: readonly PushReceipt[] = []): Promise<void> {
    let cursor = from ?? (await this.repository.cursor());
    let watermark: string | undefined;
    const waiting: PullPage[] = [];
    const held = [...receipts];
    const flush = async () => {
      if (waiting.length > 0 || held.length > 0) {
        await this.repository.applyPulls(waiting.splice(0), held.splice(0));
      }
    };
    try {
      for (let page = 0; page < PULL_PAGE_LIMIT; page += 1) {
        const request: Record<string, unknown> = {
          protocolVersion: SYNC_PROTOCOL_VERSION,
          cursor,
        };
        if (watermark !== undefined) request.watermark = watermark;
        request.limit = PULL_LIMIT;
        const answer = validatePullPage(await this.transport.pull(request));
        if (
          (watermark !== undefined && answer.watermark !== watermark) ||
          (answer.hasMore && compareSequences(answer.nextCursor, cursor) <= 0)
        ) {
          fail('VALIDATION_FAILED');
        }
        waiting.push(answer);
        if (!answer.hasMore) return;
        if (waiting.length >= PULL_PAGES_PER_WRITE) await flush();
        cursor = answer.nextCursor;
        watermark = answer.watermark;
      }
      fail('SYNC_PAGE_LIMIT');
    } finally {
      await flush();
    }
  }
}

// ---- transport ---------------------------------------------------------------------------

export interface TransportSession {
  userId: string;
  /** True once the session is closing or closed. */
  isClosing(): boolean;
  /** Whether this account is still the signed-in one. */
  isCurrent(): boolean | Promise<boolean>;
  token(): Promise<string>;
  fetch(path: string, init: RequestInit): Promise<Response>;
  /** Stores a control record of the account (the service's current timezone on a 409). */
  storeControl(key: string, value: unknown): Promise<unknown>;
  onReachable(): void;
  timeoutSignal?: (ms: number) => AbortSignal;
}

/**
 * Statuses by which the service turns down a pull: the position this PC syncs from, the only
 * thing a pull asks about, is one it does not hold (as after it lost or reset the account's
 * history), so it refuses the workspace as a whole and asking again gets the same answer. A
 * proxy's refusal (403, 407), a missing address (404), time-outs and rate limits say nothing of
 * the workspace and pass with time.
 */
const WORKSPACE_REFUSALS: ReadonlySet<number> = new Set([400, 409, 410, 422]);

/**
 * Statuses by which the service turns down the one change a push carries: that change fails on
 * its own, as a rejected receipt would, and the workspace syncs on without it.
 */
const CHANGE_REFUSALS: ReadonlySet<number> = new Set([400, 409, 413, 422]);

/** A code the service gave for turning a change down: upper-case words, as codes are written. */
const REFUSAL_CODE = /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/;

/** The push of one change that the service turned down ("SYNC_CHANGE_REFUSED"). */
export class ChangeRefused extends Error {
  constructor(readonly code: string) {
    super('SYNC_CHANGE_REFUSED');
  }
}

async function refusalCode(response: Response): Promise<string> {
  const answer: unknown = await response.json().catch(() => null);
  const code = (answer as { code?: unknown } | null)?.code;
  return typeof code === 'string' && code.length <= 100 && REFUSAL_CODE.test(code)
    ? code
    : 'SYNC_CHANGE_REFUSED';
}

export function createSyncTransport(session: TransportSession): SyncTransport {
  const checkCurrent = async () => {
    if (session.isClosing() || !(await session.isCurrent())) fail('AUTH_REQUIRED');
  };
  return async (path, body, method = 'POST', timeoutMs = SYNC_TIMEOUT_MS) => {
    if (session.isClosing()) fail('AUTH_REQUIRED');
    const token = await session.token();
    await checkCurrent();
    const address =
      path.startsWith('account/') || path.startsWith('workspace/')
        ? `/api/${path}`
        : `/api/sync/${path}`;
    const signal = session.timeoutSignal
      ? session.timeoutSignal(timeoutMs)
      : AbortSignal.timeout(timeoutMs);
    const response = await session.fetch(address, {
      method,
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${token}`,
        'X-Talvor-Account': session.userId,
      },
      body: method === 'GET' ? undefined : JSON.stringify(body ?? null),
      signal,
    });
    await checkCurrent();
    if (response.status === 409 && path === 'account/settings') {
      const answer: unknown = await response.json().catch(() => null);
      const current = (answer as { current?: unknown } | null)?.current;
      await session.storeControl(`timezone:${session.userId}:remote`, current ?? null);
      fail('SETTINGS_CONFLICT');
    }
    if (response.status === 401) fail('AUTH_REQUIRED');
    if (path === 'pull' && WORKSPACE_REFUSALS.has(response.status)) fail('SYNC_REFUSED');
    if (path === 'push' && CHANGE_REFUSALS.has(response.status)) {
      const code = await refusalCode(response);
      await checkCurrent();
      throw new ChangeRefused(code);
    }
    if (response.status < 200 || response.status > 299) fail('SYNC_UNAVAILABLE');
    const parsed: unknown = await response.json();
    await checkCurrent();
    session.onReachable();
    return parsed;
  };
}

/** Whether the service allows automatic recovery of task conflicts, asked at most once a minute. */
export class CapabilitiesCache {
  private cached: { supported: boolean; checkedAt: number } | null = null;

  constructor(
    private readonly transport: SyncTransport,
    private readonly now: () => number,
    private readonly isCurrent: () => boolean,
  ) {}

  async supported(): Promise<boolean> {
    const now = this.now();
    if (this.cached === null || now - this.cached.checkedAt > CAPABILITIES_MAX_AGE_MS) {
      let supported = false;
      try {
        const answer = await this.transport(
          'capabilities',
          undefined,
          'GET',
          CAPABILITIES_TIMEOUT_MS,
        );
        supported = taskConflictRecoveryEnabled(answer);
      } catch {
        supported = false;
      }
      this.cached = { supported, checkedAt: now };
    }
    if (!this.isCurrent()) fail('AUTH_REQUIRED');
    return this.cached.supported;
  }
}

// ---- schedule ----------------------------------------------------------------------------

type Step = () => Promise<boolean>;

/**
 * Never runs two sync passes at once: requests during a pass make at most one more pass. A
 * forced request that arrives during a pass is kept even when that pass fails, because the
 * user asked for it and would otherwise wait for the back-off.
 */
export class CoalescingRunner {
  private queued = false;
  private forced: Step | null = null;
  private running: Promise<void> | null = null;

  request(step: Step, forced = false): Promise<void> {
    this.queued = true;
    if (forced) this.forced = step;
    if (!this.running) {
      this.running = this.loop(step).finally(() => {
        this.running = null;
      });
    }
    return this.running;
  }

  private async loop(step: Step): Promise<void> {
    for (;;) {
      const next = this.forced ?? step;
      this.forced = null;
      this.queued = false;
      const succeeded = await next();
      if (this.forced) continue;
      if (!succeeded || !this.queued) return;
    }
  }
}

/** The control record that keeps an account's refusal on this PC until a sync succeeds. */
export const refusalKey = (userId: string) => `sync-refused:${userId}`;

export interface SyncScheduleDeps {
  engine: () => SyncEngine | null;
  isClosing: () => boolean;
  isOnline: () => boolean;
  now: () => number;
  random: () => number;
  timezone?: { synchronize(): Promise<unknown> } | null;
  appearance?: { synchronize(force?: boolean): Promise<unknown> } | null;
  refreshProfile?: () => void;
  refreshView?: () => void;
  /**
   * Keeps a refusal, or its end, on this PC: a new start must warn of it before it can ask the
   * service again, and offline it cannot ask at all.
   */
  storeRefusal?: (refused: boolean) => Promise<unknown>;
}

/** The delay before the next unforced sync after n failures in a row, r in [0, 1). */
export function backoffDelay(failures: number, r: number): number {
  return Math.min(300_000, 1000 * 2 ** Math.min(failures, 8)) * (0.8 + 0.4 * r);
}

export class SyncSchedule {
  failures = 0;
  nextAt = 0;
  status = STATUS_WAITING;
  remoteReady = false;
  /** The service refused the stored session: only signing in again lets the queue go out. */
  signInRequired = false;
  /**
   * The service refused to sync this workspace and no pass has succeeded since: this PC may hold
   * its only copy, whatever failed after (a lost connection says nothing about what the service
   * holds).
   */
  refused = false;
  /** What the stored record says as far as this schedule knows: a failed write is tried again. */
  private refusalStored = false;
  readonly runner = new CoalescingRunner();

  constructor(private readonly deps: SyncScheduleDeps) {}

  /**
   * Takes up a refusal stored by an earlier start: until a pass ends otherwise, it is what the
   * window knows of the service, and this PC may still hold the only copy.
   */
  restoreRefusal(): void {
    this.refused = true;
    this.refusalStored = true;
    this.status = STATUS_REFUSED;
  }

  private async storeRefusal(refused: boolean): Promise<void> {
    if (!this.deps.storeRefusal || this.refusalStored === refused) return;
    try {
      await this.deps.storeRefusal(refused);
      this.refusalStored = refused;
    } catch {
      // Tried again at the end of the next pass; this start knows it meanwhile.
    }
  }

  /**
   * Marks the service reachable; the transport calls it after every answered call, and signing in
   * again to the open account does. Either way the service takes this PC's session now, whatever
   * the next pass meets.
   */
  reachable(): void {
    this.remoteReady = true;
    this.signInRequired = false;
  }

  request(forced = false): Promise<void> {
    if (!this.deps.isClosing() && this.deps.isOnline() && this.deps.appearance) {
      this.deps.appearance.synchronize().then(
        () => this.deps.refreshView?.(),
        () => undefined,
      );
    }
    return this.runner.request(() => this.step(forced), forced);
  }

  private async step(forced: boolean): Promise<boolean> {
    try {
      const engine = this.deps.engine();
      if (!engine || this.deps.isClosing() || !this.deps.isOnline()) return false;
      if (!forced && this.deps.now() < this.nextAt) return false;
      try {
        await this.deps.timezone?.synchronize();
        await engine.run();
        this.deps.refreshProfile?.();
        this.status = STATUS_UP_TO_DATE;
        this.signInRequired = false;
        this.refused = false;
        this.failures = 0;
        this.nextAt = 0;
        await this.storeRefusal(false);
        return true;
      } catch (error) {
        this.failures += 1;
        this.nextAt = this.deps.now() + backoffDelay(this.failures, this.deps.random());
        if (errorCode(error) === 'AUTH_REQUIRED') {
          this.status = STATUS_SIGN_IN;
          this.remoteReady = false;
          this.signInRequired = true;
        } else if (error instanceof z.ZodError) {
          this.status = STATUS_INVALID;
        } else if (errorCode(error) === 'STORAGE_UNAVAILABLE') {
          this.status = STATUS_STORAGE;
        } else if (errorCode(error) === 'VAULT_UNAVAILABLE') {
          this.status = STATUS_VAULT;
        } else if (errorCode(error) === 'SYNC_REFUSED') {
          this.status = STATUS_REFUSED;
          this.refused = true;
        } else if (this.refused) {
          // A pass that did not reach the service leaves its refusal standing: the window would
          // not promise that the workspace syncs once the connection is back.
          this.status = STATUS_REFUSED;
        } else {
          this.status = STATUS_OFFLINE;
        }
        if (this.refused) await this.storeRefusal(true);
        return false;
      }
    } finally {
      this.deps.refreshView?.();
    }
  }
}

export interface SyncTriggerTarget {
  window: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document: Pick<Document, 'addEventListener' | 'removeEventListener'>;
  setInterval: (handler: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

/**
 * The background triggers of an open session: every 10 seconds and on online, focus and
 * visibility changes. Answers the function that removes them.
 */
export function installSyncTriggers(target: SyncTriggerTarget, onTick: () => void): () => void {
  const handle = target.setInterval(onTick, SYNC_INTERVAL_MS);
  target.window.addEventListener('online', onTick);
  target.window.addEventListener('focus', onTick);
  target.document.addEventListener('visibilitychange', onTick);
  return () => {
    target.clearInterval(handle);
    target.window.removeEventListener('online', onTick);
    target.window.removeEventListener('focus', onTick);
    target.document.removeEventListener('visibilitychange', onTick);
  };
}
