// The fake web service's assistant: replies chosen by the words of the last user message, stored
// conversations with their turn limit, and the test controls that watch and slow it down.
import { randomBytes, randomUUID } from 'node:crypto';

import {
  Id,
  wallTimeToDueValue,
  type DueValue,
  type Projection,
} from '../../../web/src/model/index.ts';
import { answers, route, type Answer, type Request, type Route } from './router.ts';
import type { FakeService } from './server.ts';
import type { Account, ServiceState } from './state.ts';
import type { AccountWorkspace, WorkspaceState } from './workspace.ts';

type Loose = Record<string, unknown>;

export const TURN_LIMIT = 100;
export const FIXED_REPLY = 'This is the practice assistant. Say "help" to see what it can do.';
const MODEL = 'talvor-practice';
const PROVIDER = 'fake';
const FORM_LIFETIME_MS = 60 * 60 * 1000;
const MAX_DELAY_MS = 600_000;
const FIND_LIMIT = 50;
const TITLE_LENGTH = 60;

export const ASSISTANT_TEXTS = {
  blocked: 'This request was blocked by the content policy.',
  turnLimit: 'This conversation has reached its limit of 100 turns.',
  unavailable: 'This conversation is no longer available.',
};

export interface StoredMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  createdAt: string;
  data?: Loose;
  model?: string;
  provider?: string;
}

export interface Conversation {
  sessionId: string;
  title: string;
  updatedAt: string;
  /** Creation order, so that conversations changed in the same millisecond keep an order. */
  order: number;
  turnsCount: number;
  messages: StoredMessage[];
}

/** One account's assistant: its conversations and what the tests watch and steer. */
class AccountAssistant {
  readonly conversations = new Map<string, Conversation>();
  readonly requests: unknown[] = [];
  delayMs = 0;
}

/** One account's conversations as a state file keeps them. */
export interface StoredAssistant {
  userId: string;
  conversations: Conversation[];
}

class AssistantStore {
  private readonly accounts = new Map<string, AccountAssistant>();
  private counter = 0;

  stored(): { counter: number; accounts: StoredAssistant[] } {
    return {
      counter: this.counter,
      accounts: [...this.accounts].map(([userId, assistant]) => ({
        userId,
        conversations: [...assistant.conversations.values()],
      })),
    };
  }

  restore(stored: { counter: number; accounts: readonly StoredAssistant[] }): void {
    this.accounts.clear();
    this.counter = stored.counter;
    for (const account of stored.accounts) {
      const { conversations } = this.of(account.userId);
      for (const each of account.conversations) conversations.set(each.sessionId, each);
    }
  }

  of(userId: string): AccountAssistant {
    let assistant = this.accounts.get(userId);
    if (!assistant) this.accounts.set(userId, (assistant = new AccountAssistant()));
    return assistant;
  }

  nextOrder(): number {
    this.counter += 1;
    return this.counter;
  }
}

// Kept beside the workspaces rather than inside them, so the routes and the controls of one
// service share it without the workspace code knowing about the assistant.
const stores = new WeakMap<WorkspaceState, AssistantStore>();

function storeOf(workspaces: WorkspaceState): AssistantStore {
  let store = stores.get(workspaces);
  if (!store) stores.set(workspaces, (store = new AssistantStore()));
  return store;
}

/** Every account's conversations, for a state file. */
export const storedAssistant = (workspaces: WorkspaceState) => storeOf(workspaces).stored();

export const restoreAssistant = (
  workspaces: WorkspaceState,
  stored: ReturnType<typeof storedAssistant>,
) => storeOf(workspaces).restore(stored);

