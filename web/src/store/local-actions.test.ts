// The local action executor (derived ids, exactly once, duplicate guard, names, reminders,
// finds) and desktopFetch's action API, chat post-processing and header rules.

import { afterEach, describe, expect, it } from 'vitest';
import { createDesktopFetch, looksVietnamese } from './desktop-fetch';
import { deriveReminderId, executeLocalAction, type LocalActionDeps } from './local-actions';
import type { ApiResponse } from './bridge';
import { DEVICE, USER, outcome, setup } from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

const NOW = Date.parse('2026-03-10T12:00:00.000Z');
const account = { userId: USER, deviceId: DEVICE };
const opId = (n: number) => `0195f000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;

function start(now = { value: NOW }) {
  const context = setup();
  cleanup = context.uninstall;
  context.desktop.controls.set('account', JSON.stringify({ ...account, email: 'a@b' }));
  context.desktop.controls.set(`timezone:${USER}`, JSON.stringify({ timezone: 'UTC', version: 1 }));
  const deps: LocalActionDeps = { now: () => now.value };
  const run = (action: Record<string, unknown>) => executeLocalAction(account, action, deps);
  return { ...context, deps, run, now };
}

const addTask = (n: number, data: Record<string, unknown>) => ({
  action: 'add',
  type: 'task',
  operationId: opId(n),
  data,
});

describe('derived ids', () => {
  it('keeps the operation id’s time stamp and is stable', async () => {
    const id = await deriveReminderId(`task:${opId(1)}`, true);
    expect(id).toMatch(/^0195f000-0000-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await deriveReminderId(`task:${opId(1)}`, true)).toBe(id);
    expect(await deriveReminderId(`task:${opId(1)}`)).not.toBe(id);
    expect(await deriveReminderId('no uuid here')).toMatch(/^01900000-0000-7/);
  });
});

describe('executing actions', () => {
  it('runs the same add once and refuses its id with other content', async () => {
    const { run, repository } = start();
    const first = await run(addTask(1, { title: 'Buy milk' }));
    expect(first).toMatchObject({ success: true, saved: true, data: { title: 'Buy milk' } });
    expect(await run(addTask(1, { title: 'Buy milk' }))).toEqual(first);
    expect((await repository.snapshot()).tasks).toHaveLength(1);
    expect(await outcome(run(addTask(1, { title: 'Buy bread' })))).toBe('IDEMPOTENCY_KEY_REUSED');
  });

  it.each([
    [23, 'TASK_DUPLICATE_24H'],
    [25, 'OK'],
  ])('guards a title added %i hours ago', async (hours, expected) => {
    const clock = { value: NOW - hours * 3_600_000 };
    const { run } = start(clock);
    const earlier = await run(addTask(1, { title: 'buy milk' }));
    clock.value = NOW;
    const result = await outcome(run(addTask(2, { title: ' Buy  milk ' })));
    expect(result.split(':')[0]).toBe(expected);
    if (expected !== 'OK') expect(result).toContain(String(earlier.id));
  });

  it('creates a missing tag first with the derived id of its position', async () => {
    const { run, repository } = start();
    await repository.commit(
      {
        operationId: opId(90),
        deviceId: DEVICE,
        command: { type: 'tag.create', id: opId(91), name: 'Work' },
      },
      '2026-03-01T00:00:00.000Z',
    );
    const result = await run(addTask(1, { title: 'Plan', tags: ['#work', 'Fresh'] }));
    const freshId = await deriveReminderId(`task:${opId(1)}:tag:1`, true);
    expect((result.data as { tagIds: string[] }).tagIds.sort()).toEqual([opId(91), freshId].sort());
    const queue = (await repository.read()).queue.map((entry) => entry.operation.command.type);
    expect(queue).toEqual(['tag.create', 'tag.create', 'task.create']);
  });

  it('needs a clock time for a due reminder and sets it when one is given', async () => {
    const { run, repository } = start();
    expect(
      await outcome(run(addTask(1, { title: 'Call', due_date: '2026-03-12', remindAtDue: true }))),
    ).toBe('REMINDER_DUE_DATETIME_REQUIRED');
    const result = await run(
      addTask(2, { title: 'Call', due_date: '2026-03-12', due_time: '09:30', remindAtDue: true }),
    );
    expect(result.data).toMatchObject({
      due: { kind: 'datetime', at: '2026-03-12T09:30:00.000Z' },
    });
    const [reminder] = (await repository.snapshot()).reminders;
    expect(reminder).toMatchObject({
      triggerKind: 'before_due',
      offsetMinutes: 0,
      taskId: result.id,
    });
    expect(
      await outcome(
        run({
          action: 'update',
          type: 'task',
          id: (await run(addTask(3, { title: 'Other' }))).id,
          revision: 0,
          operationId: opId(4),
          data: { windowMinutes: 15 },
        }),
      ),
    ).toBe('REMINDER_NOT_ENABLED');
  });

  it('leaves neither commands nor a receipt when a later command fails', async () => {
    const { run, repository } = start();
    expect(await outcome(run(addTask(1, { title: 'Plan', tags: ['New'], list: 'Nowhere' })))).toBe(
      'CATEGORY_LIST_OR_TAG_NOT_FOUND_OR_AMBIGUOUS',
    );
    const document = await repository.read();
    expect(document.queue).toHaveLength(0);
    expect(document.actionReceipts ?? {}).toEqual({});
  });

  it('archives a reminder entry by its active flag, but only on its own', async () => {
    const { run } = start();
    const added = await run({
      action: 'add',
      type: 'reminder',
      operationId: opId(1),
      data: { title: 'Passport', anchorDate: '2026-06-01', intervalMonths: null },
    });
    expect(added.data).toMatchObject({
      title: 'Passport',
      daysBefore: 7,
      time: '09:00',
      timezone: 'UTC',
    });
    const update = (n: number, data: Record<string, unknown>) =>
      run({
        action: 'update',
        type: 'reminder',
        id: added.id,
        revision: 0,
        operationId: opId(n),
        data,
      });
    expect(await outcome(update(2, { active: false, title: 'X' }))).not.toBe('OK');
    const archived = await update(3, { active: false });
    expect((archived.data as { archivedAt: string | null }).archivedAt).not.toBeNull();
  });

  it('finds open tasks by default and counts when asked', async () => {
    const { run, repository } = start();
    const done = await run(addTask(1, { title: 'Done', status: 'completed' }));
    await run(addTask(2, { title: 'Open' }));
    expect(done.data).toMatchObject({ status: 'completed' });
    const find = (filters: Record<string, unknown>) =>
      run({ action: 'find', type: 'task', filters });
    expect((await find({})).results).toMatchObject([
      { title: 'Open', remindAtDue: false, windowMinutes: 0 },
    ]);
    expect((await find({ status: 'all' })).count).toBe(2);
    expect(await find({ status: 'all', operation: 'count' })).toMatchObject({
      count: 2,
      results: [],
    });
    expect((await find({ query: 'OPE' })).count).toBe(1);
    const writes = (await repository.read()).generation;
    await find({});
    expect((await repository.read()).generation).toBe(writes);
  });

  it('refuses list actions and a signed-out session', async () => {
    const { run, desktop } = start();
    expect(await outcome(run({ action: 'find', type: 'list' }))).toBe('UNSUPPORTED_ACTION');
    desktop.controls.set('logout-pending', JSON.stringify(account));
    expect(await outcome(run(addTask(1, { title: 'x' })))).toBe('AUTH_REQUIRED');
  });
});

describe('desktopFetch', () => {
  function fetcher(answer: (path: string, headers: Record<string, string>) => ApiResponse) {
    const context = start();
    const requests: {
      path: string;
      method: string;
      headers: Record<string, string>;
      body: string | null;
    }[] = [];
    const desktopFetch = createDesktopFetch({
      token: async () => 'session-token',
      apiRequest: async (path, method, headers, body) => {
        requests.push({ path, method, headers, body });
        return answer(path, headers);
      },
      actions: context.deps,
    });
    return { ...context, desktopFetch, requests };
  }
  const post = (body: unknown) => ({
    method: 'POST',
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });

  it.each([
    ['[]', 400, 'VALIDATION_FAILED'],
    ['not json', 400, 'VALIDATION_FAILED'],
    [
      { actions: Array.from({ length: 21 }, () => ({ action: 'find', type: 'task' })) },
      400,
      'UNSUPPORTED_ACTION',
    ],
    [{ actions: [{ action: 'find', type: 'list' }] }, 400, 'UNSUPPORTED_ACTION'],
    [{ actions: [] }, 400, 'UNSUPPORTED_ACTION'],
  ])('answers the action body %j locally with %i', async (body, status, error) => {
    const { desktopFetch, requests } = fetcher(() => ({
      status: 500,
      body: '',
      content_type: 'text/plain',
    }));
    const response = await desktopFetch('/api/v1/actions', post(body));
    expect(response.status).toBe(status);
    expect(await response.json()).toEqual({ success: false, error });
    expect(requests).toHaveLength(0);
  });

  it('answers a batch with one failure as a partial success, and a duplicate with 409', async () => {
    const { desktopFetch } = fetcher(() => ({ status: 500, body: '', content_type: 'text/plain' }));
    const response = await desktopFetch(
      '/api/v1/actions',
      post({
        actions: [
          addTask(1, { title: 'One' }),
          {
            action: 'update',
            type: 'task',
            id: opId(77),
            revision: 0,
            operationId: opId(2),
            data: { title: 'x' },
          },
        ],
      }),
    );
    expect(response.status).toBe(200);
    const body = (await response.json()) as {
      success: boolean;
      actions: { success: boolean; error?: string }[];
    };
    expect(body.success).toBe(false);
    expect(body.actions.map((result) => [result.success, result.error])).toEqual([
      [true, undefined],
      [false, 'ENTITY_NOT_FOUND'],
    ]);
    const duplicate = await desktopFetch('/api/v1/actions', post(addTask(3, { title: 'one' })));
    expect(duplicate.status).toBe(409);
    const answer = (await duplicate.json()) as {
      error: string;
      duplicateResult: { resultMode: string; count: number };
    };
    expect(answer.error).toMatch(/^TASK_DUPLICATE_24H:/);
    expect(answer.duplicateResult).toMatchObject({ resultMode: 'duplicate', count: 1 });
  });

  it('keeps a caller’s own authorization header in any letter case and signs the rest', async () => {
    const { desktopFetch, requests } = fetcher(() => ({
      status: 204,
      body: '',
      content_type: 'application/json',
    }));
    const own = await desktopFetch('/api/account/tokens', {
      headers: { AUTHORIZATION: 'Bearer mine' },
    });
    expect(own.status).toBe(204);
    expect(own.body).toBeNull();
    await desktopFetch('/api/account/tokens', { headers: { 'Content-Type': 'application/json' } });
    expect(requests.map((request) => request.headers)).toEqual([
      { authorization: 'Bearer mine', 'x-talvor-account': USER },
      {
        'content-type': 'application/json',
        authorization: 'Bearer session-token',
        'x-talvor-account': USER,
      },
    ]);
    expect(await outcome(desktopFetch('/other'))).toBe('VALIDATION_FAILED');
  });

  it('runs a chat reply’s local actions and says so in the reply’s language', async () => {
    const reply = {
      data: {
        message: 'Tôi sẽ thêm việc này',
        actions: [
          { ...addTask(1, { title: 'From chat' }), execution: 'local' },
          { action: 'find', type: 'list' },
        ],
      },
    };
    const { desktopFetch, requests, repository } = fetcher(() => ({
      status: 200,
      body: JSON.stringify(reply),
      content_type: 'application/json',
    }));
    const response = await desktopFetch('/api/ai/chat', post({ message: 'hi' }));
    const body = (await response.json()) as {
      data: { message: string; actions: Record<string, unknown>[] };
    };
    expect(requests[0].headers['x-talvor-execution']).toBe('local');
    expect(body.data.actions[0]).toMatchObject({ success: true, saved: true });
    expect(body.data.actions[0].execution).toBeUndefined();
    expect(body.data.actions[1]).toEqual({ action: 'find', type: 'list' });
    expect(body.data.message).toBe('Đã lưu trên thiết bị này.');
    expect((await repository.snapshot()).tasks.map((task) => task.title)).toEqual(['From chat']);
  });

  it.each([
    ['only the service saved', [], 'Added the list "Groceries". It syncs to this device soon.'],
    [
      'this PC saved too',
      [{ ...addTask(1, { title: 'Milk' }), execution: 'local' }],
      'Saved on this device.',
    ],
  ])(
    'keeps to the truth of where a reply’s items were saved when %s',
    async (_case, local, expected) => {
      const serviceAdd = {
        action: 'add',
        type: 'list',
        id: opId(50),
        data: { name: 'Groceries' },
        success: true,
        saved: true,
      };
      const message = 'Added the list "Groceries". It syncs to this device soon.';
      const { desktopFetch } = fetcher(() => ({
        status: 200,
        body: JSON.stringify({ data: { message, actions: [serviceAdd, ...local] } }),
        content_type: 'application/json',
      }));
      const response = await desktopFetch('/api/ai/chat', post({ message: 'hi' }));
      const body = (await response.json()) as { data: { message: string } };
      expect(body.data.message).toBe(expected);
    },
  );

  it('drops an answer that arrives after the time-out or after a sign-out', async () => {
    const controller = new AbortController();
    let onCall: () => void = () => undefined;
    const { desktopFetch, desktop } = fetcher(() => {
      onCall();
      return { status: 200, body: '{}', content_type: 'application/json' };
    });
    onCall = () => controller.abort(new DOMException('Timed out', 'TimeoutError'));
    await expect(
      desktopFetch('/api/account/tokens', { signal: controller.signal }),
    ).rejects.toMatchObject({ name: 'TimeoutError' });
    onCall = () => desktop.controls.set('logout-pending', JSON.stringify(account));
    expect(await outcome(desktopFetch('/api/account/tokens'))).toBe('AUTH_REQUIRED');
  });

  it('refuses without a signed-in account', async () => {
    const { desktopFetch, desktop } = fetcher(() => ({
      status: 200,
      body: '{}',
      content_type: 'application/json',
    }));
    desktop.controls.delete('account');
    expect(await outcome(desktopFetch('/api/account/tokens'))).toBe('AUTH_REQUIRED');
  });

  it.each([
    ['Saved', false],
    ['Đã lưu', true],
    ['Café', true],
    ['Tôi', true],
    ['plain text', false],
  ])('tells whether %s reads as Vietnamese', (text, expected) => {
    expect(looksVietnamese(text)).toBe(expected);
  });
});
