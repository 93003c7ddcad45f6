// @vitest-environment happy-dom
// The assistant request client against a fake fetcher: time-outs, answer checks and their texts,
// reply and history conversion, actions, deletions and the time context.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AI_SESSIONS_DELETED_EVENT,
  AssistantError,
  assistantDraftKey,
  authHeaders,
  buildTimeContext,
  deleteConversations,
  normalizeReplyData,
  requestAssistant,
  restoreConversation,
  runAssistantAction,
  setAssistantFetcher,
  toAssistantMessage,
} from './request-client';

type Answer = { status?: number; body: unknown };

function fakeFetcher(answer: (path: string, init?: RequestInit) => Answer) {
  const calls: { path: string; init?: RequestInit }[] = [];
  const fetcher = vi.fn(async (path: string, init?: RequestInit) => {
    calls.push({ path, init });
    const { status = 200, body } = answer(path, init);
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  });
  setAssistantFetcher(fetcher);
  return calls;
}

async function failure(promise: Promise<unknown>): Promise<AssistantError> {
  const error = await promise.then(
    () => null,
    (reason: unknown) => reason,
  );
  expect(error).toBeInstanceOf(AssistantError);
  return error as AssistantError;
}

afterEach(() => {
  setAssistantFetcher(null);
  vi.useRealTimers();
});

describe('requestAssistant', () => {
  describe('time-outs', () => {
    beforeEach(() => {
      vi.useFakeTimers();
      setAssistantFetcher(() => new Promise<Response>(() => undefined));
    });

    it('gives up on a stored conversation after 20 s', async () => {
      const outcome = failure(requestAssistant('/api/ai/sessions/ses_1'));
      await vi.advanceTimersByTimeAsync(20_000);
      expect((await outcome).message).toBe('Connection timed out. Please retry.');
      expect(vi.getTimerCount()).toBe(0);
    });

    it('waits 180 s for a chat answer', async () => {
      let settled = false;
      const outcome = failure(requestAssistant('/api/ai/chat', { method: 'POST' })).finally(() => {
        settled = true;
      });
      await vi.advanceTimersByTimeAsync(179_999);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect((await outcome).message).toBe('Connection timed out. Please retry.');
    });

    it("fails with the caller's own abort reason, not a time-out text", async () => {
      const caller = new AbortController();
      const outcome = requestAssistant('/api/ai/chat', { signal: caller.signal }).catch(
        (reason: unknown) => reason,
      );
      caller.abort('left the screen');
      expect(await outcome).toBe('left the screen');
      expect(vi.getTimerCount()).toBe(0);
    });
  });

  it('sends credentials and no caching with an abortable signal', async () => {
    const calls = fakeFetcher(() => ({ body: { reply: 'hi' } }));
    await requestAssistant('/api/ai/chat', { method: 'POST', body: '{}' });
    expect(calls[0].init).toMatchObject({
      method: 'POST',
      credentials: 'include',
      cache: 'no-store',
    });
    expect(calls[0].init?.signal).toBeInstanceOf(AbortSignal);
  });

  it.each([
    [
      'a 401 without texts',
      { status: 401, body: {} },
      'Session expired or unauthorized. Please sign in again.',
    ],
    [
      'a 500 that is not JSON',
      { status: 500, body: '<html>oops' },
      'Invalid AI response (HTTP 500). Please retry.',
    ],
    ['a JSON array', { body: [1, 2] }, 'Invalid AI response. Please retry.'],
    ['a JSON null', { body: 'null' }, 'Invalid AI response. Please retry.'],
    [
      'a 502 without texts',
      { status: 502, body: { ok: false } },
      'AI server error (HTTP 502). Please retry.',
    ],
    [
      'a 400 with error and message',
      { status: 400, body: { error: 'Too long', message: 'm' } },
      'Too long',
    ],
    [
      'a 403 with a blank error',
      { status: 403, body: { error: ' ', message: 'Not allowed' } },
      'Not allowed',
    ],
  ] as [string, Answer, string][])('turns %s into its text', async (_, answer, text) => {
    fakeFetcher(() => answer);
    const error = await failure(requestAssistant('/api/ai/chat'));
    expect(error.message).toBe(text);
    expect(error.blocked).toBe(false);
  });

  it.each([
    [
      'doNotStore',
      { doNotStore: true, message: 'Contains a secret', reason: 'SECRET' },
      'Contains a secret',
      'SECRET',
    ],
    ['blocked', { blocked: true, error: 'Refused', reason: 7 }, 'Refused', undefined],
  ])('fails a 200 answer marked %s as blocked', async (_, body, text, code) => {
    fakeFetcher(() => ({ body }));
    const error = await failure(requestAssistant('/api/ai/chat'));
    expect(error).toMatchObject({ message: text, blocked: true });
    expect(error.code).toBe(code);
  });

  it('keeps the reason of an ordinary failure as its code', async () => {
    fakeFetcher(() => ({ status: 409, body: { error: 'Limit', reason: 'CHAT_TURN_LIMIT' } }));
    expect(await failure(requestAssistant('/api/ai/chat'))).toMatchObject({
      code: 'CHAT_TURN_LIMIT',
      blocked: false,
    });
  });

  it.each([
    ['AUTH_REQUIRED', 'Session expired or unauthorized. Please sign in again.'],
    ['socket hang up', 'Talvor Assistant could not connect. Please retry.'],
  ])('maps a fetcher failure %s to its text', async (reason, text) => {
    setAssistantFetcher(() => Promise.reject(new Error(reason)));
    expect((await failure(requestAssistant('/api/ai/sessions'))).message).toBe(text);
  });
});

