// Workspace endpoints of the fake web service (sync, capabilities, account settings, week,
// tokens, actions), checking requests with the interface's own schemas: a violation is a 400.
import { createHash, randomBytes } from 'node:crypto';

import {
  AppearanceChoice,
  CalendarDate,
  PullRequest,
  PushRequest,
  TASK_CONFLICT_POLICY,
  TimezonePending,
  UnifiedAction,
  applyCommand,
  type Command,
  type EntitySnapshot,
  type Projection,
  type PushReceipt,
} from '../../../web/src/model/index.ts';
import { plannedRejection, type PlannedConflict } from './planned-conflicts.ts';
import { answers, route, type Answer, type Check, type Request, type Route } from './router.ts';
import type { Account, ServiceState } from './state.ts';
import { weekPreviews } from './week.ts';

export interface FeedEvent {
  sequence: bigint;
  snapshots: EntitySnapshot[];
}

export interface AccessToken {
  id: string;
  name: string;
  tokenPrefix: string;
  createdAt: string;
  lastUsedAt?: string;
  expiresAt?: string;
}

// Access tokens are kept as digests only, as a real service would; the secret is shown once.
const tokenDigest = (raw: string) => createHash('sha256').update(raw).digest('hex');

/**
 * One account's workspace as a state file keeps it: what devices rely on across a restart (the
 * feed and its head, receipts for resends, settings, access tokens and who wrote what), not
 * what the tests count or plan.
 */
export interface StoredWorkspace {
  userId: string;
  projection: Projection;
  head: string;
  feed: { sequence: string; snapshots: EntitySnapshot[] }[];
  receipts: [string, PushReceipt][];
  writers: [string, { revision: number; deviceId: string }[]][];
  timezone: { timezone: string | null; version: number };
  timezoneOperations: string[];
  appearance: { primaryColor: string; updatedAt: string | null };
  tokens: AccessToken[];
  tokenDigests: [string, string][];
}

/** One account's workspace as the service keeps it. */
export class AccountWorkspace {
  readonly projection: Projection = {
    tasks: [],
    lists: [],
    tags: [],
    reminders: [],
    routines: [],
    notes: [],
    noteGroups: [],
    documents: [],
    documentGroups: [],
  };
  readonly feed: FeedEvent[] = [];
  readonly receipts = new Map<string, PushReceipt>();
  /** How many push requests arrived for each operation id, resends included. */
  readonly pushCounts = new Map<string, number>();
  /** Task id -> the conflict its next pushes meet (a test control). */
  readonly plannedConflicts = new Map<string, PlannedConflict>();
  timezone: { timezone: string | null; version: number } = { timezone: null, version: 0 };
  readonly timezoneOperations = new Set<string>();
  appearance: { primaryColor: string; updatedAt: string | null } = {
    primaryColor: 'indigo',
    updatedAt: null,
  };
  readonly tokens: AccessToken[] = [];
  /** Token id -> the digest of its secret. */
  readonly tokenDigests = new Map<string, string>();
  head = 0n;

  constructor(readonly userId: string) {}

  /** Which device wrote each revision of each entity. */
  readonly writers = new Map<string, { revision: number; deviceId: string }[]>();

  /**
   * Whether a change based on this revision would overwrite someone else's: only revisions
   * written by other devices count, so a device may build on its own changes before their
   * receipts arrive.
   */
  conflicts(id: string, base: number, deviceId: string): boolean {
    return (this.writers.get(id) ?? []).some(
      (write) => write.revision > base && write.deviceId !== deviceId,
    );
  }

  /** Records a change on the feed, as made by the given device. */
  publish(snapshots: EntitySnapshot[], deviceId = 'another-device'): bigint {
    this.head += 1n;
    this.feed.push({ sequence: this.head, snapshots });
    for (const { entity } of snapshots) {
      const writes = this.writers.get(entity.id) ?? [];
      writes.push({ revision: entity.revision, deviceId });
      this.writers.set(entity.id, writes);
    }
    return this.head;
  }

  /** Carries out a command as the service does for a device and puts its result on the feed. */
  apply(command: Command, deviceId: string, now: string): FeedEvent {
    const snapshots = applyCommand(this.projection, command, this.userId, now, 'server');
    return { sequence: this.publish(snapshots, deviceId), snapshots };
  }

