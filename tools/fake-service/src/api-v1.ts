// The public API's task and routine endpoints, answered for a session or a personal access token
// ("tvr_..."); what they create goes on the account's sync feed, so devices pull it as any change.
import {
  Command,
  Id,
  Priority,
  canonicalJson,
  localDate,
  routineRecurrenceFromActionData,
  type EntitySnapshot,
} from '../../../web/src/model/index.ts';
import { uuidV7 } from './content-files.ts';
import { answers, route, type Answer, type Request, type Route } from './router.ts';
import type { Account, ServiceState } from './state.ts';
import type { AccountWorkspace, WorkspaceState } from './workspace.ts';

// The writer recorded on the feed for changes made through the API rather than by a device.
const API_DEVICE = 'public-api';

type Loose = Record<string, unknown>;
type Handler = (request: Request<unknown>, account: Account, workspace: AccountWorkspace) => Answer;

/** An operation id's first answer, and the body it answered, so that a retry gets the same. */
export interface Replay {
  body: string;
  answer: Answer;
}
const replays = new WeakMap<AccountWorkspace, Map<string, Replay>>();

/** The answers each account's retries get, for a state file: [account id, [[operation id, replay]]]. */
export function storedReplays(workspaces: WorkspaceState): [string, [string, Replay][]][] {
  return workspaces.all().flatMap((workspace) => {
    const known = replays.get(workspace);
    return known ? [[workspace.userId, [...known]] as [string, [string, Replay][]]] : [];
  });
}

export function restoreReplays(
  workspaces: WorkspaceState,
  stored: readonly [string, readonly [string, Replay][]][],
): void {
  for (const [userId, entries] of stored) replays.set(workspaces.of(userId), new Map(entries));
}

function authorised(state: ServiceState, workspaces: WorkspaceState, handler: Handler) {
  return (request: Request<unknown>): Answer => {
    if (workspaces.options.down) return answers.error(503, 'SERVICE_UNAVAILABLE');
    const bearer = request.bearer;
    const claimed = request.headers['x-talvor-account'];
    if (bearer?.startsWith('tvr_')) {
      const found = workspaces.accessToken(bearer);
      const account = found && state.accounts.get(found.workspace.userId);
      if (!found || !account) return answers.error(401, 'AUTH_REQUIRED');
      // Scripts send no account header; a device that does must name the token's account.
      if (claimed !== undefined && claimed !== account.id)
        return answers.error(403, 'ACCOUNT_MISMATCH');
      found.token.lastUsedAt = workspaces.options.now().toISOString();
      return handler(request, account, found.workspace);
    }
    const account = state.accountOfToken(bearer);
    if (!account) return answers.error(401, 'AUTH_REQUIRED');
    if (claimed !== account.id) return answers.error(403, 'ACCOUNT_MISMATCH');
    return handler(request, account, workspaces.of(account.id));
  };
}

const isObject = (value: unknown): value is Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Members outside `allowed`, or a member of the wrong kind, make the body invalid. */
function fields(value: unknown, allowed: readonly string[]): Loose | null {
  if (!isObject(value)) return null;
  if (Object.keys(value).some((key) => !allowed.includes(key))) return null;
  if (value.operationId !== undefined && !Id.safeParse(value.operationId).success) return null;
  if (value.priority !== undefined && !Priority.safeParse(value.priority).success) return null;
  if (value.description !== undefined && typeof value.description !== 'string') return null;
  if (value.starred !== undefined && typeof value.starred !== 'boolean') return null;
  return value;
}

/** Applies the commands in order; a command the workspace refuses leaves it unchanged. */
function applyAll(workspace: AccountWorkspace, commands: unknown[], now: string): EntitySnapshot[] {
  const parsed = commands.map((command) => Command.safeParse(command));
  if (parsed.some((result) => !result.success)) throw new Error('VALIDATION_FAILED');
  const published: EntitySnapshot[] = [];
  for (const result of parsed) {
    published.push(...workspace.apply(result.data!, API_DEVICE, now).snapshots);
  }
  return published;
}