describe('authHeaders', () => {
  it.each([
    ['abc', 'Bearer abc'],
    ['Bearer xyz', 'Bearer xyz'],
    ['', undefined],
    [new Error('no session'), undefined],
  ])('for the token %s', async (token, expected) => {
    const getAuthToken = () =>
      token instanceof Error ? Promise.reject(token) : Promise.resolve(token);
    const headers = await authHeaders({ getAuthToken });
    expect(headers['Content-Type']).toBe('application/json');
    expect(headers.Authorization).toBe(expected);
  });
});

describe('toAssistantMessage', () => {
  it('takes the reply when it is the only text, with model and provider', () => {
    const message = toAssistantMessage(
      { reply: 'Done', data: { message: '  ' }, model: 'm1', provider: 'p1' },
      1_000,
    );
    expect(message).toMatchObject({
      role: 'assistant',
      content: 'Done',
      modelUsed: 'm1',
      providerUsed: 'p1',
      createdAt: 1_000,
    });
    expect(message.id).toMatch(/^ai_[0-9a-f-]{36}$/);
  });

  it('fails when every text is blank', () => {
    expect(() => toAssistantMessage({ data: { message: ' ' }, reply: '\n', message: '' })).toThrow(
      'AI response did not include a message.',
    );
    expect(() => toAssistantMessage({ message: 42 })).toThrow(AssistantError);
  });

  it('marks only settled adds of the service as saved', () => {
    const actions = [
      { action: 'add', type: 'task', data: { title: 'a' } },
      { action: 'add', type: 'task', success: false, error: 'x' },
      { action: 'add', type: 'note', execution: 'local' },
      { action: 'find', type: 'task', results: [] },
    ];
    const saved = (data: Record<string, unknown>) =>
      toAssistantMessage({ data }).data!.actions!.map((action) => action.saved === true);

    expect(saved({ message: 'ok', actions })).toEqual([true, false, false, false]);
    expect(saved({ message: 'more?', needs_more_info: true, actions })).toEqual([
      false,
      false,
      false,
      false,
    ]);
    // The answer's own records are not changed.
    expect(actions[0]).not.toHaveProperty('saved');
  });
});