const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** A time-ordered (version 7) id, as the desktop derives its entity ids from operation ids. */
export function timeOrderedId(now = Date.now()): string {
  const bytes = randomBytes(16);
  bytes.writeUIntBE(now, 0, 6);
  bytes[6] = 0x70 | (bytes[6] & 0x0f);
  bytes[8] = 0x80 | (bytes[8] & 0x3f);
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const formToken = () => randomBytes(32).toString('base64url');

interface ChatBody {
  sessionId: string;
  requireExistingSession: boolean;
  messages: { role: 'user' | 'assistant'; content: string }[];
  timeContext?: Loose;
}

function chatBody(value: unknown): ChatBody | null {
  if (!isObject(value)) return null;
  const { sessionId, requireExistingSession = false, messages, timeContext } = value;
  if (typeof sessionId !== 'string' || sessionId.length === 0 || sessionId.length > 200)
    return null;
  if (typeof requireExistingSession !== 'boolean') return null;
  if (!Array.isArray(messages) || messages.length === 0) return null;
  const valid = messages.every(
    (message) =>
      isObject(message) &&
      (message.role === 'user' || message.role === 'assistant') &&
      typeof message.content === 'string',
  );
  if (!valid || (messages[messages.length - 1] as Loose).role !== 'user') return null;
  return {
    sessionId,
    requireExistingSession,
    messages: messages as ChatBody['messages'],
    timeContext: isObject(timeContext) ? timeContext : undefined,
  };
}

/** What the service does with the actions of one reply. */
interface ReplyContext {
  /** The desktop runs the actions marked local on its own data before showing the reply. */
  local: boolean;
  workspace: AccountWorkspace;
  timezone: string;
  today: string;
  now: Date;
}

type Reply = { kind: 'data'; data: Loose } | { kind: 'answer'; answer: Answer };

const data = (message: string, members: Loose = {}): Reply => ({
  kind: 'data',
  data: { message, actions: [], ...members },
});

function form(context: ReplyContext, members: Loose, expired = false): Loose {
  const lifetime = expired ? -FORM_LIFETIME_MS : FORM_LIFETIME_MS;
  return {
    ...members,
    formToken: formToken(),
    expiresAt: new Date(context.now.getTime() + lifetime).toISOString(),
  };
}

function dueOf(date: string | undefined, time: string | undefined, zone: string): DueValue | null {
  if (date === undefined) return null;
  return wallTimeToDueValue(date, time ?? '', zone);
}

function live<T extends { deletedAt: string | null }>(items: readonly T[]): T[] {
  return items.filter((item) => item.deletedAt === null);
}

const byRecency = (a: { updatedAt: string; id: string }, b: { updatedAt: string; id: string }) =>
  a.updatedAt !== b.updatedAt ? (a.updatedAt < b.updatedAt ? 1 : -1) : a.id < b.id ? -1 : 1;

/** A find answered from what the service holds, for callers that run nothing themselves. */
function findOnService(projection: Projection, action: Loose): Loose {
  const query = String((action.filters as Loose).query ?? '').toLowerCase();
  const items =
    action.type === 'note'
      ? live(projection.notes ?? []).map((note) => ({
          item: note,
          text: `${note.title}\n${note.content}`,
        }))
      : live(projection.tasks)
          .filter((task) => task.status === 'open')
          .map((task) => ({ item: task, text: `${task.title}\n${task.description}` }));
  const matches = items
    .filter(({ text }) => query === '' || text.toLowerCase().includes(query))
    .map(({ item }) => item)
    .sort(byRecency);
  const count = action.operation === 'count';
  return {
    ...action,
    success: true,
    count: matches.length,
    results: count ? [] : matches.slice(0, FIND_LIMIT),
  };
}

/** An add that the service carries out itself when the caller runs nothing locally. */
function addOnService(context: ReplyContext, action: Loose): Loose {
  const values = action.data as Loose;
  const id = timeOrderedId(context.now.getTime());
  const now = context.now.toISOString();
  try {
    if (action.type === 'task') {
      const due = dueOf(
        values.due_date as string | undefined,
        values.due_time as string | undefined,
        context.timezone,
      );
      context.workspace.apply(
        {
          type: 'task.create',
          task: { id, title: values.title as string, description: '', due, scheduled: null },
        },
        'assistant',
        now,
      );
    } else if (action.type === 'note') {
      context.workspace.apply(
        {
          type: 'note.create',
          id,
          note: {
            title: values.title as string,
            content: values.content as string,
            formattedContent: null,
            contentMode: 'verbatim',
            groupId: null,
            tagIds: [],
            starred: false,
          },
        },
        'assistant',
        now,
      );
    } else {
      return { ...action, success: false, saved: false, error: 'LOCAL_EXECUTION_REQUIRED' };
    }
  } catch (error) {
    const code = error instanceof Error ? error.message : 'SAVE_FAILED';
    return { ...action, success: false, saved: false, error: code };
  }
  return { ...action, id, success: true, saved: true };
}

/** Marks an action for the desktop, or carries it out here for a caller that cannot. */
function carried(context: ReplyContext, action: Loose): Loose {
  if (context.local) return { ...action, execution: 'local' };
  return action.action === 'find'
    ? findOnService(context.workspace.projection, action)
    : addOnService(context, action);
}

function addList(context: ReplyContext, name: string): Reply {
  const id = timeOrderedId(context.now.getTime());
  try {
    context.workspace.apply(
      { type: 'list.create', id, name },
      'assistant',
      context.now.toISOString(),
    );
  } catch (error) {
    const code = error instanceof Error ? error.message : 'SAVE_FAILED';
    return data(`The list "${name}" could not be added.`, {
      actions: [{ action: 'add', type: 'list', data: { name }, success: false, error: code }],
    });
  }
  return data(`Added the list "${name}". It reaches this device with the next sync.`, {
    actions: [{ action: 'add', type: 'list', id, data: { name }, success: true, saved: true }],
  });
}

function renameProposal(context: ReplyContext, from: string, to: string): Reply {
  const wanted = from.trim().toLowerCase();
  const tasks = live(context.workspace.projection.tasks).sort(byRecency);
  const task =
    tasks.find((each) => each.title.toLowerCase() === wanted) ??
    tasks.find((each) => each.title.toLowerCase().includes(wanted));
  if (!task) return data(`No task titled "${from}" was found.`);
  return data(`Here is the proposed update for "${task.title}". Confirm to save it.`, {
    actions: [
      {
        action: 'update',
        type: 'task',
        id: task.id,
        revision: task.revision,
        data: { title: to },
        before: { title: task.title },
        confirmationToken: formToken(),
        saved: false,
      },
    ],
  });
}

const HELP_BUTTONS = [
  { label: 'Open tasks', kind: 'link', href: '/tasks' },
  { label: 'Assistant guide', kind: 'link', href: 'https://example.com/talvor/assistant-guide' },
  {
    label: 'High-priority tasks',
    kind: 'filter',
    entity: 'task',
    filters: { priority: 'high', status: 'open' },
  },
  { label: 'Create a task', kind: 'create', entity: 'task', data: { title: 'New task' } },
  { label: 'Count my tasks', kind: 'prompt', text: 'count tasks' },
];

const TRIGGERS: [RegExp, (context: ReplyContext, match: RegExpExecArray) => Reply][] = [
  [/^server error$/i, () => ({ kind: 'answer', answer: serverError() })],
  [
    /^blocked$/i,
    () => ({
      kind: 'answer',
      answer: answers.json(200, {
        blocked: true,
        error: ASSISTANT_TEXTS.blocked,
        reason: 'CONTENT_BLOCKED',
      }),
    }),
  ],
  [
    /^add task\s+(.+?)(?:\s+due\s+(\d{4}-\d{2}-\d{2})(?:\s+(\d{2}:\d{2}))?)?$/i,
    (context, [, title, date, time]) => {
      const values: Loose = { title };
      if (date !== undefined) values.due_date = date;
      if (time !== undefined) values.due_time = time;
      return adding(context, 'task', values);
    },
  ],
  [
    /^add routine\s+(.+)$/i,
    (context, [, title]) =>
      adding(context, 'routine', { title, frequency: 'daily', time: '09:00' }),
  ],
  [
    /^add note\s+(.+)$/i,
    (context, [, title]) => adding(context, 'note', { title, content: title }),
  ],
  [
    /^add reminder\s+(.+)$/i,
    (context, [, title]) =>
      adding(context, 'reminder', { title, anchorDate: context.today, intervalMonths: 1 }),
  ],
  [/^add list\s+(.+)$/i, (context, [, name]) => addList(context, name)],
  [
    /^find (tasks|notes)\s+(.+)$/i,
    (context, [, kind, query]) => {
      const type = kind.toLowerCase() === 'notes' ? 'note' : 'task';
      return data(`Here are the ${kind.toLowerCase()} matching "${query}".`, {
        actions: [
          carried(context, { action: 'find', type, operation: 'list', filters: { query } }),
        ],
      });
    },
  ],
  [
    /^count tasks$/i,
    (context) =>
      data('Here is how many open tasks you have.', {
        actions: [
          carried(context, { action: 'find', type: 'task', operation: 'count', filters: {} }),
        ],
      }),
  ],
  [
    /^rename task\s+(.+?)\s+to\s+(.+)$/i,
    (context, [, from, to]) => renameProposal(context, from, to),
  ],
  [
    /^delete tasks\s+(.+)$/i,
    (context, [, query]) =>
      data('Find the tasks to delete, then use the Delete button and confirm.', {
        form: form(context, {
          action: 'delete',
          entity: 'task',
          filters: { query },
          resultMode: 'delete',
        }),
      }),
  ],
  [
    /^edit task\s+(.+)$/i,
    (context, [, query]) =>
      data(`Choose the task to edit among those matching "${query}".`, {
        form: form(context, {
          action: 'find',
          entity: 'task',
          filters: { query },
          resultMode: 'edit',
        }),
      }),
  ],
  [
    /^task form expired$/i,
    (context) =>
      data('Fill in the task below.', {
        form: form(context, { action: 'create', entity: 'task', data: {} }, true),
      }),
  ],
  [
    /^task form$/i,
    (context) =>
      data('Fill in the task below.', {
        form: form(context, { action: 'create', entity: 'task', data: {} }),
      }),
  ],
  [
    /^note form$/i,
    (context) =>
      data('Write the note below.', {
        form: form(context, { action: 'create', entity: 'note', data: {} }),
      }),
  ],
  [
    /^delete form$/i,
    (context) =>
      data('Search for the tasks to delete.', {
        form: form(context, {
          action: 'delete',
          entity: 'task',
          filters: {},
          resultMode: 'delete',
        }),
      }),
  ],
  [
    /^help$/i,
    () =>
      data('What would you like to do? Choose one of the options below.', {
        needs_more_info: true,
        guide_buttons: HELP_BUTTONS.map((button) => ({ ...button })),
      }),
  ],
];

function adding(context: ReplyContext, type: string, values: Loose): Reply {
  const action = carried(context, {
    action: 'add',
    type,
    operationId: timeOrderedId(context.now.getTime()),
    data: values,
  });
  return data(`Adding the ${type} "${String(values.title)}".`, { actions: [action] });
}

function serverError(): Answer {
  return { status: 500, text: 'Internal Server Error' };
}

function replyTo(context: ReplyContext, text: string): Reply {
  const words = text.trim().replace(/\s+/g, ' ');
  for (const [pattern, make] of TRIGGERS) {
    const match = pattern.exec(words);
    if (match) return make(context, match);
  }
  return data(FIXED_REPLY);
}

function summary(conversation: Conversation): Loose {
  return {
    sessionId: conversation.sessionId,
    title: conversation.title,
    updatedAt: conversation.updatedAt,
    turnsCount: conversation.turnsCount,
  };
}

function newest(assistant: AccountAssistant): Conversation[] {
  return [...assistant.conversations.values()].sort((a, b) =>
    a.updatedAt !== b.updatedAt ? (a.updatedAt < b.updatedAt ? 1 : -1) : b.order - a.order,
  );
}

function matchesSearch(conversation: Conversation, query: string): boolean {
  const wanted = query.toLowerCase();
  return (
    conversation.title.toLowerCase().includes(wanted) ||
    conversation.messages.some((message) => message.content.toLowerCase().includes(wanted))
  );
}

function startConversation(store: AssistantStore, sessionId: string, title: string, now: string) {
  return {
    sessionId,
    title: title.trim().replace(/\s+/g, ' ').slice(0, TITLE_LENGTH),
    updatedAt: now,
    order: store.nextOrder(),
    turnsCount: 0,
    messages: [],
  } satisfies Conversation;
}

/** Records one answered turn: the user's text and the reply data exactly as sent. */
function recordTurn(conversation: Conversation, text: string, reply: Loose, now: string): void {
  conversation.messages.push(
    { id: `usr_${randomUUID()}`, role: 'user', content: text, createdAt: now },
    {
      id: `ai_${randomUUID()}`,
      role: 'assistant',
      content: String(reply.message),
      createdAt: now,
      data: structuredClone(reply),
      model: MODEL,
      provider: PROVIDER,
    },
  );
  conversation.turnsCount += 1;
  conversation.updatedAt = now;
}

type Signed = (
  request: Request,
  account: Account,
  assistant: AccountAssistant,
) => Promise<Answer> | Answer;

function signed(state: ServiceState, workspaces: WorkspaceState, handler: Signed) {
  return (request: Request): Promise<Answer> | Answer => {
    if (workspaces.options.down) return answers.error(503, 'SERVICE_UNAVAILABLE');
    const account = state.accountOfToken(request.bearer);
    if (!account) return answers.error(401, 'AUTH_REQUIRED');
    if (request.headers['x-talvor-account'] !== account.id)
      return answers.error(403, 'ACCOUNT_MISMATCH');
    return handler(request, account, storeOf(workspaces).of(account.id));
  };
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function sessionIdOf(path: string): string | null {
  let id: string;
  try {
    id = decodeURIComponent(path.slice('/api/ai/sessions/'.length));
  } catch {
    return null;
  }
  return id === '' || id.includes('/') ? null : id;
}

export function assistantRoutes(state: ServiceState, workspaces: WorkspaceState): Route<unknown>[] {
  const store = storeOf(workspaces);
  return [
    route({
      method: 'POST',
      path: '/api/ai/chat',
      handle: signed(state, workspaces, async (request, account, assistant) => {
        let parsed: unknown;
        try {
          parsed = JSON.parse(request.rawBody);
        } catch {
          parsed = request.rawBody;
        }
        assistant.requests.push(parsed);
        if (assistant.delayMs > 0) await sleep(assistant.delayMs);
        const body = chatBody(parsed);
        if (!body) return answers.error(400, 'VALIDATION_FAILED');

        const existing = assistant.conversations.get(body.sessionId);
        if (!existing && body.requireExistingSession) {
          return answers.json(409, {
            error: ASSISTANT_TEXTS.unavailable,
            reason: 'CHAT_SESSION_UNAVAILABLE',
          });
        }
        if (existing && existing.turnsCount >= TURN_LIMIT) {
          return answers.json(409, { error: ASSISTANT_TEXTS.turnLimit, reason: 'CHAT_TURN_LIMIT' });
        }

        const workspace = workspaces.of(account.id);
        const now = workspaces.options.now();
        const timezone =
          typeof body.timeContext?.timezone === 'string'
            ? body.timeContext.timezone
            : (workspace.timezone.timezone ?? 'UTC');
        const today =
          typeof body.timeContext?.localDate === 'string' &&
          /^\d{4}-\d{2}-\d{2}$/.test(body.timeContext.localDate)
            ? body.timeContext.localDate
            : now.toISOString().slice(0, 10);
        const text = body.messages[body.messages.length - 1].content;
        const context: ReplyContext = {
          local: request.headers['x-talvor-execution'] === 'local',
          workspace,
          timezone,
          today,
          now,
        };
        const reply = replyTo(context, text);
        // Refused and failed requests are neither stored nor counted.
        if (reply.kind === 'answer') return reply.answer;

        const stamp = now.toISOString();
        const conversation = existing ?? startConversation(store, body.sessionId, text, stamp);
        recordTurn(conversation, text, reply.data, stamp);
        assistant.conversations.set(conversation.sessionId, conversation);
        return answers.json(200, {
          sessionId: conversation.sessionId,
          data: reply.data,
          model: MODEL,
          provider: PROVIDER,
          turnsCount: conversation.turnsCount,
        });
      }),
    }),
    route({
      method: 'GET',
      path: '/api/ai/sessions',
      handle: signed(state, workspaces, ({ query }, _account, assistant) => {
        const wanted = (query.get('q') ?? '').trim();
        const found = newest(assistant).filter(
          (conversation) => wanted === '' || matchesSearch(conversation, wanted),
        );
        return answers.json(200, { sessions: found.map(summary) });
      }),
    }),
    route({
      method: 'GET',
      path: '/api/ai/sessions/',
      prefix: true,
      handle: signed(state, workspaces, ({ path }, _account, assistant) => {
        const id = sessionIdOf(path);
        const conversation = id === null ? undefined : assistant.conversations.get(id);
        if (!conversation) return answers.error(404, 'SESSION_NOT_FOUND');
        return answers.json(200, {
          session: summary(conversation),
          messages: structuredClone(conversation.messages),
        });
      }),
    }),
    route({
      method: 'DELETE',
      path: '/api/ai/sessions/',
      prefix: true,
      handle: signed(state, workspaces, ({ path }, _account, assistant) => {
        const id = sessionIdOf(path);
        if (id === null || !assistant.conversations.delete(id))
          return answers.error(404, 'SESSION_NOT_FOUND');
        return answers.json(200, { success: true });
      }),
    }),
  ];
}

// "/assistant/{userId}/{what}": the account id and what is asked, when it is an account.
function controlTarget(path: string): { userId: string; what: string } | null {
  const match = /^\/assistant\/([^/]+)\/([a-z]+)$/.exec(path);
  if (!match || !Id.safeParse(match[1]).success) return null;
  return { userId: match[1], what: match[2] };
}

function bodyOf(rawBody: string): Loose | null {
  try {
    const parsed: unknown = JSON.parse(rawBody === '' ? '{}' : rawBody);
    return isObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/**
 * Test controls: GET "/assistant/{userId}/requests" lists the chat request bodies received,
 * DELETE there forgets them; POST "/assistant/{userId}/delay" {ms} holds every later chat reply
 * that long; POST "/assistant/{userId}/conversations" {turns, title?} stores a conversation of
 * that many answered turns and returns its `sessionId`.
 */
export function assistantControls(service: FakeService): Route<unknown>[] {
  const store = storeOf(service.workspaces);
  const target = (path: string, what: string) => {
    const found = controlTarget(path);
    return found && found.what === what && service.state.accounts.has(found.userId)
      ? store.of(found.userId)
      : null;
  };
  return [
    route({
      method: 'GET',
      path: '/assistant/',
      prefix: true,
      handle: ({ path }) => {
        const assistant = target(path, 'requests');
        if (!assistant) return answers.error(404, 'NOT_FOUND');
        return answers.json(200, { requests: assistant.requests });
      },
    }),
    route({
      method: 'DELETE',
      path: '/assistant/',
      prefix: true,
      handle: ({ path }) => {
        const assistant = target(path, 'requests');
        if (!assistant) return answers.error(404, 'NOT_FOUND');
        assistant.requests.length = 0;
        return answers.json(200, { requests: [] });
      },
    }),
    route({
      method: 'POST',
      path: '/assistant/',
      prefix: true,
      handle: ({ path, rawBody }) => {
        const body = bodyOf(rawBody);
        const found = controlTarget(path);
        if (!found || !service.state.accounts.has(found.userId))
          return answers.error(404, 'NOT_FOUND');
        const assistant = store.of(found.userId);
        if (found.what === 'delay') {
          const ms = body?.ms;
          if (typeof ms !== 'number' || !Number.isInteger(ms) || ms < 0 || ms > MAX_DELAY_MS)
            return answers.error(400, 'VALIDATION_FAILED');
          assistant.delayMs = ms;
          return answers.json(200, { ms });
        }
        if (found.what === 'conversations') {
          const turns = body?.turns;
          const title = body?.title ?? 'Seeded conversation';
          if (
            typeof turns !== 'number' ||
            !Number.isInteger(turns) ||
            turns < 1 ||
            turns > TURN_LIMIT ||
            typeof title !== 'string' ||
            title.trim() === ''
          )
            return answers.error(400, 'VALIDATION_FAILED');
          const stamp = service.workspaces.options.now().toISOString();
          const conversation = startConversation(store, `ses_${randomUUID()}`, title, stamp);
          for (let turn = 1; turn <= turns; turn += 1) {
            recordTurn(
              conversation,
              `${title} ${turn}`,
              { message: FIXED_REPLY, actions: [] },
              stamp,
            );
          }
          assistant.conversations.set(conversation.sessionId, conversation);
          return answers.json(200, {
            sessionId: conversation.sessionId,
            turnsCount: conversation.turnsCount,
          });
        }
        return answers.error(404, 'NOT_FOUND');
      },
    }),
  ];
}

/**
 * Stores a conversation of one turn for a test control: the user's `text` and an answer whose
 * message is `message` and whose actions list the account's open tasks and its notes, as a find
 * answered by the service. Returns its `sessionId`.
 */
export function seedConversation(
  service: FakeService,
  userId: string,
  text: string,
  message: string,
): string {
  const store = storeOf(service.workspaces);
  const { projection } = service.workspaces.of(userId);
  const stamp = service.workspaces.options.now().toISOString();
  const conversation = startConversation(store, `ses_${randomUUID()}`, text, stamp);
  const find = (type: string) =>
    findOnService(projection, { action: 'find', type, operation: 'list', filters: { query: '' } });
  recordTurn(conversation, text, { message, actions: [find('task'), find('note')] }, stamp);
  store.of(userId).conversations.set(conversation.sessionId, conversation);
  return conversation.sessionId;
}
