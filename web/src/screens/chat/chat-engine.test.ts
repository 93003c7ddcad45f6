import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AssistantError, type ChatMessage } from '../../assistant/chat-types';
import {
  ConversationSessions,
  type ConversationClient,
} from '../../assistant/conversations/conversation-sessions';
import { capHistory, ChatEngine, REPEAT_GUARD_MS } from './chat-engine';

interface Call {
  path: string;
  body: Record<string, unknown>;
  resolve(answer: Record<string, unknown>): void;
  reject(error: unknown): void;
}

function harness() {
  const calls: Call[] = [];
  const actions: Record<string, unknown>[] = [];
  const requestAssistant = vi.fn(
    (path: string, options: RequestInit) =>
      new Promise<Record<string, unknown>>((resolve, reject) => {
        if (path === '/api/ai/sessions') {
          resolve({ sessions: [] });
          return;
        }
        calls.push({
          path,
          body: JSON.parse(String(options.body ?? '{}')) as Record<string, unknown>,
          resolve,
          reject,
        });
      }),
  );
  const client: ConversationClient = {
    requestAssistant,
    restoreConversation: (messages) => messages as ChatMessage[],
    deleteConversations: async (ids) => ({ deletedIds: ids, failedIds: [] }),
  };
  const sessions = new ConversationSessions(async () => ({}), client);
  const sync = vi.fn();
  const engine = new ChatEngine({
    sessions,
    headers: async () => ({ Authorization: 'Bearer t' }),
    requestAssistant,
    toAssistantMessage: (answer) => ({
      id: `ai_${calls.length}`,
      role: 'assistant',
      content: String(answer.reply),
      data: answer.data as ChatMessage['data'],
    }),
    runAssistantAction: vi.fn(async (action: Record<string, unknown>) => {
      actions.push(action);
      return { success: true };
    }),
    timeContext: () => ({ timezone: 'UTC' }),
    locale: () => 'en',
    sync,
    t: (_key, fallback) => fallback,
  });
  const chats = () => calls.filter((call) => call.path === '/api/ai/chat');
  const texts = () => sessions.getState().messages.map((message) => message.content);
  return { engine, sessions, calls, chats, actions, sync, texts };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe('capHistory', () => {
  it('drops the oldest messages to stay under the budget and always keeps the newest', () => {
    const long = 'x'.repeat(15_000);
    const messages = Array.from({ length: 200 }, (_, index) => ({
      role: index % 2 ? ('assistant' as const) : ('user' as const),
      content: `${index} ${long}`,
    }));
    const kept = capHistory(messages);
    expect(new TextEncoder().encode(JSON.stringify(kept)).length).toBeLessThanOrEqual(512 * 1024);
    expect(kept.length).toBeGreaterThan(10);
    expect(kept.at(-1)!.content).toBe(messages.at(-1)!.content);
    expect(kept[0]!.content.startsWith(`${200 - kept.length} `)).toBe(true);
    expect(capHistory([{ role: 'user', content: 'y'.repeat(100) }], 10)).toHaveLength(1);
    expect(Object.keys(kept[0]!)).toEqual(['role', 'content']);
  });

  it('is what a long conversation sends', async () => {
    const h = harness();
    const long = 'é'.repeat(15_000);
    h.sessions.setMessages(
      Array.from({ length: 200 }, (_, index) => ({
        id: `m${index}`,
        role: index % 2 ? 'assistant' : 'user',
        content: long,
      })),
    );
    void h.engine.send('latest');
    await flush();
    const body = JSON.stringify(h.chats()[0]!.body);
    expect(new TextEncoder().encode(body).length).toBeLessThan(600 * 1024);
    expect((h.chats()[0]!.body.messages as ChatMessage[]).at(-1)!.content).toBe('latest');
  });
});

describe('input limits', () => {
  it('accepts exactly 16,000 characters and keeps a longer text in the composer', async () => {
    const h = harness();
    const exact = 'a'.repeat(16_000);
    h.engine.setComposer(`${exact}b`);
    await h.engine.send();
    expect(h.engine.getState().toast).toBe('Message exceeds 16,000 characters.');
    expect(h.engine.getState().composer).toBe(`${exact}b`);
    h.engine.closeToast();
    h.engine.setComposer(exact);
    void h.engine.send();
    await flush();
    expect(h.chats()).toHaveLength(1);
    expect(h.engine.getState().toast).toBeNull();
  });

  it('names the word count of an instruction over 200 words', async () => {
    const h = harness();
    await h.engine.send(Array.from({ length: 201 }, () => 'word').join(' '));
    expect(h.engine.getState().toast).toBe(
      'Instructions exceed 200 words (201/200 words). Please shorten the request.',
    );
    expect(h.chats()).toHaveLength(0);
  });
});

describe('queue and repeat guard', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ignores a repeated text while it runs and accepts it after the reply', async () => {
    const h = harness();
    h.engine.setComposer('add task Buy milk');
    void h.engine.send();
    await flush();
    expect(h.chats()).toHaveLength(1);
    h.engine.setComposer('add task Buy milk');
    await h.engine.send();
    expect(h.engine.getState().composer).toBe('add task Buy milk');
    expect(h.engine.getState().queue).toHaveLength(0);
    h.chats()[0]!.resolve({ reply: 'Saved' });
    await flush();
    void h.engine.send();
    await flush();
    expect(h.chats()).toHaveLength(2);
    expect(h.chats()[1]!.body.requireExistingSession).toBe(true);
  });

  it('queues other texts while busy and sends them one after another', async () => {
    const h = harness();
    void h.engine.send('one');
    await flush();
    await h.engine.send('two');
    await h.engine.send('three');
    expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['two', 'three']);
    h.chats()[0]!.resolve({ reply: 'r1' });
    await flush();
    expect(h.chats()).toHaveLength(2);
    expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['three']);
    h.chats()[1]!.resolve({ reply: 'r2' });
    await flush();
    expect(h.chats().map((call) => (call.body.messages as ChatMessage[]).at(-1)!.content)).toEqual([
      'one',
      'two',
      'three',
    ]);
  });

  it.each(['edit', 'delete', 'switch'] as const)(
    'releases the guard of a text that leaves the queue by %s',
    async (how) => {
      const h = harness();
      void h.engine.send('first');
      await flush();
      await h.engine.send('again');
      const [queued] = h.engine.getState().queue;
      if (how === 'edit') {
        h.engine.editQueued(queued!.id);
        expect(h.engine.getState().composer).toBe('again');
      } else if (how === 'delete') h.engine.deleteQueued(queued!.id);
      else {
        const original = h.sessions.getState().currentId;
        h.sessions.resetSession();
        h.sessions.setInFlight(original, false);
        h.sessions.resetSession(original);
      }
      expect(h.engine.getState().queue).toHaveLength(0);
      if (how !== 'switch') {
        await h.engine.send('again');
        expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['again']);
      } else {
        void h.engine.send('again');
        await flush();
        expect(h.chats()).toHaveLength(2);
      }
    },
  );

  it('lets the guard lapse after 300 s at the latest', async () => {
    const h = harness();
    void h.engine.send('slow');
    await flush();
    await h.engine.send('slow');
    expect(h.engine.getState().queue).toHaveLength(0);
    vi.advanceTimersByTime(REPEAT_GUARD_MS);
    await h.engine.send('slow');
    expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['slow']);
  });

  it('marks a failed message with the rule it was sent under, for Retry', async () => {
    const h = harness();
    void h.engine.send('press the button', 'rule-9');
    await flush();
    h.chats()[0]!.reject(new Error('AI server error (HTTP 500). Please retry.'));
    await flush();
    expect(h.sessions.getState().messages.at(-1)).toMatchObject({
      content: 'press the button',
      failed: true,
      commandRuleId: 'rule-9',
    });
    expect(h.chats()[0]!.body.messages).toEqual([{ role: 'user', content: 'press the button' }]);
  });

  it('closes the details and edit dialogs when the conversation changes', () => {
    const h = harness();
    h.engine.openDetails({ type: 'task', id: 't1', title: 'T', snapshot: {} });
    h.engine.openEdit({ action: 'update', entity: 'task', id: 't1' });
    h.sessions.resetSession();
    expect(h.engine.getState()).toMatchObject({ detailsItem: null, editForm: null });
  });

  it('holds the queue while a failed send is shown', async () => {
    const h = harness();
    void h.engine.send('one');
    await flush();
    await h.engine.send('two');
    h.chats()[0]!.reject(new Error('AI server error (HTTP 500). Please retry.'));
    await flush();
    expect(h.engine.getState().failed).toBe(true);
    expect(h.sessions.getState().messages.at(-1)).toMatchObject({ content: 'one', failed: true });
    expect(h.chats()).toHaveLength(1);
    expect(h.engine.getState().queue).toHaveLength(1);
  });
});

