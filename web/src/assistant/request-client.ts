// The one way the assistant features reach the web service: chat requests, stored conversations
// and the unified actions endpoint, with their time-outs, answer checks and failure texts.

import type { WorkspaceController } from '../store/workspace-contract';
import {
  AssistantError,
  type AssistantAction,
  type AssistantReplyData,
  type ChatMessage,
} from './chat-types';
import { replyDigest, textDigest } from './conversations/message-digest';

export { AssistantError } from './chat-types';

export type AssistantFetcher = (path: string, init?: RequestInit) => Promise<Response>;

type Loose = Record<string, unknown>;

export const AI_SESSIONS_DELETED_EVENT = 'talvor:ai-sessions-deleted';

const SESSION_TIMEOUT_MS = 20_000;
const CHAT_TIMEOUT_MS = 180_000;

/** What a request refused for the session says; the chat offers signing in again beside it. */
export const SESSION_EXPIRED_TEXT = 'Session expired or unauthorized. Please sign in again.';

const TEXTS = {
  timedOut: 'Connection timed out. Please retry.',
  unauthorized: SESSION_EXPIRED_TEXT,
  unreachable: 'Talvor Assistant could not connect. Please retry.',
  notObject: 'Invalid AI response. Please retry.',
  noMessage: 'AI response did not include a message.',
  badHistory: 'Invalid conversation history.',
  actionFailed: 'Action failed. Retry.',
  notDeleted: 'Deletion was not confirmed.',
};

const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

const filledText = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

// Looked up at call time so that a page (or a test) that replaces its fetch is followed.
const pageFetch: AssistantFetcher = (path, init) => globalThis.fetch(path, init);
let installedFetcher: AssistantFetcher = pageFetch;

/** Replaces the fetch function of the client; null goes back to the page's own fetch. */
export function setAssistantFetcher(fetcher: AssistantFetcher | null): void {
  installedFetcher = fetcher ?? pageFetch;
}

export function assistantFetch(path: string, init?: RequestInit): Promise<Response> {
  return installedFetcher(path, init);
}

/** Request headers for the signed-in account; without a token the desktop side adds its own. */
export async function authHeaders(
  controller: Pick<WorkspaceController, 'getAuthToken'> | null | undefined,
): Promise<Record<string, string>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  let token: unknown = null;
  try {
    token = await controller?.getAuthToken?.();
  } catch {
    token = null;
  }
  if (filledText(token)) {
    headers.Authorization = token.startsWith('Bearer ') ? token : `Bearer ${token}`;
  }
  return headers;
}

function timeoutError(): Error {
  const error = new Error('Timed out');
  error.name = 'TimeoutError';
  return error;
}

/** One request; resolves with the answer's JSON object or fails with an `AssistantError`. */
export async function requestAssistant(path: string, options: RequestInit = {}): Promise<Loose> {
  const callerSignal = options.signal ?? null;
  if (callerSignal?.aborted) throw callerSignal.reason;

  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(
    () => {
      timedOut = true;
      abort.abort(timeoutError());
    },
    path.startsWith('/api/ai/sessions') ? SESSION_TIMEOUT_MS : CHAT_TIMEOUT_MS,
  );
  const onCallerAbort = () => abort.abort(callerSignal?.reason);
  callerSignal?.addEventListener('abort', onCallerAbort, { once: true });

  let status: number;
  let text: string;
  try {
    const exchange = (async () => {
      const response = await assistantFetch(path, {
        ...options,
        credentials: 'include',
        cache: 'no-store',
        signal: abort.signal,
      });
      return { status: response.status, text: await response.text() };
    })();
    // An abandoned request may still settle later; its outcome is of no interest then.
    exchange.catch(() => undefined);
    const aborted = new Promise<never>((_, reject) => {
      if (abort.signal.aborted) reject(abort.signal.reason);
      abort.signal.addEventListener('abort', () => reject(abort.signal.reason), { once: true });
    });
    ({ status, text } = await Promise.race([exchange, aborted]));
  } catch (error) {
    if (callerSignal?.aborted) throw callerSignal.reason;
    if (timedOut) throw new AssistantError(TEXTS.timedOut);
    if (error instanceof Error && error.message === 'AUTH_REQUIRED') {
      throw new AssistantError(TEXTS.unauthorized);
    }
    throw new AssistantError(TEXTS.unreachable);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }

  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new AssistantError(`Invalid AI response (HTTP ${status}). Please retry.`);
  }
  if (!isObject(parsed)) throw new AssistantError(TEXTS.notObject);

  const blocked = parsed.blocked === true || parsed.doNotStore === true;
  if (status < 200 || status > 299 || blocked) {
    const message = filledText(parsed.error)
      ? parsed.error
      : filledText(parsed.message)
        ? parsed.message
        : status === 401
          ? TEXTS.unauthorized
          : `AI server error (HTTP ${status}). Please retry.`;
    throw new AssistantError(message, {
      blocked,
      ...(typeof parsed.reason === 'string' ? { code: parsed.reason } : {}),
    });
  }
  return parsed;
}

