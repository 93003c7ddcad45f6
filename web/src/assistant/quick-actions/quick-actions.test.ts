import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../chat-types';
import { QuickActionRunner, runQuickAction, type QuickActionRunnerOptions } from './quick-actions';

const at = (iso: string) => () => Date.parse(iso);

describe('runQuickAction', () => {
  it.each([
    // The local date of the timezone decides "today", across a month and a year end.
    ['2026-12-28T10:00:00Z', 'UTC', '2026-12-28', '2026-12-31'],
    ['2026-12-30T20:00:00Z', 'Asia/Ho_Chi_Minh', '2026-12-31', '2027-01-03'],
    ['2027-02-27T03:00:00Z', 'America/New_York', '2027-02-26', '2027-03-01'],
  ])('asks for open tasks due today to today+3 (%s in %s)', async (now, zone, from, to) => {
    const action = vi.fn(async () => ({ results: [{ id: 't1', title: 'Pay rent' }], count: 1 }));
    const message = await runQuickAction(
      'upcoming-tasks',
      zone,
      'en',
      { Authorization: 'Bearer x' },
      { runAssistantAction: action, now: at(now) },
    );
    expect(action).toHaveBeenCalledWith(
      {
        action: 'find',
        type: 'task',
        operation: 'list',
        filters: { status: 'open', date_from: from, date_to: to },
      },
      { Authorization: 'Bearer x' },
    );
    expect(message).toMatchObject({
      role: 'assistant',
      content: 'Tasks due in the next 3 days, including today.',
      modelUsed: 'quick-action',
      providerUsed: 'local',
      data: { actions: [{ action: 'find', type: 'task', results: [{ id: 't1' }], count: 1 }] },
    });
  });

  it.each([
    ['create-task', 'en', 'task', 'Create task'],
    ['create-note', 'en', 'note', 'Create note'],
    ['create-reminder', 'vi', 'reminder', 'Tạo lời nhắc'],
  ] as const)(
    '%s makes an empty create form without a request',
    async (kind, lang, entity, text) => {
      const action = vi.fn();
      const message = await runQuickAction(kind, 'UTC', lang, {}, { runAssistantAction: action });
      expect(action).not.toHaveBeenCalled();
      expect(message.content).toBe(text);
      expect(message.data?.form).toEqual({ action: 'create', entity, data: {} });
      expect(message.data?.actions ?? []).toEqual([]);
    },
  );
});

function runnerWith(overrides: Partial<QuickActionRunnerOptions> = {}) {
  let messages: ChatMessage[] = [];
  let switches = 0;
  const calls: string[] = [];
  const options: QuickActionRunnerOptions = {
    setMessages: (change) => {
      messages = change(messages);
    },
    getAuthBearer: vi.fn(async () => 'Bearer token'),
    timezone: 'UTC',
    language: 'en',
    onOpen: () => calls.push('open'),
    onError: (message) => calls.push(`error:${message}`),
    switchCount: () => switches,
    ...overrides,
  };
  const runner = new QuickActionRunner(() => options);
  return {
    runner,
    options,
    calls,
    messages: () => messages,
    switchConversation: () => (switches += 1),
  };
}

describe('QuickActionRunner', () => {
  it('runs one action at a time and asks for the token only for the search', async () => {
    let finish!: (message: ChatMessage) => void;
    const run = vi.fn(
      (kind: string) =>
        new Promise<ChatMessage>((resolve) => {
          finish = resolve;
          void kind;
        }),
    );
    const setup = runnerWith({ run: run as unknown as QuickActionRunnerOptions['run'] });
    const first = setup.runner.run('upcoming-tasks');
    expect(setup.runner.busy).toBe(true);
    await setup.runner.run('create-task');
    await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(1));
    expect(run).toHaveBeenCalledWith('upcoming-tasks', 'UTC', 'en', {
      Authorization: 'Bearer token',
    });
    finish({ id: 'q', role: 'assistant', content: 'found' });
    await first;
    expect(setup.runner.busy).toBe(false);
    expect(setup.calls).toEqual(['error:null', 'open']);
    expect(setup.messages().map((message) => message.content)).toEqual(['found']);

    run.mockImplementation(async () => ({ id: 'n', role: 'assistant', content: 'Create note' }));
    await setup.runner.run('create-note');
    expect(setup.options.getAuthBearer).toHaveBeenCalledTimes(1);
  });

  it('drops the outcome when the conversation changed meanwhile', async () => {
    let fail!: (error: Error) => void;
    const run = vi.fn(
      () =>
        new Promise<ChatMessage>((_resolve, reject) => {
          fail = reject;
        }),
    );
    const setup = runnerWith({ run: run as unknown as QuickActionRunnerOptions['run'] });
    const running = setup.runner.run('upcoming-tasks');
    await vi.waitFor(() => expect(run).toHaveBeenCalled());
    setup.switchConversation();
    fail(new Error('offline'));
    await running;
    expect(setup.calls).toEqual(['error:null']);
    expect(setup.messages()).toEqual([]);
  });

  it('opens the view and reports a failure, with a fallback text', async () => {
    const setup = runnerWith({
      run: (async () => {
        throw new Error('');
      }) as unknown as QuickActionRunnerOptions['run'],
    });
    await setup.runner.run('upcoming-tasks');
    expect(setup.calls).toEqual(['error:null', 'open', 'error:Action failed. Retry.']);
  });
});