describe('malformed reply data', () => {
  const button = { label: 'Go', kind: 'prompt' };
  it.each([
    ['actions as a record', { actions: { action: 'add' } }, { actions: [] }],
    [
      'actions with null and texts',
      { actions: [null, 'x', 3, { action: 'find' }] },
      { actions: [{ action: 'find' }] },
    ],
    ['pendingForms as a text', { pendingForms: 'form' }, { pendingForms: [] }],
    [
      'pendingForms with nulls',
      { pendingForms: [null, { entity: 'task' }] },
      { pendingForms: [{ entity: 'task' }] },
    ],
    [
      'guide buttons as null',
      { guide_buttons: null, quick_buttons: [button] },
      { quick_buttons: [button] },
    ],
    ['quick buttons as a number', { quick_buttons: 5 }, { quick_buttons: [] }],
    [
      'buttons with arrays inside',
      { guide_buttons: [[button], button] },
      { guide_buttons: [button] },
    ],
    ['a form that is a list', { form: [{ entity: 'task' }] }, {}],
  ])('%s', (_, given, expected) => {
    const data = { message: 'Hi', ...given };
    const wanted = { message: 'Hi', ...expected };
    expect(normalizeReplyData(data)).toEqual(wanted);
    expect(toAssistantMessage({ data }).data).toEqual(wanted);
    const [restored] = restoreConversation([{ role: 'assistant', content: 'Hi', data }]);
    expect(restored.data).toEqual(wanted);
  });

  it('keeps members it does not know and leaves absent lists absent', () => {
    expect(normalizeReplyData({ message: 'a', intent: 'x', form: null })).toEqual({
      message: 'a',
      intent: 'x',
      form: null,
    });
    expect(normalizeReplyData('text')).toBeUndefined();
  });
});

describe('restoreConversation', () => {
  it('restores ids, data, times and models', () => {
    const actions = [
      { action: 'add', type: 'task', success: false, error: 'LOCAL_ACTION_NOT_CONFIRMED' },
    ];
    const messages = restoreConversation([
      { id: 'm1', role: 'user', content: 'add milk', createdAt: '2024-03-01T10:00:00Z' },
      {
        role: 'assistant',
        content: 'Added',
        actions,
        model: 'm',
        provider: 'p',
        createdAt: 'soon',
      },
      { id: '', role: 'assistant', content: 'Plain', actions: [], createdAt: 1_700_000_000_000 },
    ]);
    expect(messages[0]).toEqual({
      id: 'm1',
      role: 'user',
      content: 'add milk',
      createdAt: Date.parse('2024-03-01T10:00:00Z'),
      restored: true,
    });
    expect(messages[1]).toMatchObject({
      role: 'assistant',
      data: { message: 'Added', actions },
      modelUsed: 'm',
      providerUsed: 'p',
      restored: true,
    });
    // Restored actions keep the outcome the device reported; nothing is marked saved here.
    expect(messages[1].data!.actions![0].saved).toBeUndefined();
    expect(messages[1]).not.toHaveProperty('createdAt');
    expect(messages[1].id).toMatch(/^msg_[0-9a-f-]{36}$/);
    expect(messages[2].data).toBeUndefined();
    expect(messages[2].createdAt).toBe(1_700_000_000_000);
    expect(messages[2].id).toMatch(/^msg_/);
  });

  it.each([
    ['not a list', { messages: [] }],
    ['a null element', [null]],
    ['an unknown role', [{ role: 'system', content: 'x' }]],
    ['content that is not text', [{ role: 'user', content: 5 }]],
  ])('refuses a history that is %s', (_, stored) => {
    expect(() => restoreConversation(stored)).toThrow('Invalid conversation history.');
  });
});

describe('runAssistantAction', () => {
  it('posts the action and returns the whole answer', async () => {
    const calls = fakeFetcher(() => ({ body: { success: true, saved: true, data: { id: 't1' } } }));
    const action = { action: 'update', type: 'task', id: 't1', confirm: true };
    const answer = await runAssistantAction(action, { Authorization: 'Bearer t' });
    expect(answer).toEqual({ success: true, saved: true, data: { id: 't1' } });
    expect(calls[0].path).toBe('/api/v1/actions');
    expect(calls[0].init).toMatchObject({
      method: 'POST',
      headers: { Authorization: 'Bearer t', 'Content-Type': 'application/json' },
      body: JSON.stringify(action),
    });
  });

  it.each([
    [
      'a find without results',
      { action: 'find', type: 'task' },
      { success: true },
      'Action failed. Retry.',
    ],
    [
      'an add without success',
      { action: 'add', type: 'task' },
      { error: 'NOT_FOUND' },
      'NOT_FOUND',
    ],
    [
      'an add answered false',
      { action: 'add', type: 'task' },
      { success: false },
      'Action failed. Retry.',
    ],
  ])('fails %s', async (_, action, body, text) => {
    fakeFetcher(() => ({ body }));
    expect((await failure(runAssistantAction(action))).message).toBe(text);
  });

  it('accepts a find with results even without success', async () => {
    fakeFetcher(() => ({ body: { results: [], count: 0 } }));
    await expect(runAssistantAction({ action: 'find', type: 'note' })).resolves.toEqual({
      results: [],
      count: 0,
    });
  });
});