  stored(): StoredWorkspace {
    return {
      userId: this.userId,
      projection: this.projection,
      head: String(this.head),
      feed: this.feed.map((event) => ({
        sequence: String(event.sequence),
        snapshots: event.snapshots,
      })),
      receipts: [...this.receipts],
      writers: [...this.writers],
      timezone: this.timezone,
      timezoneOperations: [...this.timezoneOperations],
      appearance: this.appearance,
      tokens: this.tokens,
      tokenDigests: [...this.tokenDigests],
    };
  }

  static restored(stored: StoredWorkspace): AccountWorkspace {
    const workspace = new AccountWorkspace(stored.userId);
    Object.assign(workspace.projection, stored.projection);
    workspace.head = BigInt(stored.head);
    for (const event of stored.feed) {
      workspace.feed.push({ sequence: BigInt(event.sequence), snapshots: event.snapshots });
    }
    for (const [id, receipt] of stored.receipts) workspace.receipts.set(id, receipt);
    for (const [id, writes] of stored.writers) workspace.writers.set(id, writes);
    workspace.timezone = stored.timezone;
    for (const id of stored.timezoneOperations) workspace.timezoneOperations.add(id);
    workspace.appearance = stored.appearance;
    workspace.tokens.push(...stored.tokens);
    for (const [id, digest] of stored.tokenDigests) workspace.tokenDigests.set(id, digest);
    return workspace;
  }
}

export interface WorkspaceOptions {
  /** The task-conflict policy the capabilities answer names; null leaves it out. */
  taskConflictPolicy: string | null;
  /** Answers every sync request with 503 while true, as a service that is down. */
  down: boolean;
  now: () => Date;
}

export class WorkspaceState {
  private readonly workspaces = new Map<string, AccountWorkspace>();
  readonly options: WorkspaceOptions = {
    taskConflictPolicy: TASK_CONFLICT_POLICY,
    down: false,
    now: () => new Date(),
  };

  /** The workspace and record of a live personal access token, or undefined. */
  accessToken(raw: string): { workspace: AccountWorkspace; token: AccessToken } | undefined {
    const digest = tokenDigest(raw);
    const now = this.options.now().getTime();
    for (const workspace of this.workspaces.values()) {
      const token = workspace.tokens.find(
        (entry) => workspace.tokenDigests.get(entry.id) === digest,
      );
      if (!token) continue;
      if (token.expiresAt !== undefined && Date.parse(token.expiresAt) <= now) return undefined;
      return { workspace, token };
    }
    return undefined;
  }

  /** Forgets every account's workspace: its feed, receipts, settings and access tokens. */
  forget(): void {
    this.workspaces.clear();
  }

  /** Every account's workspace that the service holds. */
  all(): AccountWorkspace[] {
    return [...this.workspaces.values()];
  }

  /** Replaces every workspace with the stored ones. */
  restore(stored: readonly StoredWorkspace[]): void {
    this.workspaces.clear();
    for (const each of stored) this.workspaces.set(each.userId, AccountWorkspace.restored(each));
  }

  of(userId: string): AccountWorkspace {
    let workspace = this.workspaces.get(userId);
    if (!workspace) this.workspaces.set(userId, (workspace = new AccountWorkspace(userId)));
    return workspace;
  }
}

export const schemaCheck =
  <T>(schema: { safeParse(value: unknown): { success: boolean; data?: T } }): Check<T> =>
  (value) => {
    const result = schema.safeParse(value);
    return result.success ? { ok: true, value: result.data as T } : { ok: false };
  };

type Handler<B> = (request: Request<B>, account: Account, workspace: AccountWorkspace) => Answer;

/** Checks the session and the account header before the handler runs. */
function signed<B>(state: ServiceState, workspaces: WorkspaceState, handler: Handler<B>) {
  return (request: Request<B>): Answer => {
    if (workspaces.options.down) return answers.error(503, 'SERVICE_UNAVAILABLE');
    const account = state.accountOfToken(request.bearer);
    if (!account) return answers.error(401, 'AUTH_REQUIRED');
    if (request.headers['x-talvor-account'] !== account.id)
      return answers.error(403, 'ACCOUNT_MISMATCH');
    return handler(request, account, workspaces.of(account.id));
  };
}

