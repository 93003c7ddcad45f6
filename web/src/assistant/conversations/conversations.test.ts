// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { AssistantError, type ChatMessage } from '../chat-types';
import { ContinuationOffers, isContinuationError } from './continuation';
import {
  ConversationSessions,
  SESSIONS_DELETED_EVENT,
  type ConversationClient,
} from './conversation-sessions';
import { formatRelativeTime } from './relative-time';
import { classifyUpdateReply } from './update-reply';

describe('classifyUpdateReply', () => {
  it.each([
    ['ok', 'CONFIRM'],
    ['  Yes!  ', 'CONFIRM'],
    ['go ahead.', 'CONFIRM'],
    ['đồng ý', 'CONFIRM'],
    ['ok nhé', 'CONFIRM'],
    ['cập nhật đi', 'CONFIRM'],
    ['no', 'CANCEL'],
    ['Do not', 'CANCEL'],
    ['ko', 'CANCEL'],
    ['thôi', 'CANCEL'],
    ['không cập nhật', 'CANCEL'],
    ['hủy nhé', 'CANCEL'],
    ['', 'DELEGATE_TO_AI'],
    ['ok tomorrow', 'DELEGATE_TO_AI'],
    ['yes please and also more', 'DELEGATE_TO_AI'],
    ['yes yes yes yes yes yes', 'DELEGATE_TO_AI'],
  ])('"%s" is %s', (text, kind) => {
    expect(classifyUpdateReply(text)).toBe(kind);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.parse('2026-06-10T12:00:00Z');
  it.each([
    ['2026-06-10T11:59:30Z', 'Just now'],
    ['2026-06-10T12:05:00Z', 'Just now'],
    ['not a time', 'Just now'],
    ['2026-06-10T11:15:00Z', '45m ago'],
    ['2026-06-10T01:00:00Z', '11h ago'],
    ['2026-06-01T12:00:00Z', '9d ago'],
  ])('%s reads %s', (time, text) => {
    expect(formatRelativeTime(time, now)).toBe(text);
  });
  it('falls back to the date after 30 days', () => {
    expect(formatRelativeTime('2026-01-02T12:00:00Z', now)).toBe(
      new Date('2026-01-02T12:00:00Z').toLocaleDateString(),
    );
  });
});

describe('continuation offers', () => {
  it('keeps the first offer per conversation and takes the current one', () => {
    let offers = new ContinuationOffers(new Map(), 'a').offer({ sessionId: 'a', text: 'one' });
    offers = new ContinuationOffers(offers, 'a').offer({ sessionId: 'a', text: 'two' });
    expect(new ContinuationOffers(offers, 'a').pending?.text).toBe('one');
    expect(new ContinuationOffers(offers, 'b').pending).toBeNull();
    const { offer, offers: rest } = new ContinuationOffers(offers, 'a').take();
    expect(offer?.text).toBe('one');
    expect(rest.size).toBe(0);
  });
  it('recognizes the turn-limit and unavailable codes only', () => {
    expect(isContinuationError(new AssistantError('x', { code: 'CHAT_TURN_LIMIT' }))).toBe(true);
    expect(isContinuationError(new AssistantError('x', { code: 'CHAT_SESSION_UNAVAILABLE' }))).toBe(
      true,
    );
    expect(isContinuationError(new AssistantError('x', { code: 'OTHER' }))).toBe(false);
    expect(isContinuationError(new Error('CHAT_TURN_LIMIT'))).toBe(false);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function sessionsWith(answer: (path: string) => Promise<Record<string, unknown>>) {
  const paths: string[] = [];
  const client: ConversationClient = {
    requestAssistant: vi.fn((path: string) => {
      paths.push(path);
      return answer(path);
    }),
    restoreConversation: (messages) => messages as ChatMessage[],
    deleteConversations: vi.fn(async (ids: string[]) => ({ deletedIds: ids, failedIds: [] })),
  };
  return { sessions: new ConversationSessions(async () => ({}), client), paths, client };
}

const summary = (sessionId: string) => ({
  sessionId,
  title: sessionId,
  updatedAt: '',
  turnsCount: 1,
});

describe('ConversationSessions', () => {
  it('applies only the newest list load and rejects an answer without a list', async () => {
    const first = deferred<Record<string, unknown>>();
    const second = deferred<Record<string, unknown>>();
    const queue = [first, second];
    const { sessions } = sessionsWith(() => queue.shift()!.promise);
    const older = sessions.fetchSessions();
    const newer = sessions.fetchSessions();
    second.resolve({ sessions: [summary('b')] });
    await newer;
    first.resolve({ sessions: [summary('a')] });
    await older;
    expect(sessions.getState().sessions.map((s) => s.sessionId)).toEqual(['b']);

    const bad = sessionsWith(async () => ({ items: [] })).sessions;
    await expect(bad.fetchSessions()).rejects.toThrow('Invalid session list.');
    expect(bad.getState()).toMatchObject({ listLoaded: true, listLoading: false });
  });

  it('drops a history that arrives after another conversation was chosen', async () => {
    const slow = deferred<Record<string, unknown>>();
    const { sessions, paths } = sessionsWith((path) =>
      path.endsWith('slow')
        ? slow.promise
        : Promise.resolve({
            messages: [{ id: 'm', role: 'user', content: 'fast' }],
            session: { turnsCount: 3 },
          }),
    );
    const late = sessions.selectSession('ses slow');
    expect(await sessions.selectSession('fast')).toEqual({ turnsCount: 3 });
    slow.resolve({ messages: [{ id: 'x', role: 'user', content: 'late' }] });
    expect(await late).toBeNull();
    expect(sessions.getState().messages.map((m) => m.content)).toEqual(['fast']);
    expect(paths[0]).toBe('/api/ai/sessions/ses%20slow');
  });

  it('marks a failed history until it is chosen again', async () => {
    const { sessions } = sessionsWith(() => Promise.reject(new Error('Failed')));
    await expect(sessions.selectSession('a')).rejects.toThrow('Failed');
    expect(sessions.getState()).toMatchObject({
      currentId: 'a',
      historyFailedId: 'a',
      historyLoadingId: null,
    });
    sessions.resetSession();
    expect(sessions.getState().historyFailedId).toBeNull();
  });

  it('refuses to delete a conversation with a request in flight', async () => {
    const { sessions, client } = sessionsWith(async () => ({}));
    sessions.setInFlight('busy', true);
    expect(await sessions.deleteSessions(['busy', 'idle'])).toEqual({
      deletedIds: ['idle'],
      failedIds: ['busy'],
    });
    expect(client.deleteConversations).toHaveBeenCalledWith(['idle'], {});
  });

  it('forgets conversations deleted elsewhere, also in later loads and searches', async () => {
    const { sessions } = sessionsWith(async () => ({ sessions: [summary('a'), summary('b')] }));
    await sessions.fetchSessions();
    await sessions.selectSession('b').catch(() => null);
    const stop = sessions.listen(window);
    window.dispatchEvent(new CustomEvent(SESSIONS_DELETED_EVENT, { detail: ['b'] }));
    stop();
    expect(sessions.getState().sessions.map((s) => s.sessionId)).toEqual(['a']);
    expect(sessions.getState().currentId).toMatch(/^ses_/);
    await sessions.fetchSessions();
    expect(sessions.getState().sessions.map((s) => s.sessionId)).toEqual(['a']);
    expect(await sessions.searchSessions('x')).toEqual(['a']);
  });
});