describe('deleteConversations', () => {
  it('deletes one after another and announces each confirmed deletion', async () => {
    const announced: unknown[] = [];
    const listener = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener(AI_SESSIONS_DELETED_EVENT, listener);
    const calls: { path: string; method?: string }[] = [];
    let inFlight = 0;
    let most = 0;
    setAssistantFetcher(async (path, init) => {
      calls.push({ path, method: init?.method });
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
      const body = path.endsWith('/b') ? { deleted: true } : { success: true };
      return new Response(JSON.stringify(body));
    });
    try {
      const result = await deleteConversations(['a', 'b', 'a', 'c d'], { Authorization: 'x' });
      expect(result).toEqual({ deletedIds: ['a', 'c d'], failedIds: ['b'] });
      expect(announced).toEqual([['a'], ['c d']]);
      expect(most).toBe(1);
      expect(calls.map((call) => [call.path, call.method])).toEqual([
        ['/api/ai/sessions/a', 'DELETE'],
        ['/api/ai/sessions/b', 'DELETE'],
        ['/api/ai/sessions/c%20d', 'DELETE'],
      ]);
    } finally {
      window.removeEventListener(AI_SESSIONS_DELETED_EVENT, listener);
    }
  });

  it('counts a failed request as failed and goes on', async () => {
    fakeFetcher((path) =>
      path.endsWith('/x') ? { status: 500, body: {} } : { body: { success: true } },
    );
    expect(await deleteConversations(['x', 'y'])).toEqual({ deletedIds: ['y'], failedIds: ['x'] });
  });
});

describe('buildTimeContext', () => {
  const instant = Date.parse('2024-03-01T23:30:00Z');

  it('gives +00:00 for UTC', () => {
    expect(buildTimeContext('UTC', undefined, instant)).toEqual({
      timezone: 'UTC',
      dateFormat: 'DD/MM/YYYY',
      utcOffset: '+00:00',
      localDate: '2024-03-01',
      localTime: '23:30',
      dayOfWeek: 'Friday',
      utcInstant: '2024-03-01T23:30:00.000Z',
    });
  });

  it.each([
    ['Asia/Ho_Chi_Minh', '+07:00', '2024-03-02', '06:30', 'Saturday'],
    ['America/New_York', '-05:00', '2024-03-01', '18:30', 'Friday'],
    ['Asia/Kathmandu', '+05:45', '2024-03-02', '05:15', 'Saturday'],
  ])('reads the day in %s', (zone, utcOffset, localDate, localTime, dayOfWeek) => {
    expect(buildTimeContext(zone, 'MM/DD/YYYY', instant)).toMatchObject({
      dateFormat: 'MM/DD/YYYY',
      utcOffset,
      localDate,
      localTime,
      dayOfWeek,
    });
  });

  it('writes midnight as 00, not 24', () => {
    expect(buildTimeContext('UTC', undefined, Date.parse('2024-03-02T00:05:00Z')).localTime).toBe(
      '00:05',
    );
  });
});

describe('assistantDraftKey', () => {
  it.each([
    ['msg_1:task', 'ai-msg-1-task'],
    ['', 'ai-new'],
    ['tiếng 🙂', 'ai-ti-ng--'],
    ['x'.repeat(90) + 'y'.repeat(20), 'ai-' + 'x'.repeat(80) + 'y'.repeat(20)],
  ])('for %j', (id, key) => {
    expect(assistantDraftKey(id)).toBe(key);
  });
});