function push(workspace: AccountWorkspace, request: PushRequest, now: string): PushReceipt[] {
  return request.operations.map((operation) => {
    workspace.pushCounts.set(
      operation.operationId,
      (workspace.pushCounts.get(operation.operationId) ?? 0) + 1,
    );
    const known = workspace.receipts.get(operation.operationId);
    if (known) return known;
    let receipt: PushReceipt;
    const planned = plannedRejection(workspace, operation, now);
    const stale = Object.entries(operation.baseRevisions).filter(([id, revision]) =>
      workspace.conflicts(id, revision, operation.deviceId),
    );
    if (planned) {
      receipt = planned;
    } else if (stale.length > 0) {
      const current = workspace.feed
        .flatMap((event) => event.snapshots)
        .filter((snapshot) => stale.some(([id]) => id === snapshot.entity.id));
      const latest = new Map(current.map((snapshot) => [snapshot.entity.id, snapshot]));
      receipt = {
        operationId: operation.operationId,
        status: 'rejected',
        snapshots: [...latest.values()],
        sequence: String(workspace.head),
        code: 'SYNC_CONFLICT',
      };
    } else {
      try {
        const { sequence, snapshots } = workspace.apply(operation.command, operation.deviceId, now);
        receipt = {
          operationId: operation.operationId,
          status: 'accepted',
          snapshots,
          sequence: String(sequence),
        };
      } catch (error) {
        receipt = {
          operationId: operation.operationId,
          status: 'rejected',
          snapshots: [],
          sequence: String(workspace.head),
          code: (error instanceof Error ? error.message : 'VALIDATION_FAILED').slice(0, 100),
        };
      }
    }
    workspace.receipts.set(operation.operationId, receipt);
    return receipt;
  });
}

function pull(workspace: AccountWorkspace, request: PullRequest): Answer {
  const cursor = BigInt(request.cursor);
  const watermark = request.watermark === undefined ? workspace.head : BigInt(request.watermark);
  if (watermark > workspace.head || cursor > watermark)
    return answers.error(400, 'VALIDATION_FAILED');
  const waiting = workspace.feed.filter(
    (event) => event.sequence > cursor && event.sequence <= watermark,
  );
  const events = waiting.slice(0, request.limit);
  const nextCursor = events.length > 0 ? events[events.length - 1].sequence : cursor;
  return answers.json(200, {
    events: events.map((event) => ({
      sequence: String(event.sequence),
      snapshots: event.snapshots,
    })),
    nextCursor: String(nextCursor),
    watermark: String(watermark),
    hasMore: waiting.length > events.length,
  });
}

interface TokenRequest {
  action: 'create' | 'delete';
  name?: string;
  expiresInDays?: number;
  id?: string;
}

const tokenRequest: Check<TokenRequest> = (value) => {
  const body = value as Partial<TokenRequest> | null;
  if (typeof body !== 'object' || body === null) return { ok: false };
  if (body.action === 'create') {
    const name = typeof body.name === 'string' ? body.name.trim() : '';
    const days = body.expiresInDays;
    if (name === '' || name.length > 100 || (days !== undefined && ![7, 30, 90].includes(days))) {
      return { ok: false };
    }
    return { ok: true, value: { action: 'create', name, expiresInDays: days } };
  }
  if (body.action === 'delete' && typeof body.id === 'string')
    return { ok: true, value: { action: 'delete', id: body.id } };
  return { ok: false };
};

const TOKEN_LIMIT = 3;

