// desktopFetch: every web service request of the interface, through the desktop side; it also
// answers the action API itself and runs the assistant's local actions.

import { UnifiedAction, canonicalJson } from '../model';
import { api, control, type ApiResponse } from './bridge';
import { desktopDocumentPort } from './account-document';
import {
  duplicateLookup,
  executeLocalAction,
  type ActionAccount,
  type LocalActionDeps,
} from './local-actions';
import { LocalRepository } from './repository';

export type DesktopFetch = (path: string, init?: RequestInit) => Promise<Response>;

export interface DesktopFetchDeps {
  token(userId: string): Promise<string>;
  readControl?: (key: string) => Promise<unknown>;
  apiRequest?: (
    path: string,
    method: string,
    headers: Record<string, string>,
    body: string | null,
  ) => Promise<ApiResponse>;
  actions?: LocalActionDeps;
}

type Loose = Record<string, unknown>;

const LOCAL_TYPES = ['task', 'routine', 'note', 'document', 'reminder'];
const MAX_ACTIONS = 20;

export const CHAT_MESSAGES = {
  failed: {
    en: 'Could not complete every action. Review the errors below.',
    vi: 'Không thể hoàn tất mọi thao tác. Hãy xem các lỗi bên dưới.',
  },
  duplicate: {
    en: 'Matching items already exist. Review the results below.',
    vi: 'Đã có mục trùng khớp. Hãy xem kết quả bên dưới.',
  },
  saved: { en: 'Saved on this device.', vi: 'Đã lưu trên thiết bị này.' },
};

/** Whether a text reads as Vietnamese: one of its own letters or a toned vowel. */
export function looksVietnamese(text: string): boolean {
  if (/[đĐ]/.test(text)) return true;
  const decomposed = text.normalize('NFD');
  return (
    /[aA]\u0306|[aAeEoO]\u0302|[oOuU]\u031B/.test(decomposed) ||
    /[aeiouyAEIOUY][\u0300\u0301\u0309\u0303\u0323]/.test(decomposed)
  );
}

const fail = (code: string): never => {
  throw new Error(code);
};

const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** Header names in lower case, whatever form the caller gave them in. */
function lowerHeaders(headers: HeadersInit | undefined): Record<string, string> {
  const result: Record<string, string> = {};
  if (!headers) return result;
  const entries =
    headers instanceof Headers
      ? [...headers.entries()]
      : Array.isArray(headers)
        ? headers
        : Object.entries(headers);
  for (const [name, value] of entries) result[name.toLowerCase()] = String(value);
  return result;
}

function stripped(action: Loose): Loose {
  const copy = { ...action };
  delete copy.execution;
  delete copy.success;
  delete copy.saved;
  return copy;
}

/**
 * Keeps the reply's data as the service sent it (`sent`, its JSON text) beside the data this PC
 * made of it, when they differ: the assistant names a reply by what the service sent, and the
 * service's stored copy of the reply comes back with other actions than the reply did live.
 */
function keepSent(holder: Loose, data: Loose, sent: string): void {
  if (JSON.stringify(data) !== sent) holder.serviceData = JSON.parse(sent) as Loose;
  else delete holder.serviceData;
}

function failedAction(action: Loose, error: unknown, fallback = 'SAVE_FAILED'): Loose {
  return {
    ...action,
    success: false,
    saved: false,
    error: error instanceof Error && error.message ? error.message : fallback,
  };
}

