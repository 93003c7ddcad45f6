// @vitest-environment happy-dom
// A reply whose actions ran on this PC reads, wherever its conversation is loaded again from the
// service (back in the chat, after a restart), as it read when it arrived: the text this PC wrote
// in place of the service's, its cards, and what became of its form and its proposed update; and
// nothing of it runs a second time.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useSyncExternalStore } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QuickEngine } from '../../app/quick-assistant/quick-engine';
import type { AssistantAction, ChatMessage } from '../../assistant/chat-types';
import { ConversationSessions } from '../../assistant/conversations/conversation-sessions';
import { savedFormsOf } from '../../assistant/conversations/saved-forms';
import { MessageView } from '../../assistant/message-view/message-view';
import {
  deleteConversations,
  requestAssistant,
  restoreConversation,
  runAssistantAction,
  setAssistantFetcher,
  toAssistantMessage,
} from '../../assistant/request-client';
import { control } from '../../store/bridge';
import { createDesktopFetch } from '../../store/desktop-fetch';
import { executeLocalAction } from '../../store/local-actions';
import { DEVICE, USER, setup } from '../../store/test-support';
import type { ControlSlot, WorkspaceController } from '../../store/workspace-contract';
import { ChatEngine } from './chat-engine';

type Loose = Record<string, unknown>;