function create(
  workspace: AccountWorkspace,
  body: Loose,
  build: () => unknown[],
  now: string,
  kind: 'task' | 'routine',
  id: string,
): Answer {
  const operationId = body.operationId as string | undefined;
  const known = operationId ? replays.get(workspace)?.get(operationId) : undefined;
  if (known) {
    return known.body === canonicalJson(body)
      ? known.answer
      : answers.error(409, 'OPERATION_ID_REUSED');
  }
  let answer: Answer;
  try {
    applyAll(workspace, build(), now);
    const entity = workspace.projection[kind === 'task' ? 'tasks' : 'routines'].find(
      (entry) => entry.id === id,
    );
    answer = answers.json(201, { success: true, data: entity });
  } catch (error) {
    const code = error instanceof Error ? error.message : 'VALIDATION_FAILED';
    return answers.error(400, code.startsWith('INVALID') ? code : 'VALIDATION_FAILED');
  }
  if (operationId) {
    const known = replays.get(workspace) ?? new Map<string, Replay>();
    known.set(operationId, { body: canonicalJson(body), answer });
    replays.set(workspace, known);
  }
  return answer;
}

export function apiV1Routes(state: ServiceState, workspaces: WorkspaceState): Route<unknown>[] {
  const nowText = () => workspaces.options.now().toISOString();
  const live = <T extends { deletedAt?: string | null }>(items: readonly T[]) =>
    items.filter((item) => !item.deletedAt);
  return [
    route({
      method: 'GET',
      path: '/api/v1/tasks',
      handle: authorised(state, workspaces, (_request, _account, workspace) =>
        answers.json(200, { success: true, data: live(workspace.projection.tasks) }),
      ),
    }),
    route({
      method: 'POST',
      path: '/api/v1/tasks',
      body: (value) => ({ ok: true, value }),
      handle: authorised(state, workspaces, ({ body }, _account, workspace) => {
        const task = fields(body, ['title', 'description', 'priority', 'starred', 'operationId']);
        if (!task || typeof task.title !== 'string') return answers.error(400, 'VALIDATION_FAILED');
        const id = uuidV7(workspaces.options.now().getTime());
        const patch: Loose = {};
        if (task.priority !== undefined && task.priority !== 'none') patch.priority = task.priority;
        if (task.starred === true) patch.starred = true;
        const build = () => [
          {
            type: 'task.create',
            task: {
              id,
              title: task.title,
              description: task.description ?? '',
              due: null,
              scheduled: null,
            },
          },
          ...(Object.keys(patch).length > 0 ? [{ type: 'task.patch', taskId: id, patch }] : []),
        ];
        return create(workspace, task, build, nowText(), 'task', id);
      }),
    }),
    route({
      method: 'GET',
      path: '/api/v1/routines',
      handle: authorised(state, workspaces, (_request, _account, workspace) =>
        answers.json(200, { success: true, data: live(workspace.projection.routines) }),
      ),
    }),
    route({
      method: 'POST',
      path: '/api/v1/routines',
      body: (value) => ({ ok: true, value }),
      handle: authorised(state, workspaces, ({ body }, _account, workspace) => {
        const routine = fields(body, [
          'title',
          'description',
          'priority',
          'starred',
          'operationId',
          'cron',
          'frequency',
        ]);
        if (!routine || typeof routine.title !== 'string' || typeof routine.cron !== 'string')
          return answers.error(400, 'VALIDATION_FAILED');
        const id = uuidV7(workspaces.options.now().getTime());
        const build = () => {
          const recurrence = routineRecurrenceFromActionData({
            cron: routine.cron as string,
            ...(routine.frequency === undefined ? {} : { frequency: routine.frequency }),
          } as Parameters<typeof routineRecurrenceFromActionData>[0]);
          const zone = workspace.timezone.timezone ?? 'UTC';
          const input: Loose = {
            title: routine.title,
            description: routine.description ?? '',
            cron: recurrence.cron,
            frequency: recurrence.frequency,
            activeFrom: localDate(workspaces.options.now().getTime(), zone),
            priority: routine.priority ?? 'none',
            starred: routine.starred ?? false,
          };
          return [{ type: 'routine.create', id, routine: input }];
        };
        return create(workspace, routine, build, nowText(), 'routine', id);
      }),
    }),
  ];
}
