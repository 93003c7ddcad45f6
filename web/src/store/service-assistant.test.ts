// The fake web service's assistant over loopback HTTP: the reply chosen for each phrase in the
// shapes the interface reads, stored conversations, the turn limit and the test controls.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ActionData, ActionFilters, SYNC_PROTOCOL_VERSION, UnifiedAction } from '../model';
import { idOf, makeTask } from '../model/test-fixtures';
import { executeLocalAction } from './local-actions';
import { DEVICE, USER, setup } from './test-support';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);
const serviceModule = (file: string) =>
  load(new URL(`../../../tools/fake-service/src/${file}`, import.meta.url).href);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';
const GRACE = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e02';
const VERSION_7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let service: Loose;
let controls: Loose;
let origin = '';
let controlOrigin = '';
let assistant: Loose;

const listen = async (server: Loose) => {
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return `http://127.0.0.1:${server.address().port}`;
};
const close = async (server: Loose) => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
};

beforeEach(async () => {
  const { createFakeService } = await serviceModule('server.ts');
  const { controlRoutes, serviceListener } = await serviceModule('controls.ts');
  const { createHandler } = await serviceModule('router.ts');
  const { createServer } = await load('node:http');
  assistant = await serviceModule('assistant.ts');
  service = createFakeService();
  const handler = createHandler(controlRoutes(service, serviceListener(service.server, 0)));
  controls = createServer((req: unknown, res: unknown) => void handler(req, res));
  origin = await listen(service.server);
  controlOrigin = await listen(controls);
});

afterEach(async () => {
  await close(service.server);
  await close(controls);
});

function headers(userId = ADA, local = true): Record<string, string> {
  const token = service.state.issueToken(service.state.accounts.get(userId));
  const result: Record<string, string> = {
    authorization: `Bearer ${token}`,
    'x-talvor-account': userId,
    'content-type': 'application/json',
  };
  if (local) result['x-talvor-execution'] = 'local';
  return result;
}

interface ChatOptions {
  sessionId?: string;
  requireExistingSession?: boolean;
  local?: boolean;
  userId?: string;
}

async function chat(text: string, options: ChatOptions = {}) {
  const response = await fetch(`${origin}/api/ai/chat`, {
    method: 'POST',
    headers: headers(options.userId, options.local ?? true),
    body: JSON.stringify({
      sessionId: options.sessionId ?? 'ses_one',
      requireExistingSession: options.requireExistingSession ?? false,
      messages: [{ role: 'user', content: text }],
      timeContext: { timezone: 'Asia/Ho_Chi_Minh', localDate: '2026-03-02' },
      locale: 'en',
    }),
  });
  const raw = await response.text();
  let body: Loose | null = null;
  try {
    body = JSON.parse(raw);
  } catch {
    body = null;
  }
  return { status: response.status, type: response.headers.get('content-type'), raw, body };
}

async function get(path: string, userId = ADA) {
  const response = await fetch(`${origin}${path}`, { headers: headers(userId) });
  return { status: response.status, body: await response.json() };
}