const objectsOf = (value: unknown[]): Loose[] =>
  value.filter(isObject).map((item) => ({ ...item }));

const LIST_MEMBERS = ['actions', 'pendingForms', 'guide_buttons', 'quick_buttons'] as const;

/**
 * The reply data with its lists made safe to walk: a list that is not an array is empty (null
 * counts as absent, so the quick buttons still show under a null guide list), and elements that
 * are not records are skipped. Other members are kept as the service sent them.
 */
export function normalizeReplyData(data: unknown): AssistantReplyData | undefined {
  if (!isObject(data)) return undefined;
  const result: Loose = { ...data };
  for (const member of LIST_MEMBERS) {
    const value = result[member];
    if (value === undefined) continue;
    if (value === null) delete result[member];
    else result[member] = Array.isArray(value) ? objectsOf(value) : [];
  }
  if (result.form !== undefined && result.form !== null && !isObject(result.form)) {
    delete result.form;
  }
  return result as AssistantReplyData;
}

/**
 * The digest of a chat answer's reply as the service sent it. Where this PC ran the reply's
 * actions it rewrote them and the text, and the answer carries the service's own data beside
 * (`serviceData`): that is what the service's stored copy of the reply holds.
 */
function sentDigest(answer: Loose, content: string, data: Loose | null): string {
  if (!isObject(answer.serviceData)) return replyDigest(content, data);
  const sent = answer.serviceData;
  const text = [sent.message, answer.reply, answer.message].find(filledText) ?? content;
  return replyDigest(text, sent);
}

/** The assistant message for a chat answer; fails when the answer carries no text to show. */
export function toAssistantMessage(answer: unknown, now: number = Date.now()): ChatMessage {
  const body = isObject(answer) ? answer : {};
  const rawData = isObject(body.data) ? body.data : null;
  const content = [rawData?.message, body.reply, body.message].find(filledText);
  if (content === undefined) throw new AssistantError(TEXTS.noMessage);

  const message: ChatMessage = {
    id: `ai_${crypto.randomUUID()}`,
    role: 'assistant',
    content,
    digest: sentDigest(body, content, rawData),
  };
  const data = normalizeReplyData(rawData);
  if (data) {
    // Service-side adds are already stored by the service; local ones carry their own outcome.
    const settled = data.needs_more_info !== true;
    if (data.actions) {
      data.actions = data.actions.map((action: AssistantAction) =>
        settled &&
        action.action === 'add' &&
        action.success !== false &&
        action.execution !== 'local'
          ? { ...action, saved: true }
          : action,
      );
    }
    message.data = data;
  }
  if (typeof body.model === 'string') message.modelUsed = body.model;
  if (typeof body.provider === 'string') message.providerUsed = body.provider;
  message.createdAt = now;
  return message;
}

function parsedTime(value: unknown): number | undefined {
  const time =
    typeof value === 'number' ? value : typeof value === 'string' ? Date.parse(value) : NaN;
  return Number.isFinite(time) ? time : undefined;
}

