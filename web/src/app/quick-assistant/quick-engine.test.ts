import { describe, expect, it, vi } from 'vitest';
import { AssistantError, type ChatMessage } from '../../assistant/chat-types';
import { ConversationSessions } from '../../assistant/conversations/conversation-sessions';
import { LAST_QUICK_SESSION_KEY, QuickEngine } from './quick-engine';

type Answer = Record<string, unknown>;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const reply = (text: string): ChatMessage => ({
  id: `ai_${text}`,
  role: 'assistant',
  content: text,
});

function setup(
  options: {
    sessions?: { sessionId: string; turnsCount: number }[];
    histories?: Record<string, { role: string; content: string }[]>;
    chat?: (body: Answer) => Promise<Answer>;
    storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
  } = {},
) {
  const chatBodies: Answer[] = [];
  const requestAssistant = vi.fn(async (path: string, init: RequestInit): Promise<Answer> => {
    if (path === '/api/ai/sessions') {
      return {
        sessions: (options.sessions ?? []).map((entry) => ({
          title: entry.sessionId,
          updatedAt: '2026-12-01T00:00:00Z',
          ...entry,
        })),
      };
    }
    if (path.startsWith('/api/ai/sessions/')) {
      const id = decodeURIComponent(path.slice('/api/ai/sessions/'.length));
      const turns = options.sessions?.find((entry) => entry.sessionId === id)?.turnsCount ?? 0;
      return { messages: options.histories?.[id] ?? [], session: { turnsCount: turns } };
    }
    const body = JSON.parse(String(init.body)) as Answer;
    chatBodies.push(body);
    return options.chat ? options.chat(body) : { reply: 'ok' };
  });
  const sessions = new ConversationSessions(async () => ({}), {
    requestAssistant,
    restoreConversation: (messages) =>
      (messages as ChatMessage[]).map((message, index) => ({ ...message, id: `m${index}` })),
    deleteConversations: async () => ({ deletedIds: [], failedIds: [] }),
  });
  const store = new Map<string, string>();
  const storage =
    options.storage === undefined
      ? {
          getItem: (key: string) => store.get(key) ?? null,
          setItem: (key: string, value: string) => void store.set(key, value),
        }
      : options.storage;
  const sync = vi.fn();
  const engine = new QuickEngine({
    sessions,
    headers: async () => ({}),
    requestAssistant,
    toAssistantMessage: (answer) => {
      if (typeof answer.reply !== 'string') throw new AssistantError('no text');
      const message = reply(answer.reply);
      return answer.actions ? { ...message, data: { actions: answer.actions as [] } } : message;
    },
    timeContext: () => ({ timezone: 'UTC' }),
    locale: () => 'en',
    sync,
    storage,
    now: () => 1000,
    randomId: () => 'r1',
  });
  return { engine, sessions, chatBodies, store, sync, requestAssistant };
}