async function control(method: string, path: string, body?: unknown) {
  const response = await fetch(`${controlOrigin}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

// What the desktop hands its action executor: the action without the reply's own marks.
function asAction(action: Loose): Loose {
  const copy = { ...action };
  for (const member of ['execution', 'success', 'saved', 'before', 'results', 'count'])
    delete copy[member];
  return copy;
}

const expectAction = (action: Loose) =>
  expect(UnifiedAction.safeParse(asAction(action)).success).toBe(true);

// A form's filters read as the find the form will send.
const expectFormFilters = (form: Loose) =>
  expect(
    UnifiedAction.safeParse({ action: 'find', type: form.entity, filters: form.filters ?? {} })
      .success,
  ).toBe(true);

describe('replies chosen by the last message', () => {
  it.each([
    [
      'add task Buy milk due 2026-03-02 09:30',
      'task',
      { title: 'Buy milk', due_date: '2026-03-02', due_time: '09:30' },
    ],
    ['add task Buy milk due 2026-03-02', 'task', { title: 'Buy milk', due_date: '2026-03-02' }],
    ['Add task  Call  the bank', 'task', { title: 'Call the bank' }],
    ['add routine Stretch', 'routine', { title: 'Stretch', frequency: 'daily', time: '09:00' }],
    ['add note Ideas', 'note', { title: 'Ideas', content: 'Ideas' }],
    [
      'add reminder Passport',
      'reminder',
      { title: 'Passport', anchorDate: '2026-03-02', intervalMonths: 1 },
    ],
  ])('%s: a local add the desktop can run', async (text, type, values) => {
    const { status, body } = await chat(text);
    expect(status).toBe(200);
    const [action, ...rest] = body!.data.actions;
    expect(rest).toEqual([]);
    expect(action).toMatchObject({ action: 'add', type, execution: 'local', data: values });
    expect(action.operationId).toMatch(VERSION_7);
    expect(action.saved).toBeUndefined();
    expectAction(action);
    expect(body!.data.message).toEqual(expect.any(String));
    expect(body).toMatchObject({
      sessionId: 'ses_one',
      model: expect.any(String),
      provider: 'fake',
    });
  });

  it.each([
    [
      'find tasks milk',
      { action: 'find', type: 'task', operation: 'list', filters: { query: 'milk' } },
    ],
    [
      'find notes Project plan',
      { action: 'find', type: 'note', operation: 'list', filters: { query: 'Project plan' } },
    ],
    ['count tasks', { action: 'find', type: 'task', operation: 'count', filters: {} }],
  ])('%s: a local find', async (text, expected) => {
    const { body } = await chat(text);
    expect(body!.data.actions).toEqual([{ ...expected, execution: 'local' }]);
    expectAction(body!.data.actions[0]);
  });

  it('hands the desktop local actions that its executor carries out', async () => {
    const context = setup();
    try {
      context.desktop.controls.set(
        `timezone:${USER}`,
        JSON.stringify({ timezone: 'UTC', version: 1 }),
      );
      const account = { userId: USER, deviceId: DEVICE };
      context.desktop.controls.set('account', JSON.stringify({ ...account, email: 'a@b' }));
      for (const text of [
        'add task Buy milk due 2026-03-02 09:30',
        'add routine Stretch',
        'add note Ideas',
        'add reminder Passport',
        'find tasks milk',
        'find notes ideas',
        'count tasks',
      ]) {
        const { body } = await chat(text);
        const result = await executeLocalAction(account, asAction(body!.data.actions[0]));
        expect([text, result.success]).toEqual([text, true]);
      }
      const snapshot = await context.repository.snapshot();
      expect(snapshot.tasks.map((task: Loose) => task.title)).toEqual(['Buy milk']);
      expect(snapshot.routines.map((routine: Loose) => routine.title)).toEqual(['Stretch']);
      expect(snapshot.notes!.map((note: Loose) => note.title)).toEqual(['Ideas']);
    } finally {
      context.uninstall();
    }
  });

  it('proposes renaming the task found by its title, and says so when none is found', async () => {
    const task = makeTask(idOf(5), { title: 'Buy milk', revision: 4 });
    service.workspaces.of(ADA).projection.tasks.push(task);
    const { body } = await chat('rename task buy MILK to Buy oat milk');
    const [proposal] = body!.data.actions;
    expect(proposal).toMatchObject({
      action: 'update',
      type: 'task',
      id: task.id,
      revision: 4,
      data: { title: 'Buy oat milk' },
      before: { title: 'Buy milk' },
      saved: false,
    });
    expect(proposal.execution).toBeUndefined();
    expectAction(proposal);
    // What confirming it sends must read as an action too.
    expect(
      UnifiedAction.safeParse({
        ...asAction(proposal),
        confirm: true,
        operationId: crypto.randomUUID(),
      }).success,
    ).toBe(true);

    const missing = await chat('rename task Walk the dog to Walk the cat');
    expect(missing.body!.data).toEqual({
      message: 'No task titled "Walk the dog" was found.',
      actions: [],
    });
  });

  it.each([
    [
      'delete tasks milk',
      { action: 'delete', entity: 'task', filters: { query: 'milk' }, resultMode: 'delete' },
      true,
    ],
    ['delete form', { action: 'delete', entity: 'task', filters: {}, resultMode: 'delete' }, true],
    [
      'edit task milk',
      { action: 'find', entity: 'task', filters: { query: 'milk' }, resultMode: 'edit' },
      true,
    ],
    ['task form', { action: 'create', entity: 'task', data: {} }, true],
    ['task form expired', { action: 'create', entity: 'task', data: {} }, false],
    ['note form', { action: 'create', entity: 'note', data: {} }, true],
  ])('%s: a form', async (text, expected, live) => {
    const before = Date.now();
    const { body } = await chat(text);
    const { form } = body!.data;
    expect(form).toMatchObject(expected);
    expect(form.formToken.length).toBeGreaterThanOrEqual(20);
    expect(Date.parse(form.expiresAt) > before).toBe(live);
    expect(body!.data.actions).toEqual([]);
    if (form.filters) expectFormFilters(form);
    // The token travels with the form's later actions.
    expect(
      UnifiedAction.safeParse({ action: 'find', type: 'task', formToken: form.formToken }).success,
    ).toBe(true);
  });

  it('help asks for more and offers link, filter, create and prompt buttons', async () => {
    const { body } = await chat('help');
    const { data } = body!;
    expect(data.needs_more_info).toBe(true);
    const buttons: Loose[] = data.guide_buttons;
    expect(new Set(buttons.map((button) => button.kind))).toEqual(
      new Set(['link', 'filter', 'create', 'prompt']),
    );
    for (const button of buttons) expect(button.label).toEqual(expect.any(String));
    const links = buttons.filter((button) => button.kind === 'link').map((button) => button.href);
    expect(links).toContain('/tasks');
    expect(links.some((href) => href.startsWith('https://example.com/'))).toBe(true);
    const filter = buttons.find((button) => button.kind === 'filter')!;
    expect(ActionFilters.safeParse(filter.filters).success).toBe(true);
    expectFormFilters({ entity: filter.entity, filters: filter.filters });
    expect(
      ActionData.safeParse(buttons.find((button) => button.kind === 'create')!.data).success,
    ).toBe(true);
    expect(buttons.find((button) => button.kind === 'prompt')!.text).toBe('count tasks');
  });

  it('answers anything else with the fixed sentence', async () => {
    const { body } = await chat('What is the weather like?');
    expect(body!.data).toEqual({ message: assistant.FIXED_REPLY, actions: [] });
  });

  it('refuses a blocked request and fails a server error, storing neither', async () => {
    const blocked = await chat('blocked');
    expect(blocked.status).toBe(200);
    expect(blocked.body).toEqual({
      blocked: true,
      error: assistant.ASSISTANT_TEXTS.blocked,
      reason: 'CONTENT_BLOCKED',
    });
    const failed = await chat('server error', { sessionId: 'ses_two' });
    expect(failed.status).toBe(500);
    expect(failed.type).toMatch(/^text\/plain/);
    expect(() => JSON.parse(failed.raw)).toThrow();
    expect((await get('/api/ai/sessions')).body).toEqual({ sessions: [] });
  });

  it('adds a list itself and puts it on the sync feed', async () => {
    const workspace = service.workspaces.of(ADA);
    const { body } = await chat('add list Groceries');
    const [action] = body!.data.actions;
    expect(action).toMatchObject({
      action: 'add',
      type: 'list',
      data: { name: 'Groceries' },
      success: true,
      saved: true,
    });
    expect(action.execution).toBeUndefined();
    expect(body!.data.message).toMatch(/Groceries.*sync/);
    expect(workspace.projection.lists).toEqual([
      expect.objectContaining({ id: action.id, name: 'Groceries' }),
    ]);
    const pulled = await fetch(`${origin}/api/sync/pull`, {
      method: 'POST',
      headers: headers(),
      body: JSON.stringify({ protocolVersion: SYNC_PROTOCOL_VERSION, cursor: '0' }),
    }).then((response) => response.json());
    expect(
      pulled.events.flatMap((event: Loose) => event.snapshots.map((s: Loose) => s.entity.id)),
    ).toContain(action.id);
  });

  it('runs adds and finds itself for a caller that does not run them locally', async () => {
    const workspace = service.workspaces.of(ADA);
    workspace.timezone = { timezone: 'UTC', version: 1 };
    const added = await chat('add task Buy milk due 2026-03-02 09:30', { local: false });
    const [action] = added.body!.data.actions;
    expect(action).toMatchObject({ success: true, saved: true });
    expect(action.execution).toBeUndefined();
    expect(workspace.projection.tasks).toEqual([
      expect.objectContaining({
        id: action.id,
        title: 'Buy milk',
        // The zone of the request's time context.
        due: { kind: 'datetime', at: '2026-03-02T02:30:00.000Z' },
      }),
    ]);
    const found = await chat('find tasks MILK', { local: false });
    expect(found.body!.data.actions[0]).toMatchObject({
      success: true,
      count: 1,
      results: [{ id: action.id }],
    });
    const counted = await chat('count tasks', { local: false });
    expect(counted.body!.data.actions[0]).toMatchObject({ success: true, count: 1, results: [] });
    const note = await chat('add note Ideas', { local: false });
    expect(note.body!.data.actions[0]).toMatchObject({ success: true, saved: true });
    expect(workspace.projection.notes.map((each: Loose) => each.title)).toEqual(['Ideas']);
    const notes = await chat('find notes idea', { local: false });
    expect(notes.body!.data.actions[0].results).toEqual([
      expect.objectContaining({ id: note.body!.data.actions[0].id }),
    ]);
    const routine = await chat('add routine Stretch', { local: false });
    expect(routine.body!.data.actions[0]).toMatchObject({
      success: false,
      error: 'LOCAL_EXECUTION_REQUIRED',
    });
  });

  it('needs a signed-in account and a chat body that ends with a user message', async () => {
    const anonymous = await fetch(`${origin}/api/ai/chat`, { method: 'POST', body: '{}' });
    expect(anonymous.status).toBe(401);
    for (const body of [
      '{"sessionId":"ses_x","messages":[]}',
      '{"sessionId":"ses_x","messages":[{"role":"assistant","content":"hi"}]}',
      '{"messages":[{"role":"user","content":"hi"}]}',
      'not json',
    ]) {
      const response = await fetch(`${origin}/api/ai/chat`, {
        method: 'POST',
        headers: headers(),
        body,
      });
      expect(response.status).toBe(400);
    }
  });
});

describe('stored conversations', () => {
  it('lists newest first, searches titles and contents, and keeps each reply as sent', async () => {
    const first = await chat('Plan the garden', { sessionId: 'ses_a' });
    await chat('find tasks seeds', { sessionId: 'ses_a', requireExistingSession: true });
    await chat('help', { sessionId: 'ses_b' });
    await chat('hello', { sessionId: 'ses_other', userId: GRACE });

    const list = (await get('/api/ai/sessions')).body.sessions;
    expect(list.map((each: Loose) => [each.sessionId, each.title, each.turnsCount])).toEqual([
      ['ses_b', 'help', 1],
      ['ses_a', 'Plan the garden', 2],
    ]);
    expect(Date.parse(list[0].updatedAt)).not.toBeNaN();

    const search = async (q: string) =>
      (await get(`/api/ai/sessions?q=${encodeURIComponent(q)}`)).body.sessions.map(
        (each: Loose) => each.sessionId,
      );
    expect(await search('GARDEN')).toEqual(['ses_a']);
    expect(await search('seeds')).toEqual(['ses_a']);
    expect(await search('options below')).toEqual(['ses_b']);
    expect(await search('nothing like this')).toEqual([]);

    const history = (await get('/api/ai/sessions/ses_a')).body;
    expect(history.session).toEqual(list[1]);
    expect(history.messages.map((each: Loose) => [each.role, each.content])).toEqual([
      ['user', 'Plan the garden'],
      ['assistant', assistant.FIXED_REPLY],
      ['user', 'find tasks seeds'],
      ['assistant', 'Here are the tasks matching "seeds".'],
    ]);
    expect(history.messages[1].data).toEqual(first.body!.data);
    expect(history.messages[3].data.actions).toEqual([
      {
        action: 'find',
        type: 'task',
        operation: 'list',
        filters: { query: 'seeds' },
        execution: 'local',
      },
    ]);
    for (const message of history.messages) {
      expect(message.id).toEqual(expect.any(String));
      expect(Date.parse(message.createdAt)).not.toBeNaN();
    }
    // Another account's conversation is not there.
    expect((await get('/api/ai/sessions/ses_other')).status).toBe(404);
  });

  it('deletes a conversation, after which it cannot be continued', async () => {
    await chat('hello', { sessionId: 'ses_gone' });
    await chat('hello', { sessionId: 'ses_kept' });
    const remove = (id: string) =>
      fetch(`${origin}/api/ai/sessions/${encodeURIComponent(id)}`, {
        method: 'DELETE',
        headers: headers(),
      }).then(async (response) => ({ status: response.status, body: await response.json() }));
    expect(await remove('ses_gone')).toEqual({ status: 200, body: { success: true } });
    expect((await remove('ses_gone')).status).toBe(404);
    expect(
      (await get('/api/ai/sessions')).body.sessions.map((each: Loose) => each.sessionId),
    ).toEqual(['ses_kept']);
    expect((await get('/api/ai/sessions/ses_gone')).status).toBe(404);

    const continued = await chat('hello again', {
      sessionId: 'ses_gone',
      requireExistingSession: true,
    });
    expect(continued.status).toBe(409);
    expect(continued.body).toEqual({
      error: assistant.ASSISTANT_TEXTS.unavailable,
      reason: 'CHAT_SESSION_UNAVAILABLE',
    });
  });

  it('answers 100 turns of a conversation and refuses the next with the turn-limit code', async () => {
    const seeded = await control('POST', `/assistant/${ADA}/conversations`, { turns: 99 });
    expect(seeded).toEqual({
      status: 200,
      body: { sessionId: expect.stringMatching(/^ses_/), turnsCount: 99 },
    });
    const { sessionId } = seeded.body;

    const hundredth = await chat('one more', { sessionId, requireExistingSession: true });
    expect(hundredth.status).toBe(200);
    expect(hundredth.body!.turnsCount).toBe(100);
    const refused = await chat('and another', { sessionId, requireExistingSession: true });
    expect(refused.status).toBe(409);
    expect(refused.body).toEqual({
      error: assistant.ASSISTANT_TEXTS.turnLimit,
      reason: 'CHAT_TURN_LIMIT',
    });

    const history = (await get(`/api/ai/sessions/${sessionId}`)).body;
    expect(history.session.turnsCount).toBe(100);
    expect(history.messages).toHaveLength(200);
    // A new conversation is not limited by the old one.
    expect((await chat('and another', { sessionId: 'ses_fresh' })).status).toBe(200);
  });
});

describe('test controls', () => {
  it('logs each account’s chat bodies as sent and forgets them on request', async () => {
    await chat('hello', { sessionId: 'ses_log' });
    await chat('hi', { sessionId: 'ses_grace', userId: GRACE });
    const log = await control('GET', `/assistant/${ADA}/requests`);
    expect(log.status).toBe(200);
    expect(log.body.requests).toEqual([
      {
        sessionId: 'ses_log',
        requireExistingSession: false,
        messages: [{ role: 'user', content: 'hello' }],
        timeContext: { timezone: 'Asia/Ho_Chi_Minh', localDate: '2026-03-02' },
        locale: 'en',
      },
    ]);
    expect((await control('DELETE', `/assistant/${ADA}/requests`)).body).toEqual({ requests: [] });
    expect((await control('GET', `/assistant/${ADA}/requests`)).body.requests).toEqual([]);
    expect((await control('GET', `/assistant/${GRACE}/requests`)).body.requests).toHaveLength(1);
  });

  it('holds replies for the set delay: the request is logged before its answer is stored', async () => {
    expect(await control('POST', `/assistant/${ADA}/delay`, { ms: 400 })).toEqual({
      status: 200,
      body: { ms: 400 },
    });
    const pending = chat('slow one', { sessionId: 'ses_slow' });
    while ((await control('GET', `/assistant/${ADA}/requests`)).body.requests.length === 0) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    expect((await get('/api/ai/sessions')).body.sessions).toEqual([]);
    expect((await pending).status).toBe(200);
    expect((await get('/api/ai/sessions')).body.sessions).toHaveLength(1);
    await control('POST', `/assistant/${ADA}/delay`, { ms: 0 });
  });

  it.each([
    ['POST', `/assistant/${ADA}/delay`, { ms: -1 }, 400],
    ['POST', `/assistant/${ADA}/delay`, { ms: 1.5 }, 400],
    ['POST', `/assistant/${ADA}/conversations`, { turns: 0 }, 400],
    ['POST', `/assistant/${ADA}/conversations`, { turns: 101 }, 400],
    ['POST', `/assistant/${idOf(9)}/conversations`, { turns: 1 }, 404],
    ['GET', '/assistant/not-an-id/requests', undefined, 404],
    ['POST', `/assistant/${ADA}/unknown`, {}, 404],
  ])('%s %s %j: refused', async (method, path, body, status) => {
    expect((await control(method, path, body)).status).toBe(status);
  });

  it('seeds a titled conversation that the list shows', async () => {
    const { body } = await control('POST', `/assistant/${GRACE}/conversations`, {
      turns: 3,
      title: 'Old plans',
    });
    expect((await get('/api/ai/sessions', GRACE)).body.sessions).toEqual([
      {
        sessionId: body.sessionId,
        title: 'Old plans',
        updatedAt: expect.any(String),
        turnsCount: 3,
      },
    ]);
  });
});