describe('turn limit and continuation', () => {
  it('sends at 99 turns, offers at 100 and continues in a new conversation', async () => {
    const h = harness();
    const first = h.sessions.getState().currentId;
    h.engine.setTurnCount(first, 99);
    void h.engine.send('ninety-ninth');
    await flush();
    expect(h.chats()[0]!.body).toMatchObject({ sessionId: first, requireExistingSession: true });
    h.chats()[0]!.resolve({ reply: 'done' });
    await flush();
    expect(h.engine.turnCount(first)).toBe(100);

    h.engine.setComposer('one more');
    await h.engine.send();
    expect(h.chats()).toHaveLength(1);
    expect(h.engine.getState().composer).toBe('');
    expect(h.engine.pendingOffer()).toMatchObject({ sessionId: first, text: 'one more' });
    await h.engine.send('ignored while an offer is held');
    expect(h.chats()).toHaveLength(1);

    void h.engine.continueInNewConversation();
    await flush();
    const second = h.sessions.getState().currentId;
    expect(second).not.toBe(first);
    expect(h.engine.pendingOffer()).toBeNull();
    expect(h.chats()[1]!.body).toMatchObject({ sessionId: second, requireExistingSession: false });
    expect(h.chats()[1]!.body.messages).toEqual([{ role: 'user', content: 'one more' }]);
  });

  it('continues with the held text first, then the queue in order', async () => {
    const h = harness();
    const first = h.sessions.getState().currentId;
    h.engine.setTurnCount(first, 99);
    void h.engine.send('A');
    await flush();
    await h.engine.send('B', 'rule-b');
    await h.engine.send('C');
    h.chats()[0]!.resolve({ reply: 'a' });
    await flush();
    expect(h.engine.pendingOffer()).toMatchObject({ text: 'B', commandRuleId: 'rule-b' });
    expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['C']);

    void h.engine.continueInNewConversation();
    await flush();
    const second = h.sessions.getState().currentId;
    expect(h.chats()).toHaveLength(2);
    expect(h.chats()[1]!.body).toMatchObject({ sessionId: second, commandRuleId: 'rule-b' });
    expect(h.engine.getState().queue.map((item) => item.content)).toEqual(['C']);
    h.chats()[1]!.resolve({ reply: 'b' });
    await flush();
    expect(h.chats()[2]!.body.sessionId).toBe(second);
    expect(h.chats().map((call) => (call.body.messages as ChatMessage[]).at(-1)!.content)).toEqual([
      'A',
      'B',
      'C',
    ]);
  });

  it('turns a turn-limit answer into an offer instead of an error', async () => {
    const h = harness();
    void h.engine.send('hello');
    await flush();
    h.chats()[0]!.reject(new AssistantError('limit', { code: 'CHAT_SESSION_UNAVAILABLE' }));
    await flush();
    expect(h.engine.getState().error).toBeNull();
    expect(h.texts()).toEqual([]);
    expect(h.engine.pendingOffer()?.text).toBe('hello');
  });

  it('withdraws a blocked message and shows the service text', async () => {
    const h = harness();
    void h.engine.send('blocked');
    await flush();
    h.chats()[0]!.reject(new AssistantError('Refused.', { blocked: true }));
    await flush();
    expect(h.texts()).toEqual([]);
    expect(h.engine.getState().error).toBe('Refused.');
  });
});