describe('QuickEngine sending', () => {
  it('keeps the text in the composer while the conversation is busy, with no queue', async () => {
    const answer = deferred<Answer>();
    const { engine, sessions, chatBodies } = setup({ chat: () => answer.promise });
    engine.setComposer('first');
    const first = engine.send();
    await vi.waitFor(() => expect(chatBodies).toHaveLength(1));
    expect(engine.getState().composer).toBe('');

    engine.setComposer('second');
    await engine.send();
    expect(engine.getState().composer).toBe('second');
    expect(sessions.getState().messages.map((message) => message.content)).toEqual(['first']);

    answer.resolve({ reply: 'done' });
    await first;
    expect(chatBodies).toHaveLength(1);
    // Once the answer is in, the same text goes out: the busy refusal held no guard.
    await engine.send();
    expect(chatBodies).toHaveLength(2);
    expect(chatBodies[1]!.messages).toEqual([
      { role: 'user', content: 'first' },
      { role: 'assistant', content: 'done' },
      { role: 'user', content: 'second' },
    ]);
  });

  it('shows a network failure as an assistant message, not a failed user message', async () => {
    const { engine, sessions } = setup({
      chat: async () => {
        throw new AssistantError('Talvor Assistant could not connect. Please retry.');
      },
    });
    await engine.send('hello');
    expect(sessions.getState().messages).toEqual([
      expect.objectContaining({ role: 'user', content: 'hello', id: 'quick_usr_1000' }),
      expect.objectContaining({
        id: 'ai_r1',
        role: 'assistant',
        content: 'Talvor Assistant could not connect. Please retry.',
      }),
    ]);
    expect(sessions.getState().messages[0]!.failed).toBeUndefined();
    expect(engine.getState().error).toBeNull();
  });

  it('falls back to "Network error" and withdraws a blocked message into the panel error', async () => {
    const plain = setup({ chat: () => Promise.reject(new Error('')) });
    await plain.engine.send('hi');
    expect(plain.sessions.getState().messages.at(-1)!.content).toBe('Network error');

    const blocked = setup({
      chat: () => Promise.reject(new AssistantError('Not allowed here.', { blocked: true })),
    });
    await blocked.engine.send('hi');
    expect(blocked.sessions.getState().messages).toEqual([]);
    expect(blocked.engine.getState().error).toBe('Not allowed here.');
  });

  it('starts a new conversation when sending from the history view', async () => {
    const { engine, sessions, chatBodies, store } = setup({
      sessions: [{ sessionId: 'old', turnsCount: 2 }],
      histories: { old: [{ role: 'user', content: 'earlier' }] },
    });
    await engine.reloadList();
    await engine.open('old');
    engine.setView('sessions');
    await engine.send('fresh start');
    expect(engine.getState().view).toBe('chat');
    expect(sessions.getState().currentId).not.toBe('old');
    expect(chatBodies[0]).toMatchObject({
      sessionId: sessions.getState().currentId,
      requireExistingSession: false,
      messages: [{ role: 'user', content: 'fresh start' }],
    });
    expect(store.get(LAST_QUICK_SESSION_KEY)).toBe(sessions.getState().currentId);
  });

  it('holds a text for a new conversation at 100 turns and sends it there on continue', async () => {
    const { engine, sessions, chatBodies } = setup({
      sessions: [{ sessionId: 'full', turnsCount: 100 }],
    });
    await engine.reloadList();
    await engine.open('full');
    await engine.send('one more');
    expect(chatBodies).toHaveLength(0);
    expect(engine.pendingOffer()).toEqual({ sessionId: 'full', text: 'one more' });
    // A further send waits for the offer to be taken.
    await engine.send('another');
    expect(chatBodies).toHaveLength(0);

    await engine.continueInNewConversation();
    expect(sessions.getState().currentId).not.toBe('full');
    expect(chatBodies[0]).toMatchObject({ messages: [{ role: 'user', content: 'one more' }] });
    expect(engine.pendingOffer()).toBeNull();
  });
});

describe('QuickEngine conversations', () => {
  const list = [
    { sessionId: 'newest', turnsCount: 1 },
    { sessionId: 'remembered', turnsCount: 3 },
  ];

  it('reopens the conversation last used in the panel', async () => {
    const { engine, sessions, store } = setup({
      sessions: list,
      histories: { remembered: [{ role: 'user', content: 'from before' }] },
    });
    store.set(LAST_QUICK_SESSION_KEY, 'remembered');
    await engine.reloadList();
    engine.firstView();
    await vi.waitFor(() => expect(sessions.getState().historyLoadingId).toBeNull());
    expect(sessions.getState().currentId).toBe('remembered');
    expect(sessions.getState().messages[0]!.content).toBe('from before');
    expect(engine.turnCount('remembered')).toBe(3);
  });

  it.each([
    ['an id no longer listed', 'gone'],
    ['nothing stored', null],
  ])('opens the newest conversation for %s', async (_case, stored) => {
    const { engine, sessions, store } = setup({ sessions: list });
    if (stored) store.set(LAST_QUICK_SESSION_KEY, stored);
    await engine.reloadList();
    engine.firstView();
    await vi.waitFor(() => expect(sessions.getState().historyLoadingId).toBeNull());
    expect(sessions.getState().currentId).toBe('newest');
  });

  it('ignores storage that throws', async () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    const { engine, sessions } = setup({ sessions: list, storage: broken });
    await engine.reloadList();
    engine.firstView();
    await vi.waitFor(() => expect(sessions.getState().historyLoadingId).toBeNull());
    expect(sessions.getState().currentId).toBe('newest');
    expect(() => engine.newConversation()).not.toThrow();
  });

  it('remembers a new conversation and closes the dialogs on a switch', async () => {
    const { engine, sessions, store } = setup({ sessions: list });
    engine.openEdit({ action: 'update', entity: 'task', id: 't1' });
    engine.newConversation();
    expect(store.get(LAST_QUICK_SESSION_KEY)).toBe(sessions.getState().currentId);
    expect(engine.getState().editForm).toBeNull();
    expect(engine.switchCount()).toBe(1);
  });

  it('drops a reply when the user has switched conversations meanwhile', async () => {
    const answer = deferred<Answer>();
    const { engine, sessions } = setup({ chat: () => answer.promise });
    const sent = engine.send('slow');
    engine.newConversation();
    answer.resolve({ reply: 'late' });
    await sent;
    expect(sessions.getState().messages).toEqual([]);
  });
});