const CONVERSATION = 'ses_local-1';
const FORMS_KEY = `assistant-forms-v1:${USER}`;
const opId = (n: number) => `0195f000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;
const account = { userId: USER, deviceId: DEVICE };

/**
 * The web service's assistant as the desktop meets it: each chat request is answered with the
 * next reply given, which it keeps, text and data as it sent them, in the conversation.
 */
function assistantService() {
  const conversation: Loose[] = [];
  const replies: Loose[] = [];
  const json = (value: unknown) => ({
    status: 200,
    body: JSON.stringify(value),
    content_type: 'application/json',
  });
  const apiRequest = async (path: string, _method: string, _headers: unknown, body: unknown) => {
    if (path === '/api/ai/chat') {
      const request = JSON.parse(String(body)) as { messages: { content: string }[] };
      const data = replies.shift()!;
      conversation.push(
        {
          id: `usr_${conversation.length}`,
          role: 'user',
          content: request.messages.at(-1)!.content,
        },
        {
          id: `ai_stored_${conversation.length}`,
          role: 'assistant',
          content: data.message,
          data: structuredClone(data),
        },
      );
      return json({ sessionId: CONVERSATION, data, model: 'practice', provider: 'fake' });
    }
    if (path === '/api/ai/sessions') return json({ sessions: [] });
    return json({
      session: { sessionId: CONVERSATION, turnsCount: conversation.length / 2 },
      messages: structuredClone(conversation),
    });
  };
  return { apiRequest, answerWith: (data: Loose) => replies.push(data) };
}

/** The account's record of what was done with replies, as one start of the page reads it. */
const formsSlot = (): ControlSlot => ({
  read: () => control.get(FORMS_KEY),
  write: (value) => control.set(FORMS_KEY, value),
});

function sessionsOver(slot: ControlSlot) {
  const sessions = new ConversationSessions(
    async () => ({}),
    { requestAssistant, restoreConversation, deleteConversations },
    () => savedFormsOf(slot),
  );
  sessions.resetSession(CONVERSATION);
  return sessions;
}

const turnDeps = (sessions: ConversationSessions) => ({
  sessions,
  headers: async () => ({}),
  requestAssistant,
  toAssistantMessage: (answer: Loose) => toAssistantMessage(answer),
  timeContext: () => ({ timezone: 'UTC' }),
  locale: () => 'en',
  sync: () => {},
});

const chatEngine = (sessions: ConversationSessions) =>
  new ChatEngine({
    ...turnDeps(sessions),
    runAssistantAction,
    t: (_key, fallback) => fallback,
  });

/** Sends `text` from the chat screen or the quick assistant, once its reply is in. */
async function send(
  from: 'chat' | 'quick assistant',
  sessions: ConversationSessions,
  text: string,
) {
  if (from === 'chat') await chatEngine(sessions).send(text);
  else await new QuickEngine({ ...turnDeps(sessions), storage: null }).send(text);
}

const controllerOf = (slot: ControlSlot) =>
  ({ assistantForms: slot, sync: vi.fn(async () => {}) }) as unknown as WorkspaceController;

const savedNote: AssistantAction = {
  action: 'add',
  type: 'note',
  id: opId(70),
  data: { title: 'Shopping list', content: 'Milk' },
  success: true,
  saved: true,
};

/** A reply drawn as the conversation draws it; its form is a button that saves a note. */
const replyView = (message: ChatMessage, sessions: ConversationSessions, slot: ControlSlot) => (
  <MessageView
    message={message}
    setMessages={(change) => sessions.setMessages(change)}
    controller={controllerOf(slot)}
    timezone="UTC"
    renderReplyForm={({ onResult }) => (
      <button type="button" onClick={() => void onResult(savedNote)}>
        Save the note
      </button>
    )}
  />
);

/** One reply as the person sees it: its text, cards, buttons and form, as plain text. */
function viewOf(message: ChatMessage, sessions: ConversationSessions, slot: ControlSlot) {
  const { container, unmount } = render(replyView(message, sessions, slot));
  const text = container.textContent ?? '';
  unmount();
  return text;
}

/** The conversation's last reply of the service. */
const replyIn = (sessions: ConversationSessions) =>
  sessions
    .getState()
    .messages.filter((message) => message.role === 'assistant' && message.data)
    .at(-1)!;

let pc: ReturnType<typeof setup>;
let service: ReturnType<typeof assistantService>;
/** Every action the actions endpoint was asked to run after the reply came. */
let asked: Loose[] = [];

beforeEach(async () => {
  pc = setup();
  pc.desktop.controls.set('account', JSON.stringify({ ...account, email: 'a@b' }));
  pc.desktop.controls.set(`timezone:${USER}`, JSON.stringify({ timezone: 'UTC', version: 1 }));
  service = assistantService();
  const desktopFetch = createDesktopFetch({
    token: async () => 't',
    apiRequest: service.apiRequest,
  });
  asked = [];
  setAssistantFetcher(async (path, init) => {
    if (path === '/api/v1/actions') asked.push(JSON.parse(String(init?.body)) as Loose);
    return desktopFetch(path, init);
  });
});

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
  pc.uninstall();
});

const titles = async () =>
  (await pc.repository.snapshot()).tasks
    .filter((task) => !task.deletedAt)
    .map((task) => task.title);

/** "Call Anna", a task of this PC that the replies find. */
const addAnna = () =>
  executeLocalAction(account, {
    action: 'add',
    type: 'task',
    operationId: opId(1),
    data: { title: 'Call Anna' },
  });

/** What the person did with the reply once it came. */
type Done = 'nothing' | 'the note form saved' | 'the update confirmed' | 'the update dismissed';

/** The reply as shown in the conversation, drawn again as it changes. */
function LiveReply({ sessions, slot }: { sessions: ConversationSessions; slot: ControlSlot }) {
  useSyncExternalStore(sessions.subscribe, sessions.getState);
  return replyView(replyIn(sessions), sessions, slot);
}

async function doWith(done: Done, sessions: ConversationSessions, slot: ControlSlot) {
  if (done === 'nothing') return;
  render(<LiveReply sessions={sessions} slot={slot} />);
  const name =
    done === 'the note form saved'
      ? 'Save the note'
      : done === 'the update confirmed'
        ? 'Confirm'
        : 'Cancel';
  fireEvent.click(screen.getByRole('button', { name }));
  await waitFor(() => expect(screen.queryByRole('button', { name })).toBeNull());
  cleanup();
  // What is kept is written once the page has nothing else to do.
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

describe('a reply whose actions ran on this PC', () => {
  it.each([
    ['chat', 'nothing', 'back in the chat'],
    ['chat', 'the note form saved', 'back in the chat'],
    ['chat', 'the note form saved', 'after a restart'],
    ['chat', 'the update confirmed', 'back in the chat'],
    ['chat', 'the update confirmed', 'after a restart'],
    ['chat', 'the update dismissed', 'after a restart'],
    ['quick assistant', 'the update confirmed', 'after a restart'],
  ] as const)(
    'sent from the %s, with %s, reads as it did live %s and runs nothing again',
    async (from, done, reload) => {
      const anna = await addAnna();
      service.answerWith({
        message: 'Adding the task "Buy milk".',
        actions: [
          {
            action: 'add',
            type: 'task',
            operationId: opId(2),
            data: { title: 'Buy milk' },
            execution: 'local',
          },
          {
            action: 'update',
            type: 'task',
            id: anna.id,
            revision: 0,
            data: { title: 'Call Anna today' },
            before: { title: 'Call Anna' },
            confirmationToken: 'confirm-token-0123456789abcdef',
            saved: false,
          },
        ],
        form: {
          action: 'create',
          entity: 'note',
          data: {},
          formToken: 'note-form-token-0123456789abcdef',
          expiresAt: '2099-01-01T00:00:00.000Z',
        },
      });
      const first = formsSlot();
      const live = sessionsOver(first);
      await send(from, live, 'add task Buy milk');
      const arrived = viewOf(replyIn(live), live, first);
      expect(arrived).toContain('Saved on this device.');
      expect(arrived).not.toContain('Adding the task');
      expect(arrived).toContain('Buy milk');

      await doWith(done, live, first);
      const shown = viewOf(replyIn(live), live, first);
      expect(shown.includes('Save the note')).toBe(done !== 'the note form saved');
      expect(shown.includes('Proposed update for')).toBe(
        done === 'nothing' || done === 'the note form saved',
      );
      expect(shown.includes('Updated')).toBe(done === 'the update confirmed');

      const slot = reload === 'after a restart' ? formsSlot() : first;
      const again = sessionsOver(slot);
      await again.selectSession(CONVERSATION);
      expect(viewOf(replyIn(again), again, slot)).toBe(shown);

      // The add ran once, when the reply came; the update once, when it was confirmed.
      expect((await titles()).sort()).toEqual(
        done === 'the update confirmed'
          ? ['Buy milk', 'Call Anna today']
          : ['Buy milk', 'Call Anna'],
      );
      expect(asked.filter((action) => action.action !== 'find')).toHaveLength(
        done === 'the update confirmed' ? 1 : 0,
      );
    },
  );

  it('keeps saying what it could not do, which left nothing behind to ask again', async () => {
    await addAnna();
    service.answerWith({
      message: 'Adding the task "Call Anna" and renaming another.',
      actions: [
        {
          action: 'add',
          type: 'task',
          operationId: opId(2),
          data: { title: 'call anna' },
          execution: 'local',
        },
        {
          action: 'update',
          type: 'task',
          id: opId(99),
          revision: 1,
          operationId: opId(3),
          data: { title: 'Gone' },
          execution: 'local',
        },
      ],
    });
    const slot = formsSlot();
    const live = sessionsOver(slot);
    await send('chat', live, 'add task Call Anna');
    const arrived = viewOf(replyIn(live), live, slot);
    expect(arrived).toContain('Could not complete every action. Review the errors below.');
    expect(arrived).toContain('An item with this title already exists within the last 24 hours.');
    expect(arrived).toContain('Action failed. Please retry.');

    const again = sessionsOver(formsSlot());
    await again.selectSession(CONVERSATION);
    const reloaded = viewOf(replyIn(again), again, slot);
    expect(reloaded).toBe(arrived);
    expect(reloaded).not.toContain('not confirmed');
    expect(await titles()).toEqual(['Call Anna']);
  });
});