describe('typed answers to a proposed update', () => {
  const proposal: ChatMessage = {
    id: 'ai_1',
    role: 'assistant',
    content: 'Rename?',
    data: {
      actions: [
        {
          action: 'update',
          type: 'task',
          id: 'task-1',
          revision: 3,
          confirmationToken: 'tok',
          data: { title: 'Buy oat milk' },
          saved: false,
        },
      ],
    },
  };

  it('saves on "ok" without a chat request', async () => {
    const h = harness();
    h.sessions.setMessages([{ id: 'usr_1', role: 'user', content: 'rename' }, proposal]);
    await h.engine.send('ok');
    expect(h.chats()).toHaveLength(0);
    expect(h.actions[0]).toMatchObject({
      action: 'update',
      type: 'task',
      id: 'task-1',
      revision: 3,
      confirmationToken: 'tok',
      data: { title: 'Buy oat milk' },
      confirm: true,
    });
    expect(typeof h.actions[0]!.operationId).toBe('string');
    expect(h.sync).toHaveBeenCalled();
    expect(h.sessions.getState().messages[1]!.data!.actions![0]!.saved).toBe(true);
    expect(h.texts().slice(2)).toEqual(['ok', 'The change was saved successfully.']);
  });

  it('cancels on "no" and drops the proposal', async () => {
    const h = harness();
    h.sessions.setMessages([proposal]);
    await h.engine.send('no');
    expect(h.chats()).toHaveLength(0);
    expect(h.actions).toHaveLength(0);
    expect(h.sessions.getState().messages[0]!.data!.actions).toEqual([]);
    expect(h.texts()).toEqual(['Rename?', 'no', 'Update cancelled as you asked.']);
  });

  it.each(['yes please do it now ok', 'change the due date', 'ok but also tomorrow at nine'])(
    'passes "%s" to the assistant',
    async (text) => {
      const h = harness();
      h.sessions.setMessages([proposal]);
      void h.engine.send(text);
      await flush();
      expect(h.actions).toHaveLength(0);
      expect(h.chats()).toHaveLength(1);
    },
  );
});