export function createDesktopFetch(deps: DesktopFetchDeps): DesktopFetch {
  const readControl = deps.readControl ?? control.get;
  const apiRequest = deps.apiRequest ?? api.request;

  const currentAccount = async (): Promise<ActionAccount | null> => {
    const account = await readControl('account');
    const pending = await readControl('logout-pending');
    if (!isObject(account) || typeof account.userId !== 'string' || pending !== null) return null;
    return account as ActionAccount;
  };
  const stillCurrent = async (account: ActionAccount, signal?: AbortSignal | null) => {
    signal?.throwIfAborted();
    const now = await currentAccount();
    if (now === null || now.userId !== account.userId) fail('AUTH_REQUIRED');
  };
  const execute = (account: ActionAccount, action: unknown) =>
    executeLocalAction(account, action, deps.actions);

  async function localActions(
    account: ActionAccount,
    body: Loose,
    signal?: AbortSignal | null,
  ): Promise<Response> {
    try {
      const batch = body.actions !== undefined && body.actions !== null;
      const raw = batch ? body.actions : [body];
      if (!Array.isArray(raw)) fail('VALIDATION_FAILED');
      const actions = (raw as unknown[]).map((action) => UnifiedAction.parse(action));
      if (
        actions.length === 0 ||
        actions.length > MAX_ACTIONS ||
        actions.some((action) => action.type === 'list')
      ) {
        fail('UNSUPPORTED_ACTION');
      }
      let answer: unknown;
      if (batch) {
        const results: Loose[] = [];
        for (const action of actions) {
          try {
            results.push(await execute(account, action));
          } catch (error) {
            results.push(failedAction(action as Loose, error));
          }
        }
        answer = { success: results.every((result) => result.success !== false), actions: results };
      } else {
        answer = await execute(account, actions[0]);
      }
      await stillCurrent(account, signal);
      return jsonResponse(200, answer);
    } catch (error) {
      const duplicate = await duplicateLookup(account, error, deps.actions).catch(() => null);
      const code = error instanceof Error && error.message ? error.message : 'SAVE_FAILED';
      if (duplicate) {
        return jsonResponse(409, { success: false, error: code, duplicateResult: duplicate });
      }
      return jsonResponse(400, { success: false, error: code });
    }
  }

  async function chatReply(account: ActionAccount, body: Loose): Promise<Loose> {
    const data = body.data;
    if (!isObject(data) || !Array.isArray(data.actions)) return body;
    const sent = JSON.stringify(data);
    const results: unknown[] = [];
    // Only what ran here is saved on this device; what the service saved comes with a sync.
    const savedHere: Loose[] = [];
    for (const action of data.actions as unknown[]) {
      if (!isObject(action) || action.execution !== 'local') {
        results.push(action);
        continue;
      }
      const local = stripped(action);
      try {
        const result = await execute(account, local);
        results.push(result);
        savedHere.push(result);
      } catch (error) {
        const duplicate = await duplicateLookup(account, error, deps.actions).catch(() => null);
        results.push(duplicate ?? failedAction(local, error));
      }
    }
    data.actions = results;
    const vietnamese = typeof data.message === 'string' && looksVietnamese(data.message);
    const pick = (texts: { en: string; vi: string }) => (vietnamese ? texts.vi : texts.en);
    const outcomes = results.filter(isObject);
    if (outcomes.some((result) => result.success === false))
      data.message = pick(CHAT_MESSAGES.failed);
    else if (outcomes.some((result) => result.resultMode === 'duplicate')) {
      data.message = pick(CHAT_MESSAGES.duplicate);
    } else if (savedHere.some((result) => result.saved === true)) {
      data.message = pick(CHAT_MESSAGES.saved);
    }
    keepSent(body, data, sent);
    return body;
  }

  async function sessionReply(account: ActionAccount, body: Loose): Promise<Loose> {
    if (!Array.isArray(body.messages)) return body;
    const repository = new LocalRepository(
      desktopDocumentPort(account.userId),
      account.userId,
      account.deviceId,
    );
    for (const message of body.messages as unknown[]) {
      if (!isObject(message)) continue;
      const data = isObject(message.data) ? message.data : null;
      const sent = JSON.stringify(data);
      const listed = Array.isArray(data?.actions)
        ? (data!.actions as unknown[])
        : Array.isArray(message.actions)
          ? (message.actions as unknown[])
          : [];
      const rebuilt: unknown[] = [];
      for (const action of listed) {
        if (!isObject(action) || action.execution !== 'local') {
          rebuilt.push(action);
          continue;
        }
        const local = stripped(action);
        const unconfirmed = failedAction(local, new Error('LOCAL_ACTION_NOT_CONFIRMED'));
        try {
          const valid = UnifiedAction.parse(local);
          if (valid.action === 'find') rebuilt.push(await execute(account, valid));
          else if (valid.operationId) {
            const receipt = await repository.actionReceipt(valid.operationId, canonicalJson(valid));
            rebuilt.push(receipt ?? unconfirmed);
          } else rebuilt.push(unconfirmed);
        } catch {
          rebuilt.push(unconfirmed);
        }
      }
      message.actions = rebuilt;
      if (data) {
        data.actions = rebuilt;
        keepSent(message, data, sent);
      }
    }
    return body;
  }

  return async function desktopFetch(path: string, init: RequestInit = {}): Promise<Response> {
    if (!path.startsWith('/api/')) fail('VALIDATION_FAILED');
    const signal = init.signal ?? null;
    signal?.throwIfAborted();
    const account = await currentAccount();
    if (account === null) fail('AUTH_REQUIRED');
    const method = (init.method ?? 'GET').toUpperCase();
    const body = init.body;

    if (path === '/api/v1/actions' && method === 'POST' && typeof body === 'string') {
      let parsed: unknown;
      try {
        parsed = JSON.parse(body);
      } catch {
        parsed = undefined;
      }
      if (!isObject(parsed)) {
        return jsonResponse(400, { success: false, error: 'VALIDATION_FAILED' });
      }
      const hasActions = parsed.actions !== undefined && parsed.actions !== null;
      if (hasActions || LOCAL_TYPES.includes(parsed.type as string)) {
        return localActions(account!, parsed, signal);
      }
    }

    const headers = lowerHeaders(init.headers);
    if (!Object.hasOwn(headers, 'authorization')) {
      headers.authorization = `Bearer ${await deps.token(account!.userId)}`;
    }
    headers['x-talvor-account'] = account!.userId;
    if (path === '/api/ai/chat') headers['x-talvor-execution'] = 'local';
    if (body !== undefined && body !== null && typeof body !== 'string') fail('VALIDATION_FAILED');

    const answer = await apiRequest(path, method, headers, (body as string | null) ?? null);
    await stillCurrent(account!, signal);

    // A body that is not JSON passes through unchanged, as any other answer.
    const parseBody = (): unknown => {
      try {
        return JSON.parse(answer.body);
      } catch {
        return null;
      }
    };
    if (answer.status === 200 && path === '/api/ai/chat') {
      const parsed = parseBody();
      if (isObject(parsed) && isObject(parsed.data) && Array.isArray(parsed.data.actions)) {
        const changed = await chatReply(account!, parsed);
        await stillCurrent(account!, signal);
        return jsonResponse(200, changed);
      }
    }
    if (answer.status === 200 && method === 'GET' && path.startsWith('/api/ai/sessions/')) {
      const parsed = parseBody();
      if (isObject(parsed)) {
        const changed = await sessionReply(account!, parsed);
        await stillCurrent(account!, signal);
        return jsonResponse(200, changed);
      }
    }
    const empty = answer.status === 204 || answer.status === 205 || answer.status === 304;
    return new Response(empty ? null : answer.body, {
      status: answer.status,
      headers: { 'Content-Type': answer.content_type },
    });
  };
}