export function workspaceRoutes(state: ServiceState, workspaces: WorkspaceState): Route<unknown>[] {
  const nowText = () => workspaces.options.now().toISOString();
  return [
    route<PushRequest>({
      method: 'POST',
      path: '/api/sync/push',
      body: schemaCheck(PushRequest),
      handle: signed(state, workspaces, ({ body }, _account, workspace) =>
        answers.json(200, { results: push(workspace, body, nowText()) }),
      ),
    }),
    route<PullRequest>({
      method: 'POST',
      path: '/api/sync/pull',
      body: schemaCheck(PullRequest),
      handle: signed(state, workspaces, ({ body }, _account, workspace) => pull(workspace, body)),
    }),
    route({
      method: 'GET',
      path: '/api/sync/capabilities',
      handle: signed(state, workspaces, () =>
        answers.json(
          200,
          workspaces.options.taskConflictPolicy === null
            ? {}
            : { taskConflictPolicy: workspaces.options.taskConflictPolicy },
        ),
      ),
    }),
    route({
      method: 'GET',
      path: '/api/account/settings',
      handle: signed(state, workspaces, (_request, _account, workspace) =>
        answers.json(200, workspace.timezone),
      ),
    }),
    route({
      method: 'POST',
      path: '/api/account/settings',
      body: schemaCheck(TimezonePending),
      handle: signed<TimezonePending>(state, workspaces, ({ body }, _account, workspace) => {
        // A resend of a change already applied answers the record it produced.
        if (workspace.timezoneOperations.has(body.operationId))
          return answers.json(200, workspace.timezone);
        if (body.version !== workspace.timezone.version) {
          return answers.json(409, { code: 'SETTINGS_CONFLICT', current: workspace.timezone });
        }
        workspace.timezoneOperations.add(body.operationId);
        workspace.timezone = { timezone: body.timezone, version: body.version + 1 };
        return answers.json(200, workspace.timezone);
      }),
    }),
    route({
      method: 'GET',
      path: '/api/account/appearance',
      handle: signed(state, workspaces, (_request, _account, workspace) =>
        answers.json(200, { ...workspace.appearance, version: 1 }),
      ),
    }),
    route({
      method: 'POST',
      path: '/api/account/appearance',
      body: schemaCheck(AppearanceChoice),
      handle: signed<{ primaryColor: string }>(
        state,
        workspaces,
        ({ body }, _account, workspace) => {
          workspace.appearance = { primaryColor: body.primaryColor, updatedAt: nowText() };
          return answers.json(200, { ...workspace.appearance, version: 1 });
        },
      ),
    }),
    route({
      method: 'GET',
      path: '/api/workspace/week',
      handle: signed(state, workspaces, ({ query }, _account, workspace) => {
        const start = CalendarDate.safeParse(query.get('start'));
        if (!start.success) return answers.error(400, 'VALIDATION_FAILED');
        const timezone = workspace.timezone.timezone ?? 'UTC';
        return answers.json(200, {
          start: start.data,
          timezone,
          previews: weekPreviews(workspace.projection, start.data, timezone),
        });
      }),
    }),
    route({
      method: 'GET',
      path: '/api/account/tokens',
      handle: signed(state, workspaces, (_request, _account, workspace) =>
        answers.json(200, { tokens: workspace.tokens }),
      ),
    }),
    route<TokenRequest>({
      method: 'POST',
      path: '/api/account/tokens',
      body: tokenRequest,
      handle: signed<TokenRequest>(state, workspaces, ({ body }, _account, workspace) => {
        if (body.action === 'delete') {
          const index = workspace.tokens.findIndex((token) => token.id === body.id);
          if (index < 0) return answers.error(404, 'TOKEN_NOT_FOUND');
          workspace.tokenDigests.delete(workspace.tokens[index].id);
          workspace.tokens.splice(index, 1);
          return answers.json(200, { success: true });
        }
        if (workspace.tokens.length >= TOKEN_LIMIT)
          return answers.json(400, {
            code: 'TOKEN_LIMIT',
            message: 'You can have at most 3 API keys. Revoke one to create a new key.',
          });
        const rawToken = `tvr_${randomBytes(24).toString('base64url')}`;
        const created = workspaces.options.now();
        const record: AccessToken = {
          id: crypto.randomUUID(),
          name: body.name!,
          tokenPrefix: rawToken.slice(0, 8),
          createdAt: created.toISOString(),
        };
        if (body.expiresInDays) {
          record.expiresAt = new Date(
            created.getTime() + body.expiresInDays * 86_400_000,
          ).toISOString();
        }
        workspace.tokens.push(record);
        workspace.tokenDigests.set(record.id, tokenDigest(rawToken));
        return answers.json(200, { ...record, rawToken });
      }),
    }),
    // Actions that the desktop does not run itself reach the service; it answers them without
    // changing the workspace, which only sync changes here.
    route({
      method: 'POST',
      path: '/api/v1/actions',
      body: schemaCheck(UnifiedAction),
      handle: signed<object>(state, workspaces, ({ body }) =>
        answers.json(200, { ...(body as object), success: true, saved: false }),
      ),
    }),
  ];
}