/** Messages of a stored conversation; a history that does not read fails as a whole. */
export function restoreConversation(stored: unknown): ChatMessage[] {
  const valid =
    Array.isArray(stored) &&
    stored.every(
      (item) =>
        isObject(item) &&
        (item.role === 'user' || item.role === 'assistant') &&
        typeof item.content === 'string',
    );
  if (!valid) throw new AssistantError(TEXTS.badHistory);

  return (stored as Loose[]).map((item) => {
    const content = item.content as string;
    const message: ChatMessage = {
      id: filledText(item.id) ? item.id : `msg_${crypto.randomUUID()}`,
      role: item.role as ChatMessage['role'],
      content,
    };
    const data = isObject(item.data)
      ? normalizeReplyData(item.data)
      : Array.isArray(item.actions) && item.actions.some(isObject)
        ? normalizeReplyData({ message: content, actions: item.actions })
        : undefined;
    if (data) message.data = data;
    if (message.role === 'assistant') {
      message.digest = replyDigest(
        content,
        isObject(item.serviceData) ? item.serviceData : item.data,
      );
    }
    if (typeof item.model === 'string') message.modelUsed = item.model;
    if (typeof item.provider === 'string') message.providerUsed = item.provider;
    const createdAt = parsedTime(item.createdAt);
    if (createdAt !== undefined) message.createdAt = createdAt;
    message.restored = true;
    return message;
  });
}

/** Runs one unified action; the answer is returned whole once it reports success. */
export async function runAssistantAction(
  action: Loose,
  headers: Record<string, string> = {},
): Promise<Loose> {
  const answer = await requestAssistant('/api/v1/actions', {
    method: 'POST',
    headers: { ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify(action),
  });
  const done = action.action === 'find' ? Array.isArray(answer.results) : answer.success === true;
  if (!done) throw new AssistantError(filledText(answer.error) ? answer.error : TEXTS.actionFailed);
  return answer;
}

/** Deletes conversations one after another; each confirmed deletion is announced at once. */
export async function deleteConversations(
  ids: readonly string[],
  headers: Record<string, string> = {},
): Promise<{ deletedIds: string[]; failedIds: string[] }> {
  const deletedIds: string[] = [];
  const failedIds: string[] = [];
  for (const id of new Set(ids)) {
    try {
      const answer = await requestAssistant(`/api/ai/sessions/${encodeURIComponent(id)}`, {
        method: 'DELETE',
        headers,
      });
      if (answer.success !== true) throw new AssistantError(TEXTS.notDeleted);
      deletedIds.push(id);
      window.dispatchEvent(new CustomEvent<string[]>(AI_SESSIONS_DELETED_EVENT, { detail: [id] }));
    } catch {
      failedIds.push(id);
    }
  }
  return { deletedIds, failedIds };
}

export interface TimeContext {
  timezone: string;
  dateFormat: string;
  utcOffset: string;
  localDate: string;
  localTime: string;
  dayOfWeek: string;
  utcInstant: string;
}

/** Where and when the user is, as the assistant needs it to read relative dates. */
export function buildTimeContext(
  timezone: string,
  dateFormat = 'DD/MM/YYYY',
  instant: Date | number = Date.now(),
): TimeContext {
  const date = new Date(instant);
  const parts = (options: Intl.DateTimeFormatOptions) =>
    Object.fromEntries(
      new Intl.DateTimeFormat('en-US', { timeZone: timezone, ...options })
        .formatToParts(date)
        .map((part) => [part.type, part.value]),
    ) as Partial<Record<Intl.DateTimeFormatPartTypes, string>>;
  const local = parts({
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    weekday: 'long',
  });
  const offset = (parts({ timeZoneName: 'longOffset' }).timeZoneName ?? '').replace(/^GMT/, '');
  return {
    timezone,
    dateFormat,
    utcOffset: offset === '' ? '+00:00' : offset,
    localDate: `${local.year}-${local.month}-${local.day}`,
    localTime: `${local.hour}:${local.minute}`,
    dayOfWeek: local.weekday ?? '',
    utcInstant: date.toISOString(),
  };
}

/** Draft key of a form opened from the assistant, safe to use as a storage key. */
export function assistantDraftKey(id: string): string {
  const safe = Array.from(id, (char) => (/^[A-Za-z0-9-]$/.test(char) ? char : '-'))
    .join('')
    .slice(-100);
  return `ai-${safe === '' ? 'new' : safe}`;
}

/**
 * Draft key of an editor opened from a reply, `parts` naming which one: the reply is named by its
 * place in its stored conversation, which a reload keeps while its id changes, else by its id.
 */
export function replyDraftKey(message: ChatMessage, ...parts: string[]): string {
  const reply = message.origin !== undefined ? textDigest(message.origin) : message.id;
  return assistantDraftKey([reply, ...parts].join('-'));
}
