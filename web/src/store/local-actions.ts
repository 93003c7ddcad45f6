// The local action executor: assistant and API actions turned into commands on the local
// document, exactly once per operation id, with derived ids and a 24-hour duplicate guard.

import { UnifiedAction, canonicalJson, millisToTimestamp } from '../model';
import { control } from './bridge';
import { desktopDocumentPort } from './account-document';
import { findContent, findTasksOrRoutines } from './local-action-find';
import { changeItem } from './local-action-items';
import { reminderAction } from './local-action-reminders';
import { fail, type ExecutorContext, type Loose } from './local-action-support';
import { LocalRepository } from './repository';

export { deriveReminderId } from './local-action-support';
export { normalizedTitle } from './local-action-items';

export interface ActionAccount {
  userId: string;
  deviceId: string;
  [member: string]: unknown;
}

export interface LocalActionDeps {
  repository?: (account: ActionAccount) => LocalRepository;
  readControl?: (key: string) => Promise<unknown>;
  now?: () => number;
  systemZone?: () => string;
}

const ZONE_FILTERS = [
  'date_from',
  'date_to',
  'created_from',
  'created_to',
  'updated_from',
  'updated_to',
];

// ---- the executor ----------------------------------------------------------------------------

async function runExecutor(action: UnifiedAction, context: ExecutorContext): Promise<Loose> {
  if (action.type === 'reminder') return reminderAction(action, context);
  if (action.type === 'list') fail('UNSUPPORTED_ACTION');
  const data = (action.data ?? {}) as Loose;
  const filters = (action.filters ?? {}) as Loose;
  const zoned =
    (action.action === 'add' && action.type === 'routine') ||
    typeof data.due_date === 'string' ||
    ZONE_FILTERS.some((member) => filters[member] !== undefined);
  const zone = zoned ? context.timezone : 'UTC';
  if (action.action === 'find') {
    const projection = await context.snapshot();
    return action.type === 'note' || action.type === 'document'
      ? findContent(action, projection, zone)
      : findTasksOrRoutines(action, structuredClone(projection), zone);
  }
  return changeItem(action, context, zone);
}

function systemZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

async function accountZone(deps: Required<LocalActionDeps>, userId: string): Promise<string> {
  for (const key of [`timezone-pending:${userId}`, `timezone:${userId}`]) {
    const record = await deps.readControl(key);
    const zone = (record as { timezone?: unknown } | null)?.timezone;
    if (typeof zone === 'string' && zone !== '') return zone;
  }
  return deps.systemZone();
}

function withDefaults(deps: LocalActionDeps): Required<LocalActionDeps> {
  return {
    repository:
      deps.repository ??
      ((account) =>
        new LocalRepository(desktopDocumentPort(account.userId), account.userId, account.deviceId)),
    readControl: deps.readControl ?? control.get,
    now: deps.now ?? Date.now,
    systemZone: deps.systemZone ?? systemZone,
  };
}

async function checkSession(deps: Required<LocalActionDeps>, userId: string): Promise<void> {
  const account = await deps.readControl('account');
  const pending = await deps.readControl('logout-pending');
  if ((account as { userId?: unknown } | null)?.userId !== userId || pending !== null) {
    fail('AUTH_REQUIRED');
  }
}

/** Carries out one assistant or API action on the account's local document. */
export async function executeLocalAction(
  account: ActionAccount,
  action: unknown,
  options: LocalActionDeps = {},
): Promise<Loose> {
  const deps = withDefaults(options);
  const repository = deps.repository(account);
  await checkSession(deps, account.userId);
  const valid = UnifiedAction.parse(action);
  const now = deps.now();
  const timezone = await accountZone(deps, account.userId);
  const contextOf = (target: LocalRepository): ExecutorContext => ({
    userId: account.userId,
    now,
    timezone,
    snapshot: () => target.snapshot(),
    async commit(command, operationId, baseRevisions) {
      await checkSession(deps, account.userId);
      await target.commit(
        { command, operationId, baseRevisions, deviceId: account.deviceId },
        millisToTimestamp(deps.now()),
      );
    },
  });
  if (valid.action === 'find') return runExecutor(valid, contextOf(repository));
  if (!valid.operationId) fail('OPERATION_ID_REQUIRED');
  return repository.withActionReceipt(valid.operationId!, canonicalJson(valid), (scratch) =>
    runExecutor(valid, contextOf(scratch)),
  );
}

const DUPLICATE = /^(TASK|ROUTINE)_DUPLICATE_24H:([0-9a-f-]{36}):/;

/** The existing item behind a 24-hour duplicate failure, or null for any other failure. */
export async function duplicateLookup(
  account: ActionAccount,
  error: unknown,
  options: LocalActionDeps = {},
): Promise<Loose | null> {
  const message = error instanceof Error ? error.message : '';
  const found = DUPLICATE.exec(message);
  if (!found) return null;
  const type = found[1] === 'TASK' ? 'task' : 'routine';
  // Routines have no status, and their find refuses the filter.
  const filters = type === 'task' ? { id: found[2], status: 'all' } : { id: found[2] };
  const result = await executeLocalAction(account, { action: 'find', type, filters }, options);
  return { ...result, resultMode: 'duplicate' };
}
